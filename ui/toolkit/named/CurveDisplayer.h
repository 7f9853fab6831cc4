#pragma once

#include "framework/display/ICurveDisplayer.h"
#include "framework/singletons/Executionner.h"
#include "platform/gui/CView.h"
#include "ui/toolkit/controls/IHoverable.h"
#include "ui/toolkit/curves/ICurveDisplayerProperties.h"
#include "ui/toolkit/named/NamedObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Tamber {

// A view that shows a curve with the look of the skin class Name: its curve area is
// the class's "canvasSize" rectangle (the whole view by default) shrunk by "offset" on
// every side, its value range "minY" to "maxY", its drawing records one per variant
// ("default", "hover"), read once for the process. Subclasses give the curve
// (getValue).
template <const char* const* Name>
class CurveDisplayer : public VSTGUI::CView, public ICurveDisplayer, public IHoverable, public NamedObject<Name>
{
public:
    using Skin = NamedObject<Name>;

    // The drawing record of a variant; "hover" reads every key followed by ".hover", with the same defaults.
    template <const char* const* Variant>
    class CurveDisplayerProperties : public ICurveDisplayerProperties
    {
    public:
        CurveDisplayerProperties()
        {
            const char* variant = *Variant;
            const VSTGUI::CColor none = VSTGUI::kTransparentCColor;
            curveColor = Skin::getVariantColor("curveColor", variant, none);
            fillColor = Skin::getVariantColor("fillColor", variant, none);
            fillColorGradientEnd = Skin::getVariantColor("fillColorGradientEnd", variant, none);
            fillWithGradient = Skin::getVariantBool("fillWithGradient", variant, false);
            uniformGradient = Skin::getVariantBool("uniformGradient", variant, false);
            gradientRandomization = Skin::getVariantFloat("gradientRandomization", variant, 0.0f);
            curveLineWidth = Skin::getVariantFloat("curveLineWidth", variant, 1.0f);
            horizontalAxisColor = Skin::getVariantColor("horizontalAxisColor", variant, none);
            horizontalAxisValue = Skin::getVariantFloat("horizontalAxisValue", variant, 0.0f);
            verticalAxisColor = Skin::getVariantColor("verticalAxisColor", variant, none);
            verticalAxisValue = Skin::getVariantFloat("verticalAxisValue", variant, 0.0f);
            axisLineWidth = Skin::getVariantFloat("axisLineWidth", variant, 1.0f);
            playHeadColor = Skin::getVariantColor("playHeadColor", variant, none);
            gridLineWidth = Skin::getVariantFloat("gridLineWidth", variant, 1.0f);
            gridSize = Skin::getVariantPoint("gridSize", variant, VSTGUI::CPoint());
            gridColor = Skin::getVariantColor("gridColor", variant, none);
            drawGridFrame = Skin::getVariantBool("drawGridFrame", variant, false);
            drawAntialiased = Skin::getVariantBool("drawAntialiased", variant, false);
        }
    };

    explicit CurveDisplayer(const VSTGUI::CRect& size) : VSTGUI::CView(size)
    {
        const VSTGUI::CRect canvas =
            Skin::getRect("canvasSize", VSTGUI::CRect(0.0, 0.0, size.getWidth(), size.getHeight()));
        const VSTGUI::CPoint offset = Skin::getPoint("offset", VSTGUI::CPoint());
        setCurveArea(canvas.left + offset.x, canvas.top + offset.y, canvas.right - offset.x, canvas.bottom - offset.y);
        minValue_ = Skin::getFloat("minY", -1.0f);
        maxValue_ = Skin::getFloat("maxY", 1.0f);
        hasHover_ = Skin::getBool("hasHover", true);
    }

    const char* getClassName() const override { return "CurveDisplayer"; }
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CurveDisplayer") == 0 || VSTGUI::CView::isTypeOf(name);
    }

    /** One point per whole pixel column of the curve area. */
    int getNumPoints() const override
    {
        const double columns = std::trunc(right_ - left_);
        return columns > 0.0 ? static_cast<int>(std::min(columns, static_cast<double>(INT_MAX))) : 0;
    }
    VSTGUI::CRect getViewRect() const override { return getViewSize(); }
    float getMinValue() const override { return minValue_; }
    float getMaxValue() const override { return maxValue_; }

    /** Draws the curve with the current variant's record. */
    void draw(VSTGUI::CDrawContext* context) override
    {
        if (const ICurveDisplayerProperties* properties = getCurveProperties(getVariant()))
            drawCurve(context, *properties);
        setDirty(false);
    }
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return enter(hasHover_, hovered_);
    }
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return exit(hasHover_, hovered_);
    }
    void hoverChanged() override { invalid(); }

    /** "hover" while hovered, else "default". */
    virtual const char* getVariant() const { return hovered_ ? VARIANT_HOVER : VARIANT_NONE; }
    /** The drawing record of "default" or "hover"; none for any other variant. */
    virtual const ICurveDisplayerProperties* getCurveProperties(const char* variant) const
    {
        return Skin::template defaultOrHoverRecord<ICurveDisplayerProperties, CurveDisplayerProperties>(variant);
    }

    bool isHovered() const noexcept { return hovered_; }

protected:
    float minValue_ = -1.0f;
    float maxValue_ = 1.0f;
    bool hovered_ = false;
    bool hasHover_ = true;
};

} // namespace Tamber
