#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CViewContainer.h"
#include "ui/toolkit/controls/IBorderDrawer.h"
#include "ui/toolkit/controls/IHoverable.h"

#include <vector>

namespace Tamber {

// The base of the skinned containers: a background colour or a filled polygon, a
// border, a background bitmap and an overlay bitmap that lies under or over the
// children; it reacts to hover and swallows the clicks no child takes. Subclasses
// say what to draw (and give the border record).
class OverlayedContainer : public VSTGUI::CViewContainer, public IHoverable, public IBorderDrawer
{
public:
    // Look values a subclass may answer the drawing questions from.
    struct IProperties
    {
        virtual ~IProperties() = default;

        VSTGUI::SharedPointer<VSTGUI::CBitmap> backgroundBitmap;
        VSTGUI::SharedPointer<VSTGUI::CBitmap> overlayBitmap;
        VSTGUI::CColor backgroundColor = VSTGUI::kTransparentCColor;
        /** A polygon in the container's coordinates drawn instead of the rectangle (two points at least). */
        std::vector<VSTGUI::CPoint> shape;
        bool overlayOverChildren = true;
        bool borderOverChildren = false;
        bool stretchBackgroundBitmap = true;
    };

    explicit OverlayedContainer(const VSTGUI::CRect& size);

    VANTOR_GUI_CLASS(OverlayedContainer, CViewContainer)

    /** The background, the children, then the border and overlay when they lie over the children. */
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    /** The colour or polygon with the border, the background bitmap, and an overlay under the children. */
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) override;
    /** A click no child takes is taken here, with no moved or up events. */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    /** True draws the background bitmap over the whole container, false at its own size. */
    virtual bool isStretchBackgroundBitmap() const { return true; }
    virtual bool isOverlayOverChildren() const { return true; }
    virtual bool isBorderOverChildren() const { return false; }
    virtual VSTGUI::CBitmap* getOverlayBitmap() const { return nullptr; }
    /** The polygon drawn instead of the rectangle, or none. */
    virtual const std::vector<VSTGUI::CPoint>* getShape() const { return nullptr; }
    /** The disabled bitmap while the mouse is off and one is set, else the background bitmap. */
    virtual VSTGUI::CBitmap* getDrawBackground() const;
    virtual void drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect);
    /** Draws bitmap at the container's top-left (over its size, or the bitmap's), clipped to updateRect. */
    virtual void drawBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect, VSTGUI::CBitmap* bitmap,
                            float alpha);
    void hoverChanged() override { invalid(); }
    virtual bool absorbsClicks() const { return true; }

    /** The bitmap shown while the container takes no mouse; null for none. */
    void setDisabledBackground(VSTGUI::CBitmap* bitmap) { disabledBackground_ = bitmap; }
    bool isHovered() const noexcept { return hovered_; }
    void setHoverEnabled(bool enabled) noexcept { hoverEnabled_ = enabled; }

protected:
    /** Draws bitmap as the container draws its background bitmap: the part inside rect. */
    void drawAsBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, VSTGUI::CBitmap* bitmap);

    bool hoverEnabled_ = true;
    bool hovered_ = false;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> disabledBackground_;
};

} // namespace Tamber
