/*
 * Routes window input to the view tree and holds the state shared by the whole frame: focus, the
 * modal view, the views under the pointer, idle views, hooks and observers. Handlers may remove
 * views, change the focus or close the frame while an event is under way, so the code copies lists
 * before walking them, holds references across calls and checks its state again afterwards.
 * Entries of mouseViews_ own a reference, whereas focusView_, modalView_ and idleViews_ are plain
 * pointers that onViewRemoved clears.
 */
#include "platform/gui/CFrame.h"

#include "platform/gui/CAnimator.h"
#include "platform/gui/IKeyboardHook.h"
#include "platform/gui/IMouseObserver.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <algorithm>

namespace VSTGUI {

namespace {

template <typename T>
void eraseValue(std::vector<T*>& list, const T* value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <typename T>
bool contains(const std::vector<T>& list, const CView* value)
{
    // &*entry yields a plain pointer from both raw and shared pointers, so one template serves
    // both kinds of list.
    return std::any_of(list.begin(), list.end(), [value](const T& entry) { return &*entry == value; });
}

} // namespace

CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0.0, 0.0, size.getWidth(), size.getHeight())), editor_(editor)
{
    // The frame is its own frame and counts as attached from construction, with no parent to
    // attach it.
    frame_ = this;
    attached_ = true;
}

CFrame::~CFrame()
{
    animator_.reset();
    // Cleared before the views are removed, so that removal finds no focus or modal view to deal
    // with and the focused view gets no looseFocus call from onViewRemoved.
    modalView_ = nullptr;
    focusView_ = nullptr;
    removeAll(true);
    // The exchange empties the member before the first forget(), so code run by a view's release
    // never meets an entry whose reference is already gone.
    for (CView* view : std::exchange(mouseViews_, {}))
        view->forget();
    platformFrame_.reset();
}

// Window ---------------------------------------------------------------------------------------------

bool CFrame::open(void* parentWindow)
{
    // A frame has one window at a time; opening again fails until close has released the first.
    if (platformFrame_ != nullptr || parentWindow == nullptr)
        return false;
    platformFrame_ = IPlatformFrame::create(*this, parentWindow);
    return platformFrame_ != nullptr;
}

bool CFrame::open(std::unique_ptr<IPlatformFrame> platformFrame)
{
    if (platformFrame_ != nullptr || platformFrame == nullptr)
        return false;
    platformFrame_ = std::move(platformFrame);
    return true;
}

void CFrame::close()
{
    animator_.reset();
    setModalView(nullptr);
    // Unlike the destructor, close goes through setFocusView, so the focused view still hears
    // looseFocus while it is in the tree.
    setFocusView(nullptr);
    for (CView* view : std::exchange(mouseViews_, {}))
        view->forget();
    removeAll(true);
    platformFrame_.reset();
    // This may release the last reference and destroy the frame, so no member may be touched after
    // it.
    forget();
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    const CRect newSize(0.0, 0.0, width, height);
    if (newSize == size_)
        return true;
    // The editor is asked before anything changes, so a refusal leaves both the view and the
    // window at their old size. An unchanged size succeeds above without asking.
    if (editor_ != nullptr && !editor_->beforeSizeChange(newSize, size_))
        return false;
    setViewSize(newSize);
    return true;
}

void CFrame::setViewSize(const CRect& rect, bool invalidate)
{
    // The frame's origin is the window's: only its size changes.
    const CRect size(0.0, 0.0, rect.getWidth(), rect.getHeight());
    CViewContainer::setViewSize(size, invalidate);
    setMouseableArea(size);
    if (platformFrame_ != nullptr)
        platformFrame_->setSize(size);
}

// Modal view and focus -------------------------------------------------------------------------------

bool CFrame::setModalView(CView* view)
{
    if (view == nullptr)
    {
        // modalView_ is already null while the old view is being removed, so code called during
        // the removal sees no modal view.
        if (CView* old = std::exchange(modalView_, nullptr))
            removeView(old, true);
        return true;
    }
    // Modal views do not stack: the current one has to be cleared with a null view before another
    // is accepted.
    if (modalView_ != nullptr)
        return false;
    // The view is modal before it is attached, so that it can tell (a panel centres itself).
    modalView_ = view;
    if (!addView(view))
    {
        modalView_ = nullptr;
        return false;
    }
    // Forgets the view that took an earlier press, so a drag begun behind the modal view does not
    // go on.
    mouseDownView_ = nullptr;
    return true;
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView_ || (view != nullptr && view->getFrame() != this))
        return;
    // The new focus is in place before the old view is told. Its looseFocus may move the focus
    // again, which is why takeFocus below is called only if this view still has it.
    CView* old = std::exchange(focusView_, view);
    if (old != nullptr)
        old->looseFocus();
    if (view != nullptr && focusView_ == view)
        view->takeFocus();
}

// Keys -------------------------------------------------------------------------------------------------

void CFrame::registerKeyboardHook(IKeyboardHook* hook)
{
    if (hook != nullptr && std::find(keyboardHooks_.begin(), keyboardHooks_.end(), hook) == keyboardHooks_.end())
        keyboardHooks_.push_back(hook);
}

void CFrame::unregisterKeyboardHook(IKeyboardHook* hook)
{
    eraseValue(keyboardHooks_, hook);
}

int32_t CFrame::onKeyDown(VstKeyCode& key)
{
    // Walks a copy, so a hook may register or unregister hooks during the call. The first answer
    // other than -1 consumes the key, and no view sees it.
    for (IKeyboardHook* hook : std::vector<IKeyboardHook*>(keyboardHooks_))
        if (const int32_t taken = hook->onKeyDown(key, this); taken != -1)
            return taken;
    CView* view = focusView_;
    // While a modal view is up, keys never reach the views behind it.
    if (modalView_ != nullptr)
    {
        const auto* modalContainer = dynamic_cast<const CViewContainer*>(modalView_);
        // A focused view inside the modal view keeps its keys; with no focus, or with the focus
        // outside, they go to the modal view itself.
        if (view == nullptr ||
            (view != modalView_ && (modalContainer == nullptr || !modalContainer->isChild(view, true))))
            view = modalView_;
    }
    const SharedPointer<CFrame> self(this);
    while (view != nullptr && view != this)
    {
        // The handler may remove the view, and the guard keeps it alive for the getParentView call
        // below.
        const SharedPointer<CView> guard(view);
        if (const int32_t taken = view->onKeyDown(key); taken != -1)
            return taken;
        // An unhandled key climbs from parent to parent but stops at the modal view.
        if (view == modalView_)
            break;
        view = view->getParentView();
    }
    return -1;
}

int32_t CFrame::onKeyUp(VstKeyCode& key)
{
    for (IKeyboardHook* hook : std::vector<IKeyboardHook*>(keyboardHooks_))
        if (const int32_t taken = hook->onKeyUp(key, this); taken != -1)
            return taken;
    CView* view = focusView_ != nullptr ? focusView_ : modalView_;
    const SharedPointer<CFrame> self(this);
    while (view != nullptr && view != this)
    {
        const SharedPointer<CView> guard(view);
        if (const int32_t taken = view->onKeyUp(key); taken != -1)
            return taken;
        if (view == modalView_)
            break;
        view = view->getParentView();
    }
    return -1;
}

// Mouse -------------------------------------------------------------------------------------------------

void CFrame::registerMouseObserver(IMouseObserver* observer)
{
    if (observer != nullptr &&
        std::find(mouseObservers_.begin(), mouseObservers_.end(), observer) == mouseObservers_.end())
        mouseObservers_.push_back(observer);
}

void CFrame::unregisterMouseObserver(IMouseObserver* observer)
{
    eraseValue(mouseObservers_, observer);
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const SharedPointer<CFrame> self(this);
    notePointer(where, buttons);
    // Observers come before the views, and only kMouseEventHandled stops the press; other results
    // let it continue.
    for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_))
        if (observer->onMouseDown(this, where, buttons) == kMouseEventHandled)
            return kMouseEventHandled;
    if (modalView_ == nullptr)
        return CViewContainer::onMouseDown(where, buttons);

    const SharedPointer<CView> modal(modalView_);
    if (!modal->isVisible() || !modal->getMouseEnabled() || !modal->hitTest(where, buttons))
        return kMouseEventNotHandled;
    // The modal view gets a copy, so whatever it does to the point does not reach the caller's
    // where.
    CPoint point = where;
    const CMouseEventResult result = modal->onMouseDown(point, buttons);
    // The press may have closed the modal view, so it is recorded only while still modal. A view
    // that wants no moved or up events returns a different result and is not recorded either.
    if (result == kMouseEventHandled && modalView_ == modal.get())
        mouseDownView_ = modal.get();
    return result;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    const SharedPointer<CFrame> self(this);
    notePointer(where, 0);
    const CMouseEventResult result = CViewContainer::onMouseUp(where, buttons);
    // Runs after the release is handled, because the handler may have changed which views lie
    // under the pointer.
    updateMouseViews(where, buttons);
    return result;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const SharedPointer<CFrame> self(this);
    notePointer(where, buttons);
    // Entering and leaving are settled before the observers run, so an observer that takes the
    // move cannot leave the hover state stale.
    updateMouseViews(where, buttons);
    for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_))
        if (observer->onMouseMoved(this, where, buttons) == kMouseEventHandled)
            return kMouseEventHandled;
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::onMouseExited(CPoint& where, const CButtonState& buttons)
{
    const SharedPointer<CFrame> self(this);
    while (!mouseViews_.empty())
    {
        // Views were appended outermost first, so taking from the back leaves the deepest first.
        // The list is read afresh on each turn, so a handler may remove other entries.
        CView* view = mouseViews_.back();
        mouseViews_.pop_back();
        leaveMouseView(view, where, buttons);
    }
    return kMouseEventHandled;
}

bool CFrame::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    const SharedPointer<CFrame> self(this);
    if (modalView_ == nullptr)
        return CViewContainer::onWheel(where, distance, buttons);
    const SharedPointer<CView> modal(modalView_);
    return modal->isVisible() && modal->hitTest(where, buttons) && modal->onWheel(where, distance, buttons);
}

void CFrame::checkMouseViews()
{
    const SharedPointer<CFrame> self(this);
    // Repeats the last known pointer state, which lets enter and exit calls follow a change of
    // views while the pointer rests.
    updateMouseViews(lastMouseLocation_, lastButtons_);
}

void CFrame::setCursor(CCursorType cursor)
{
    cursor_ = cursor;
    if (platformFrame_ != nullptr)
        platformFrame_->setCursor(cursor);
}

// Returns the chain of views under the point, outermost first and without the frame itself. With a
// modal view up, the chain starts there, or is empty when the point misses it.
std::vector<CView*> CFrame::viewsUnder(const CPoint& where) const
{
    std::vector<CView*> chain;
    const CViewContainer* container = this;
    CPoint point = where;
    if (modalView_ != nullptr)
    {
        if (!modalView_->isVisible() || !modalView_->getMouseEnabled() || !modalView_->hitTest(point))
            return chain;
        chain.push_back(modalView_);
        container = dynamic_cast<const CViewContainer*>(modalView_);
        point.offset(-modalView_->getViewSize().left, -modalView_->getViewSize().top);
    }
    while (container != nullptr)
    {
        CView* under = nullptr;
        // Goes from the last child to the first, so of overlapping siblings the later one is
        // found.
        for (int32_t i = container->getNbViews(); --i >= 0;)
        {
            CView* child = container->getView(i);
            if (child->isVisible() && child->getMouseEnabled() && child->hitTest(point))
            {
                under = child;
                break;
            }
        }
        if (under == nullptr)
            break;
        chain.push_back(under);
        // A view that is no container gives null here, which ends the descent.
        container = dynamic_cast<const CViewContainer*>(under);
        // Moves the point into the found view's own coordinates: (120, 80) over a view at left
        // 100, top 50 becomes (20, 30).
        point.offset(-under->getViewSize().left, -under->getViewSize().top);
    }
    return chain;
}

CPoint CFrame::inParentOf(const CView* view, const CPoint& where) const
{
    CPoint point = where;
    // Views receive mouse points in their parent's coordinates; one without a parent gets the
    // frame's.
    if (CView* parent = view->getParentView())
        parent->frameToLocal(point);
    return point;
}

// The caller must have taken the view out of mouseViews_ already, because the reference that entry
// held is dropped at the end.
void CFrame::leaveMouseView(CView* view, const CPoint& where, const CButtonState& buttons)
{
    CPoint point = inParentOf(view, where);
    view->onMouseExited(point, buttons);
    for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_))
        observer->onMouseExited(view, this);
    view->forget();
}

void CFrame::updateMouseViews(const CPoint& where, const CButtonState& buttons)
{
    // Holds references, since the exit and enter handlers below may remove views of this chain.
    std::vector<SharedPointer<CView>> chain;
    for (CView* view : viewsUnder(where))
        chain.emplace_back(view);

    // Views the pointer left, deepest first; a container whose child is still under
    // the pointer stays entered.
    for (std::size_t i = mouseViews_.size(); i-- > 0;)
    {
        // An exit handler can shrink mouseViews_ during the loop, so the index is checked again
        // before use.
        if (i >= mouseViews_.size() || contains(chain, mouseViews_[i]))
            continue;
        CView* view = mouseViews_[i];
        mouseViews_.erase(mouseViews_.begin() + static_cast<std::ptrdiff_t>(i));
        leaveMouseView(view, where, buttons);
    }
    // Views it entered, outermost first.
    for (const SharedPointer<CView>& view : chain)
    {
        // A view that an earlier handler took out of the frame is skipped, as is one already
        // entered.
        if (contains(mouseViews_, view.get()) || view->getFrame() != this)
            continue;
        // This reference belongs to the mouseViews_ entry; whoever takes the entry out has to call
        // forget().
        view->remember();
        mouseViews_.push_back(view.get());
        CPoint point = inParentOf(view.get(), where);
        view->onMouseEntered(point, buttons);
        for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_))
            observer->onMouseEntered(view.get(), this);
    }
}

// Idle, editor, clipboard ----------------------------------------------------------------------------------

void CFrame::idle()
{
    const SharedPointer<CFrame> self(this);
    std::vector<SharedPointer<CView>> views(idleViews_.begin(), idleViews_.end());
    // The copy keeps the views alive, and the search skips those that an earlier onIdle call took
    // off the list.
    for (const SharedPointer<CView>& view : views)
        if (std::find(idleViews_.begin(), idleViews_.end(), view.get()) != idleViews_.end())
            view->onIdle();
}

void CFrame::beginEdit(int32_t index)
{
    if (editor_ != nullptr)
        editor_->beginEdit(index);
}

void CFrame::endEdit(int32_t index)
{
    if (editor_ != nullptr)
        editor_->endEdit(index);
}

void CFrame::setClipboard(const std::string& text)
{
    // The frame's own copy is what getClipboard returns while there is no window; with one, the
    // platform's text is read instead.
    clipboard_ = text;
    if (platformFrame_ != nullptr)
        platformFrame_->setClipboardText(text);
}

std::string CFrame::getClipboard() const
{
    return platformFrame_ != nullptr ? platformFrame_->getClipboardText() : clipboard_;
}

// What views and the window tell the frame -------------------------------------------------------------------

CAnimator* CFrame::getAnimator()
{
    if (animator_ == nullptr)
        animator_ = std::make_unique<CAnimator>();
    return animator_.get();
}

void CFrame::onViewRemoved(CView* view)
{
    // A view that leaves takes its animations with it.
    if (animator_ != nullptr)
        animator_->removeAnimations(view);
    if (focusView_ == view)
    {
        // Cleared before the call, so looseFocus already finds the frame without a focused view.
        focusView_ = nullptr;
        view->looseFocus();
    }
    if (modalView_ == view)
        modalView_ = nullptr;
    eraseValue(idleViews_, view);
    auto entered = std::find(mouseViews_.begin(), mouseViews_.end(), view);
    if (entered != mouseViews_.end())
    {
        // Drops the entry and its reference without an onMouseExited call. The entry goes first,
        // because forget() may destroy the view.
        mouseViews_.erase(entered);
        view->forget();
    }
}

void CFrame::addIdleView(CView* view)
{
    // Takes no reference; onViewRemoved drops the pointer when the view leaves. Adding a view
    // twice still gives it one onIdle call per round.
    if (std::find(idleViews_.begin(), idleViews_.end(), view) == idleViews_.end())
        idleViews_.push_back(view);
}

void CFrame::removeIdleView(CView* view)
{
    eraseValue(idleViews_, view);
}

void CFrame::invalidRect(const CRect& rect)
{
    if (platformFrame_ == nullptr || !visible_)
        return;
    CRect area(rect);
    // Only the part inside the frame is repainted; a rectangle wholly outside asks nothing of the
    // window.
    area.bound(size_);
    if (!area.isEmpty())
        platformFrame_->invalidRect(area);
}

} // namespace VSTGUI
