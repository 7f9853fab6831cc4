#pragma once

#include "framework/display/ICurveDisplayer.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CPoint.h"

namespace Tamber {

// How a curve is drawn, one record per look (the owning view reads it from the skin
// per variant; skin keys in brackets). A colour (255, 255, 255, 0) leaves its part
// undrawn; that is every colour's default.
struct ICurveDisplayer::ICurveDisplayerProperties
{
    virtual ~ICurveDisplayerProperties() = default;

    /** The curve's line ["curveColor"]. */
    VSTGUI::CColor curveColor = VSTGUI::kTransparentCColor;
    /** The area between the baseline and the curve ["fillColor"]; the gradient's colour at the baseline. */
    VSTGUI::CColor fillColor = VSTGUI::kTransparentCColor;
    /** The colour a gradient runs toward ["fillColorGradientEnd"]. */
    VSTGUI::CColor fillColorGradientEnd = VSTGUI::kTransparentCColor;
    /** Fill pixel by pixel from fillColor toward fillColorGradientEnd ["fillWithGradient"]. */
    bool fillWithGradient = false;
    /** The gradient reaches its end half a view height from the baseline, whatever the column's length
     * ["uniformGradient"]. */
    bool uniformGradient = false;
    /** 0 steady; above 0 each column's gradient starts and runs by a random share of it ["gradientRandomization"]. */
    float gradientRandomization = 0.0f;
    /** ["curveLineWidth"]; 0 draws no line. */
    double curveLineWidth = 1.0;
    /** The horizontal axis ["horizontalAxisColor"] at a value ["horizontalAxisValue"]. */
    VSTGUI::CColor horizontalAxisColor = VSTGUI::kTransparentCColor;
    float horizontalAxisValue = 0.0f;
    /** The vertical axis ["verticalAxisColor"] at a position ["verticalAxisValue"]. */
    VSTGUI::CColor verticalAxisColor = VSTGUI::kTransparentCColor;
    float verticalAxisValue = 0.0f;
    /** ["axisLineWidth"] */
    double axisLineWidth = 1.0;
    /** The owning view's play-head line ["playHeadColor"]. */
    VSTGUI::CColor playHeadColor = VSTGUI::kTransparentCColor;
    /** ["gridLineWidth"] */
    double gridLineWidth = 1.0;
    /** Divisions along the positions (x) and along the values (y) ["gridSize"]; 0 draws no lines that way. */
    VSTGUI::CPoint gridSize;
    /** ["gridColor"] */
    VSTGUI::CColor gridColor = VSTGUI::kTransparentCColor;
    /** Also draw the grid's border lines ["drawGridFrame"]. */
    bool drawGridFrame = false;
    /** Keep curve points between pixels and draw smoothed; otherwise every point lands on a whole pixel
     * ["drawAntialiased"]. */
    bool drawAntialiased = false;
};

} // namespace Tamber
