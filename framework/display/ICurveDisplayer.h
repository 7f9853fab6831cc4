#pragma once

#include <functional>

namespace VSTGUI {
class CDrawContext;
struct CLineStyle;
struct CRect;
} // namespace VSTGUI

namespace Tamber {

// The core that curve views share, mixed into a view. A curve is a function from a
// position (0..1 by default) to a value (-1..1 by default); the displayer samples it
// once per pixel column of its curve area, draws it as a line and optionally as a
// filled area, with a grid and two axes, and maps pointer pixels to curve points and
// back for the views' mouse handling.
//
// Two halves, one class. What needs no drawing is defined here: the deformers,
// which turn a drag across a curve into a reshaping of the curve function (the
// drawn-curve modulator applies them to its table; the curve views preview them
// while the drag goes on). The displayer itself (its maps and drawing, and the
// drawing record ICurveDisplayerProperties) is defined by the UI toolkit in
// ui/toolkit/curves: code that makes a displayer links the toolkit, code that only
// deforms curves does not.
//
// Threads: the UI thread.
class ICurveDisplayer
{
public:
    /** A curve: a value for every position 0..1. */
    using Curve = std::function<float(float)>;

    /** The drawing record of one look (colours, widths, grid, axes); see ui/toolkit/curves. */
    struct ICurveDisplayerProperties;

    // A reshaping of a curve by a drag: start where the drag begins, move for every
    // step of it, apply to read the reshaped curve. UI thread.
    class Deformer
    {
    public:
        virtual ~Deformer() = default;

        /** The drag begins at curve point (x, y). */
        virtual void start(float x, float y) = 0;

        /** The drag moved to (x, y). */
        virtual void move(float x, float y) = 0;

        /** The reshaped curve's value at x; calls curve once (an empty curve throws std::bad_function_call). */
        virtual float apply(const Curve& curve, float x) = 0;
    };

    // Moves the point grabbed at start to the x of the drag, stretching both sides
    // linearly, and raises a narrow bump of the drag's height over the grabbed point.
    class PwmDeformer : public Deformer
    {
    public:
        void start(float x, float y) override;
        /** The pivot follows x unless x is exactly 0 or 1 (a stretch would divide by zero). */
        void move(float x, float y) override;
        /** Clamped to -1..1. */
        float apply(const Curve& curve, float x) override;

        float getPivot() const noexcept { return pivot_; }

    private:
        float pivot_ = 0.5f;
        float anchorX_ = 0.0f;
        float currentY_ = 0.0f;
        float anchorY_ = 0.0f;
    };

    // Restarts the curve at the x of the drag: the whole curve replays compressed
    // into the rest of the range, as a hard-synced oscillator does.
    class SyncDeformer : public Deformer
    {
    public:
        void start(float, float) override {}
        void move(float x, float y) override;
        float apply(const Curve& curve, float x) override;

    private:
        float syncPosition_ = 0.0f;
    };

    // Limits the curve at the y of the drag: from above for a level of 0 or more,
    // from below for a negative one. A new one clips at 0.
    class ClipDeformer : public Deformer
    {
    public:
        void start(float, float) override {}
        void move(float x, float y) override;
        float apply(const Curve& curve, float x) override;

    private:
        float level_ = 0.0f;
    };

    virtual ~ICurveDisplayer() = default;

    /** The number of pixel columns of the curve area (its owner answers right - left). */
    virtual int getNumPoints() const = 0;
    /** The owning view's rectangle where it draws: its top-left is added to every curve pixel. */
    virtual VSTGUI::CRect getViewRect() const = 0;
    virtual float getMinPosition() const { return 0.0f; }
    virtual float getMaxPosition() const { return 1.0f; }
    virtual float getMinValue() const { return -1.0f; }
    virtual float getMaxValue() const { return 1.0f; }
    /** The curve's value at a fraction 0..1 of the curve. */
    virtual float getValue(float fraction) = 0;
    /** Around the sampling of one drawing pass. */
    virtual void beginDraw() {}
    virtual void endDraw() {}
    /** Maps every sampled value (and the baseline's 0) before it is drawn. */
    virtual float transformValue(float value) { return value; }
    /** Draws the grid, the curve (fill and line) and the axes. */
    virtual void drawCurve(VSTGUI::CDrawContext* context, const ICurveDisplayerProperties& properties);
    /** Drawn after the curve, before the axes. */
    virtual void drawExtras(VSTGUI::CDrawContext* context, const ICurveDisplayerProperties& properties)
    {
        (void)context;
        (void)properties;
    }

    /** The position under a pixel column (view-local); clamp keeps it inside the position range. */
    float pixelToX(bool clamp, double x) const;
    /** The pixel column (view-local) of a position. */
    double xToPixel(float position) const;
    /** The value under a pixel row (view-local); clamp keeps it inside the value range. */
    float pixelToY(bool clamp, double y) const;
    /** The pixel row (view-local) of a value. */
    double yToPixel(float value) const;

    /** A line between two curve points in the frame colour; align puts both ends on whole pixels. */
    void drawLine(VSTGUI::CDrawContext* context, const VSTGUI::CLineStyle& style, bool align, float position1,
                  float value1, float position2, float value2);
    /** Fills the rectangle between two curve points with the fill colour, at least minimumWidth pixels wide. */
    void fillRect(VSTGUI::CDrawContext* context, float position1, float value1, float position2, float value2,
                  double minimumWidth);
    /** The name the scripted displays use for fillRect. */
    void fillRange(VSTGUI::CDrawContext* context, float position1, float value1, float position2, float value2,
                   double minimumWidth)
    {
        fillRect(context, position1, value1, position2, value2, minimumWidth);
    }

    /** The curve area inside the owning view, in view-local pixels. */
    void setCurveArea(double left, double top, double right, double bottom) noexcept
    {
        left_ = left;
        top_ = top;
        right_ = right;
        bottom_ = bottom;
    }
    double getCurveLeft() const noexcept { return left_; }
    double getCurveTop() const noexcept { return top_; }
    double getCurveRight() const noexcept { return right_; }
    double getCurveBottom() const noexcept { return bottom_; }
    /** Multiplies values before they are mapped to pixels. */
    void setValueScale(float scale) noexcept { valueScale_ = scale; }
    float getValueScale() const noexcept { return valueScale_; }

protected:
    /** The row of the value range's bottom end, bottom - top - 1 as the curve views have always had it. */
    double baseRow() const noexcept { return bottom_ - top_ - 1.0; }

    double left_ = 0.0;
    double top_ = 0.0;
    double right_ = 0.0;
    double bottom_ = 0.0;
    float valueScale_ = 1.0f;
};

} // namespace Tamber
