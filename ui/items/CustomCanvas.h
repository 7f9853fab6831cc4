#pragma once

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CGradient.h"
#include "platform/gui/CGraphicsPath.h"
#include "platform/gui/CView.h"
#include "ui/items/BufferedDrawing.h"
#include "ui/items/CustomEditableVectorBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tamber {

// The scripted canvas ("Canvas"): a scripted text box made buffered, whose whole
// picture is drawn by the script's "draw" callback through the drawing members below
// (lines, shapes, paths, gradients, text and text outlines, bitmaps, transforms, a
// box blur); the box's own look is not part of it. The picture is kept as an image
// and drawn again only after "refresh" or a value change; with a persistence amount
// a the previous picture is drawn first at opacity a, so old shapes fade by a per
// render. Drawing members act only while "draw" runs (they see its context).
//
// Threads: the UI thread only.
class CustomCanvas : public BufferedDrawing<CustomEditableVectorBox>
{
public:
    // A script-visible gradient made by "createGradient": it stays until "forget" or
    // the canvas's end; either deletes it and its script object becomes invalid.
    class CustomGradient
    {
    public:
        CustomGradient(CustomCanvas& owner, VSTGUI::CGradient* gradient) : gradient_(gradient), owner_(&owner) {}
        /** Cuts the script object loose. */
        ~CustomGradient();
        CustomGradient(const CustomGradient&) = delete;
        CustomGradient& operator=(const CustomGradient&) = delete;

        void addColorStop(float position, const VSTGUI::CColor& color);
        /** Leaves the canvas, which deletes it. */
        void forget();
        VSTGUI::CGradient* getGradient() const noexcept { return gradient_.get(); }

    private:
        VSTGUI::SharedPointer<VSTGUI::CGradient> gradient_;
        CustomCanvas* owner_;
    };

    /** A canvas of skin class className on parameter index (-1: the layout's "parameter"). */
    CustomCanvas(const std::string& className, int32_t parameterIndex);
    /** Deletes the gradients and pushed transforms, releases the path. */
    ~CustomCanvas() override;

    /** The text box's init, then "persistenceAmount". */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;
    /** Drops the picture: the next draw calls "draw" again. */
    void refresh() override;
    /** Stores the value and drops the picture. */
    void setValue(float value) override;
    /** The script's "draw" with the fresh context; transforms left pushed are removed after it. */
    void drawContent(VSTGUI::CDrawContext* context) override;
    /** The previous picture at the persistence amount (none at amount 0). */
    void drawPersistence(VSTGUI::CDrawContext* context) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

    // Context state -------------------------------------------------------------------------
    void setFillColor(const VSTGUI::CColor& color);
    void setFrameColor(const VSTGUI::CColor& color);
    void setTextColor(const VSTGUI::CColor& color);
    void setLineWidth(float width);
    void setAntialiasMode(bool on);

    // Shapes -----------------------------------------------------------------------------------
    void drawLine(float x1, float y1, float x2, float y2);
    // The view's own drawRect (context, area) stays visible beside this shape of the same name.
    using BufferedDrawing<CustomEditableVectorBox>::drawRect;
    void drawRect(float x, float y, float w, float h);
    void drawEllipse(float x, float y, float w, float h);

    // The current path -------------------------------------------------------------------------
    void startPath();
    void startTextPath(VSTGUI::CFontDesc* font, const std::string& text);
    void endPath();
    void addLine(float x, float y);
    void addRect(float x, float y, float w, float h);
    void addRoundedRect(float x, float y, float w, float h, float radius);
    void addEllipse(float x, float y, float w, float h);
    /** Degrees from the positive x axis, clockwise on the screen as "rotate". */
    void addArc(float x, float y, float w, float h, float startAngle, float endAngle, bool clockwise);
    void addBezierCurve(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void beginSubpath(float x, float y);
    void closeSubpath();
    void drawPath();
    void fillPath();
    void setFillEvenOdd(bool evenOdd) noexcept { fillEvenOdd_ = evenOdd; }
    bool getFillEvenOdd() const noexcept { return fillEvenOdd_; }
    VSTGUI::CGraphicsPath* getPath() const noexcept { return path_.get(); }

    // Gradients ----------------------------------------------------------------------------------
    /** A new gradient owned by the canvas; null outside "draw". */
    CustomGradient* createGradient(float start, const VSTGUI::CColor& color1, float end, const VSTGUI::CColor& color2);
    void fillPathLinearGradient(CustomGradient* gradient, float x1, float y1, float x2, float y2);
    void fillPathRadialGradient(CustomGradient* gradient, float cx, float cy, float radius);
    std::size_t getNumGradients() const noexcept { return gradients_.size(); }

    // Text and bitmaps -------------------------------------------------------------------------
    /** The font of the class's key (works outside "draw"); null when the skin has none. */
    VSTGUI::CFontDesc* getSkinFont(const std::string& key) const { return getFont(key, nullptr); }
    /** The bitmap of the class's key (works outside "draw"); null when the skin has none. */
    VSTGUI::CBitmap* getSkinBitmap(const std::string& key) const { return getBitmap(key, nullptr); }
    void drawText(VSTGUI::CFontDesc* font, const std::string& text, float x, float y, float w, float h, int32_t align,
                  bool antialias);
    void drawBitmap(VSTGUI::CBitmap* bitmap, float x, float y, float w, float h, float offsetX, float offsetY,
                    float alpha);

    // Transforms and filters ------------------------------------------------------------------
    void setScale(float sx, float sy);
    void translate(float dx, float dy);
    void rotate(float degrees, float x, float y);
    /** Removes the last pushed transform; nothing when none is pushed. */
    void popTransform();
    std::size_t getNumTransforms() const noexcept { return transforms_.size(); }
    /** Box-blurs what this picture shows so far (the persistence picture included). */
    void blur(int32_t radius);
    /** Stores the amount (works outside "draw"); at 0 no previous picture is kept. */
    void setCanvasPersistenceAmount(float amount);

private:
    friend class CustomGradient;

    void dropPicture();
    void removeGradient(CustomGradient* gradient);
    void push(const VSTGUI::CGraphicsTransform& transform);

    VSTGUI::SharedPointer<VSTGUI::CGraphicsPath> path_;
    VSTGUI::CDrawContext* context_ = nullptr;
    std::vector<std::unique_ptr<CustomGradient>> gradients_;
    std::vector<std::unique_ptr<VSTGUI::CDrawContext::Transform>> transforms_;
    bool fillEvenOdd_ = false;
    // The last picture, drawn under the next one at the persistence amount.
    VSTGUI::SharedPointer<VSTGUI::CBitmap> previous_;
};

} // namespace Tamber
