#pragma once

#include "framework/singletons/Executionner.h"
#include "ui/toolkit/controls/AbstractSlider.h"
#include "ui/toolkit/named/NamedObject.h"

#include <cstring>

namespace Tamber {

// A slider of the skin class Name: its place and size are the class's rectangle, its
// look the class's keys, read once for the process into one record per variant
// ("default", "hover") and one geometry record, shared by every slider of the class.
template <const char* const* Name>
class Slider : public AbstractSlider, public NamedObject<Name>
{
public:
    using Skin = NamedObject<Name>;

    // The look of a variant; "hover" reads every key followed by ".hover", with the same defaults.
    template <const char* const* Variant>
    class Properties : public AbstractSlider::IProperties
    {
    public:
        Properties()
        {
            const char* variant = *Variant;
            const VSTGUI::CColor missing = GuiProperties::missingColor;
            backgroundBitmap = Skin::getVariantBitmap("backgroundBitmap", variant, nullptr);
            handleBitmap = Skin::getVariantBitmap("handleBitmap", variant, nullptr);
            handleBitmapShadow = Skin::getVariantBitmap("handleBitmapShadow", variant, nullptr);
            borderColor = Skin::getVariantColor("borderColor", variant, missing);
            borderWidth = Skin::getVariantInt("borderWidth", variant, 1);
            handleBorderWidth = Skin::getVariantInt("handleBorderWidth", variant, 1);
            backgroundColor = Skin::getVariantColor("backgroundColor", variant, missing);
            fillColor = Skin::getVariantColor("fillColor", variant, VSTGUI::kTransparentCColor);
            fillBitmap = Skin::getVariantBitmap("fillBitmap", variant, nullptr);
            handleBorderColor = Skin::getVariantColor("handleBorderColor", variant, missing);
            handleBackgroundColor = Skin::getVariantColor("handleBackgroundColor", variant, missing);
            font = Skin::getVariantFont(
                "font", variant, GuiProperties::getInstance()->createFont(GuiProperties::defaultFontSpecification));
            textColor = Skin::getVariantColor("textColor", variant, missing);
            textAlign = Skin::getVariantTextAlignment("textAlign", variant, VSTGUI::kLeftText);
            textPosition = Skin::getVariantPoint("textPosition", variant, VSTGUI::CPoint());
        }
    };

    // The geometry of the class.
    class GlobalProperties : public AbstractSlider::IGlobalProperties
    {
    public:
        GlobalProperties()
        {
            handleSize = Skin::getPoint("handleSize", VSTGUI::CPoint());
            handleRange = Skin::getRect("handleRange", VSTGUI::CRect(VSTGUI::CPoint(), Skin::getRect().getSize()));
            isHorizontal = Skin::getBool("isHorizontal", true);
            isReversed = Skin::getBool("isReversed", false);
            stripWidth = Skin::getInt("stripWidth", 4);
            stripInset = Skin::getInt("stripInset", 0);
            stripOffset = Skin::getInt("stripOffset", 0);
        }
    };

    /** A slider over the class's rectangle; the class's "numSteps" overrides defaultSteps. */
    Slider(VSTGUI::CControlListener* listener, int32_t tag, int32_t defaultSteps = 0)
        : AbstractSlider(Skin::getRect(), listener, tag)
    {
        hasHover_ = Skin::getBool("hasHover", true);
        setBipolar(Skin::getBool("bipolar", false));
        numSteps_ = Skin::getInt("numSteps", defaultSteps);
    }

    const char* getClassName() const override { return "Slider"; }
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "Slider") == 0 || CControl::isTypeOf(name);
    }

    /** The "default" and "hover" records; none for any other variant. */
    const IProperties* getProperties(const char* variant) const override
    {
        return Skin::template defaultOrHoverRecord<IProperties, Properties>(variant);
    }
    const IGlobalProperties* getGlobalProperties() const override { return Singleton<GlobalProperties>::getInstance(); }
    VSTGUI::CColor getFillColor() const override
    {
        const IProperties* look = getCurrentProperties();
        return look != nullptr ? look->fillColor : VSTGUI::kTransparentCColor;
    }
    VSTGUI::CBitmap* getFillBitmap() const override
    {
        const IProperties* look = getCurrentProperties();
        return look != nullptr ? look->fillBitmap.get() : nullptr;
    }
};

} // namespace Tamber
