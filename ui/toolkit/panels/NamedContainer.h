#pragma once

#include "framework/singletons/Executionner.h"
#include "ui/toolkit/named/NamedObject.h"
#include "ui/toolkit/panels/OverlayedContainer.h"

#include <algorithm>
#include <string>

namespace Tamber {

// An overlayed container whose look comes from the skin class Name: one record per
// variant ("default", "hover") read once for the process; the container takes its
// background bitmap and colour from the record of its current variant when it is
// made and at every hover change.
template <const char* const* Name>
class NamedContainer : public OverlayedContainer, public NamedObject<Name>
{
public:
    using Skin = NamedObject<Name>;

    /** Shape points a skin may give at most. */
    static constexpr int32_t maxShapePoints = 1024;

    // The look of a variant: the keys below, for "hover" followed by ".hover".
    template <const char* const* Variant>
    class Properties : public OverlayedContainer::IProperties
    {
    public:
        Properties()
        {
            const char* variant = *Variant;
            backgroundBitmap = Skin::getVariantBitmap("backgroundBitmap", variant, nullptr);
            backgroundColor = Skin::getVariantColor("backgroundColor", variant, VSTGUI::kTransparentCColor);
            overlayBitmap = Skin::getVariantBitmap("overlayBitmap", variant, nullptr);
            overlayOverChildren = Skin::getVariantBool("overlayOverChilds", variant, true);
            borderOverChildren = Skin::getVariantBool("borderOverChilds", variant, false);
            stretchBackgroundBitmap = Skin::getVariantBool("stretchBackgroundBitmap", variant, true);
            // The count comes from the skin: it is bounded before anything is made of it.
            const int32_t count =
                std::clamp(Skin::getVariantInt("solidColorPolygon.npoints", variant, 0), 0, maxShapePoints);
            for (int32_t i = 1; i <= count; ++i)
                shape.push_back(
                    Skin::getVariantPoint("solidColorPolygon.point" + std::to_string(i), variant, VSTGUI::CPoint()));
        }
    };

    explicit NamedContainer(const VSTGUI::CRect& size) : OverlayedContainer(size) { applyLook(); }

    bool isStretchBackgroundBitmap() const override { return current().stretchBackgroundBitmap; }
    bool isOverlayOverChildren() const override { return current().overlayOverChildren; }
    bool isBorderOverChildren() const override { return current().borderOverChildren; }
    VSTGUI::CBitmap* getOverlayBitmap() const override { return current().overlayBitmap.get(); }
    const std::vector<VSTGUI::CPoint>* getShape() const override { return &current().shape; }

    /** The border record of the current variant ("borderColor", "border", "borderMask"). */
    const IBorderProperties* getBorderProperties() const override
    {
        if (getVariant() == VARIANT_HOVER)
            return Singleton<BorderProperties<Name, &VARIANT_HOVER>>::getInstance();
        return Singleton<BorderProperties<Name, &VARIANT_NONE>>::getInstance();
    }

    /** Takes the current variant's bitmap and colour, then redraws. */
    void hoverChanged() override
    {
        applyLook();
        invalid();
    }

    /** "hover" while hovered, else "default". */
    virtual const char* getVariant() const { return hovered_ ? VARIANT_HOVER : VARIANT_NONE; }
    /** The record of "hover" for that variant, else the "default" one. */
    virtual const OverlayedContainer::IProperties* getProperties(const char* variant) const
    {
        if (variant == VARIANT_HOVER)
            return Singleton<Properties<&VARIANT_HOVER>>::getInstance();
        return Singleton<Properties<&VARIANT_NONE>>::getInstance();
    }

private:
    const OverlayedContainer::IProperties& current() const { return *getProperties(getVariant()); }

    void applyLook()
    {
        const OverlayedContainer::IProperties& look = current();
        setBackground(look.backgroundBitmap.get());
        setBackgroundColor(look.backgroundColor);
        setTransparency(look.backgroundColor.alpha != 255);
    }
};

} // namespace Tamber
