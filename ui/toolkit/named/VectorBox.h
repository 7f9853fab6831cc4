#pragma once

#include "ui/toolkit/controls/AbstractVectorBox.h"
#include "ui/toolkit/named/NamedObject.h"

#include <cstring>

namespace Tamber {

// A vector box whose look comes from the skin class Name: one look record per
// variant ("default", "hover"), read from the skin once for the process and shared by
// every box of the class.
template <const char* const* Name>
class VectorBox : public AbstractVectorBox, public NamedObject<Name>
{
public:
    using Skin = NamedObject<Name>;

    // The look record of a variant: the keys below, for any variant but "default"
    // followed by "." and the variant, with no fallback to the plain key.
    template <const char* const* Variant>
    class Properties : public AbstractVectorBox::IProperties
    {
    public:
        Properties()
        {
            const char* variant = *Variant;
            backgroundBitmap = Skin::getVariantBitmap("backgroundBitmap", variant, nullptr);
            borderColor = Skin::getVariantColor("borderColor", variant, VSTGUI::kTransparentCColor);
            backgroundColor = Skin::getVariantColor("backgroundColor", variant, VSTGUI::kTransparentCColor);
            borderWidth = Skin::getVariantFloat("borderWidth", variant, 1.0f);
            borderSides = Skin::getVariantInt("borderMask", variant, 15);
            radius = Skin::getVariantInt("radius", variant, 0);
            foregroundColor = Skin::getVariantColor("foregroundColor", variant, borderColor);
            font = Skin::getVariantFont(
                "font", variant, GuiProperties::getInstance()->createFont(GuiProperties::defaultFontSpecification));
        }
    };

    VectorBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag)
        : AbstractVectorBox(size, listener, tag)
    {
        hasHover_ = Skin::getBool("hasHover", true);
    }

    const char* getClassName() const override { return "VectorBox"; }
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "VectorBox") == 0 || CControl::isTypeOf(name);
    }

    /** The "default" and "hover" records; none for any other variant. */
    const IProperties* getProperties(const char* variant) const override
    {
        return Skin::template defaultOrHoverRecord<IProperties, Properties>(variant);
    }

    using AbstractVectorBox::getBitmap;
    using Skin::getBitmap;
};

} // namespace Tamber
