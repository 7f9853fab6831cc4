#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CView.h"

#include <vector>

namespace VSTGUI {

// A view holding child views, one reference to each, drawn in order (the last on top)
// and clipped to the container. Children's sizes are in the container's coordinates,
// whose origin is the container's top-left corner. A press goes to the topmost child
// under the pointer that takes it; that child then gets the press's moves and its
// release, unless it answered kMouseDownEventHandledButDontNeedMovedOrUpEvents.
class CViewContainer : public CView
{
public:
    explicit CViewContainer(const CRect& size);
    /** Removes and releases every child. */
    ~CViewContainer() override;

    VANTOR_GUI_CLASS(CViewContainer, CView)

    // Children --------------------------------------------------------------------------------

    /** Adds view on top, taking over the caller's reference; false for null or a view already placed. */
    virtual bool addView(CView* view);
    /** Adds view on top with its mouseable area and mouse switch set. */
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    /** Adds view just below before (on top when before is not a child). */
    virtual bool addView(CView* view, CView* before);
    /** Takes a child out; withForget drops the container's reference, else it passes to the caller. */
    virtual bool removeView(CView* view, bool withForget = true);
    /** Takes every child out, topmost first. */
    virtual bool removeAll(bool withForget = true);
    /** True when view is a child (deep: anywhere below). */
    bool isChild(const CView* view, bool deep = false) const;
    int32_t getNbViews() const noexcept { return static_cast<int32_t>(children_.size()); }
    /** The child at index (0 is the bottom one), or null. */
    CView* getView(int32_t index) const;
    /**
     * The topmost visible child under where (the container's parent coordinates); deep
     * descends into child containers and answers the deepest view that is not a
     * container (null when the container under the point holds none there).
     */
    virtual CView* getViewAt(const CPoint& where, bool deep = false, bool mouseEnabledOnly = false) const;
    /** Takes the size that shows every child: its right and bottom follow the furthest child. */
    bool sizeToFit() override;

    // Look --------------------------------------------------------------------------------------

    /** The colour under the children (transparent by default). */
    virtual void setBackgroundColor(const CColor& color);
    const CColor& getBackgroundColor() const noexcept { return backgroundColor_; }
    /** How far into the background bitmap the container's top-left corner lies ((0, 0) by default). */
    void setBackgroundOffset(const CPoint& offset);
    const CPoint& getBackgroundOffset() const noexcept { return backgroundOffset_; }
    /** Draws the background colour and bitmap in rect (parent coordinates). */
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void invalidRect(const CRect& rect) override;

    // Events -------------------------------------------------------------------------------------

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    void onDragEnter(IDataPackage* drag, const CPoint& where) override;
    void onDragLeave(IDataPackage* drag, const CPoint& where) override;
    void onDragMove(IDataPackage* drag, const CPoint& where) override;
    bool onDrop(IDataPackage* drag, const CPoint& where) override;
    /** The child that receives the current press's moves and release, or null. */
    CView* getMouseDownView() const noexcept { return mouseDownView_; }

    // Attachment and coordinates ----------------------------------------------------------------

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    /** A point in the container's coordinates (its children's) to frame coordinates. */
    CPoint& localToFrame(CPoint& point) const override;
    /** A point in frame coordinates to the container's coordinates (its children's). */
    CPoint& frameToLocal(CPoint& point) const override;
    /** A child's size change is acknowledged; containers that lay out override. */
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
    /** Forgets every pointer to a view that is leaving (press and drag tracking). */
    void forgetTrackedView(const CView* view);

protected:
    /** Where in the container (children's coordinates) a point of the parent's coordinates lies. */
    CPoint toChildren(const CPoint& where) const { return CPoint(where).offset(-size_.left, -size_.top); }
    /** The topmost visible, mouse-enabled child whose hit test accepts local (children's coordinates). */
    CView* childForMouse(const CPoint& local, const CButtonState& buttons) const;

    std::vector<CView*> children_;
    CColor backgroundColor_ = kTransparentCColor;
    CPoint backgroundOffset_;
    CView* mouseDownView_ = nullptr;
    CView* dragView_ = nullptr;
};

} // namespace VSTGUI
