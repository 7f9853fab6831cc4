#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CRect.h"
#include "platform/vst2/Vst2Abi.h"

#include <string>

namespace VSTGUI {

class CBitmap;
class IAnimationTarget;
class ITimingFunction;
class CDrawContext;
class CFrame;
class IDataPackage;
class VSTGUIEditorInterface;

// A rectangle of the editor that draws itself and may take mouse, drag and key
// events. Its size is given in its parent's coordinates. A view is attached while it
// sits in a container that belongs to a frame; only then does it reach the frame, the
// editor and the screen. Containers hold one reference to each child.
//
// Threads: the UI thread.
//
// Data members in this layer: camelCase_ names.
class CView : public CBaseObject
{
public:
    explicit CView(const CRect& size);
    ~CView() override;

    VANTOR_GUI_CLASS(CView, CBaseObject)

    // Drawing --------------------------------------------------------------------------

    /** Draws the whole view (the background bitmap in the base) and marks it clean. */
    virtual void draw(CDrawContext* context);
    /** Draws the part inside updateRect (parent coordinates; the context is clipped to it). */
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    /** True when a redraw of updateRect (parent coordinates) touches this view. */
    virtual bool checkUpdate(const CRect& updateRect) const { return updateRect.rectOverlap(size_); }
    /** Marks the view as needing a redraw; an attached view asks its frame for one. */
    virtual void setDirty(bool state = true);
    /** True until the view was drawn after its last change. */
    virtual bool isDirty() const { return dirty_; }
    /** Asks the frame to redraw the whole view. */
    void invalid() { invalidRect(size_); }
    /** Asks the frame to redraw rect (parent coordinates); nothing while detached or hidden. */
    virtual void invalidRect(const CRect& rect);

    // Size and place ---------------------------------------------------------------------

    const CRect& getViewSize() const noexcept { return size_; }
    /** Moves or resizes the view; a real change tells the parent (kMsgViewSizeChanged). */
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    /** Where the view takes the mouse (parent coordinates). */
    const CRect& getMouseableArea() const noexcept { return mouseableArea_; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea_ = rect; }
    CCoord getWidth() const noexcept { return size_.getWidth(); }
    CCoord getHeight() const noexcept { return size_.getHeight(); }
    /** Resizes the view to its content; false when it has no such notion. */
    virtual bool sizeToFit() { return false; }

    // Attachment --------------------------------------------------------------------------

    /** The view entered a container of a frame. */
    virtual bool attached(CView* parent);
    /** The view leaves its container; the frame forgets every pointer to it. */
    virtual bool removed(CView* parent);
    bool isAttached() const noexcept { return attached_; }
    CView* getParentView() const noexcept { return parentView_; }
    CFrame* getFrame() const noexcept { return frame_; }
    /** The editor of the frame, or null. */
    VSTGUIEditorInterface* getEditor() const;

    // Look ---------------------------------------------------------------------------------

    /** The view's opacity 0..1, applied to its drawing and its children's. */
    virtual void setAlphaValue(float alpha);
    float getAlphaValue() const noexcept { return alpha_; }
    virtual void setVisible(bool state);
    bool isVisible() const noexcept { return visible_; }
    /** A transparent view draws no background of its own. */
    virtual void setTransparency(bool state) { transparent_ = state; }
    bool getTransparency() const noexcept { return transparent_; }
    /** The bitmap drawn under the view (one reference held); null for none. */
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const noexcept { return background_; }

    // Idle ----------------------------------------------------------------------------------

    /** An attached view that wants idle gets onIdle from every frame idle call. */
    void setWantsIdle(bool state);
    bool wantsIdle() const noexcept { return wantsIdle_; }
    virtual void onIdle() {}

    // Animations ------------------------------------------------------------------------------

    /** Starts an animation of this view on its frame's animator (see CAnimator); dropped while detached. */
    void addAnimation(const std::string& name, IAnimationTarget* target, ITimingFunction* timing);
    void removeAnimation(const std::string& name);
    void removeAllAnimations();

    // Mouse -----------------------------------------------------------------------------------

    /** A view without mouse gets no mouse events; its container looks further down. */
    virtual void setMouseEnabled(bool state) { mouseEnabled_ = state; }
    bool getMouseEnabled() const noexcept { return mouseEnabled_; }
    /** True when where (parent coordinates) lies in the mouseable area. */
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState(-1));
    // Mouse events; where is in parent coordinates. The base implements none.
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
    /** A wheel turn over the view; true when taken. */
    virtual bool onWheel(const CPoint& where, float distance, const CButtonState& buttons);

    // Drag and drop (where in parent coordinates) -----------------------------------------------

    virtual void onDragEnter(IDataPackage* drag, const CPoint& where);
    virtual void onDragLeave(IDataPackage* drag, const CPoint& where);
    virtual void onDragMove(IDataPackage* drag, const CPoint& where);
    /** True when the view took the drop. */
    virtual bool onDrop(IDataPackage* drag, const CPoint& where);

    // Keys and focus --------------------------------------------------------------------------

    /** 1 when the key was taken, -1 when not. */
    virtual int32_t onKeyDown(VstKeyCode& key);
    virtual int32_t onKeyUp(VstKeyCode& key);
    /** A view that wants focus becomes the frame's focus view when clicked. */
    void setWantsFocus(bool state) noexcept { wantsFocus_ = state; }
    bool wantsFocus() const noexcept { return wantsFocus_; }
    /** The view became (takeFocus) or stopped being (looseFocus) the focus view. */
    virtual void takeFocus() {}
    virtual void looseFocus() {}

    // Coordinates -------------------------------------------------------------------------------

    /** A point in the view's coordinates to frame coordinates. */
    virtual CPoint& localToFrame(CPoint& point) const;
    /** A point in frame coordinates to the view's coordinates. */
    virtual CPoint& frameToLocal(CPoint& point) const;

protected:
    CRect size_;
    CRect mouseableArea_;
    CView* parentView_ = nullptr;
    CFrame* frame_ = nullptr;
    CBitmap* background_ = nullptr;
    float alpha_ = 1.0f;
    bool attached_ = false;
    bool dirty_ = false;
    bool visible_ = true;
    bool mouseEnabled_ = true;
    bool transparent_ = false;
    bool wantsIdle_ = false;
    bool wantsFocus_ = false;
};

} // namespace VSTGUI
