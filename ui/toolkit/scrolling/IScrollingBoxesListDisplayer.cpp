/*
 * Keeps one child view per data source item while the list is attached, and turns requests to show
 * a box into scrollbar values. attached() and the source's notifications lead to reloadItems(),
 * which adds or drops boxes at the end of boxes_ and lets relayout() size the content.
 * scrollToBox() works out target values, which reach the bars through applyValue(), at once or
 * from animationTick(). removed() saves the bar values and drops the boxes; attached() rebuilds
 * them before it restores the values.
 */
#include "ui/toolkit/scrolling/IScrollingBoxesListDisplayer.h"

#include "platform/gui/CDrawContext.h"
#include "ui/toolkit/scrolling/AnimationEffect.h"

#include <algorithm>
#include <cmath>

namespace Tamber {

namespace {

// These names identify the two animations: animationTick() picks the scrollbar by them and
// stopScrollAnimations() removes by them.
constexpr const char* horizontalAnimation = "hscroll";
constexpr const char* verticalAnimation = "vscroll";

} // namespace

// The column count is raised to at least 1 because getBoxRect() divides by it.
IScrollingBoxesListDisplayer::IScrollingBoxesListDisplayer(const VSTGUI::CRect& size, int32_t columns,
                                                           VSTGUI::CCoord scrollbarWidth, IAbstractDataSource* source)
    : CScrollView(size, size, kVerticalScrollbar | kDontDrawFrame, scrollbarWidth), columns_(std::max(1, columns))
{
    setSource(source);
}

IScrollingBoxesListDisplayer::~IScrollingBoxesListDisplayer()
{
    setSource(nullptr);
}

// Halfway through the time the result is already 0.96875. Without the branch the last value would
// be 1 − 1/1024, and the scroll would end just short of its target.
std::function<float(float)> IScrollingBoxesListDisplayer::getScrollEasing()
{
    return [](float x) { return x >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * x); };
}

// The step between boxes is the spacing plus the right or bottom edge, so getBoxSize() must start
// at the origin. With 2 columns, a 100 × 20 box and spacings 4 and 2, index 3 is column 1, row 1:
// (104, 22, 204, 42).
VSTGUI::CRect IScrollingBoxesListDisplayer::getBoxRect(int index)
{
    const VSTGUI::CRect box = getBoxSize();
    const int column = index % columns_;
    const int row = index / columns_;
    return VSTGUI::CRect(
        box.left + (horizontalSpacing_ + box.right) * column, box.top + (verticalSpacing_ + box.bottom) * row,
        box.right + (horizontalSpacing_ + box.right) * column, box.bottom + (verticalSpacing_ + box.bottom) * row);
}

void IScrollingBoxesListDisplayer::relayout()
{
    const VSTGUI::CRect box = getBoxSize();
    const int count = getNbBoxes();
    // Only columns in use count for the width: 2 boxes of 100 in a 3-column list with spacing 4
    // give 204. An empty list keeps the width of one box.
    const int k = std::max(1, std::min(columns_, count));
    const double width = k * box.getWidth() + (k - 1) * horizontalSpacing_;
    const double height = std::max(0.0, getBoxRect(count - 1).bottom);
    CScrollView::setContainerSize(VSTGUI::CRect(0.0, 0.0, width, height), false);
    const VSTGUI::CRect visible = sc_->getViewSize();
    // A wheel step is a fraction of the bar's range: 200 visible out of 1000 gives 0.01. The test
    // for 0 avoids a division by zero.
    if (vsb_ != nullptr && height != 0.0)
        vsb_->setWheelInc(static_cast<float>(0.05 * (visible.getHeight() / height)));
    if (hsb_ != nullptr && width != 0.0)
        hsb_->setWheelInc(static_cast<float>(0.05 * (visible.getWidth() / width)));
    // Boxes kept from earlier follow a change of box width. The first box stands for the others:
    // 100 growing to 120 moves each right edge by 20.
    if (!boxes_.empty() && boxes_.front()->getWidth() != box.getWidth())
    {
        const double difference = box.getWidth() - boxes_.front()->getWidth();
        for (VSTGUI::CView* view : boxes_)
        {
            VSTGUI::CRect rect = view->getViewSize();
            rect.right += difference;
            view->setViewSize(rect, true);
            view->setMouseableArea(rect);
        }
    }
    setDirty();
}

// Callers take the box out of boxes_ first, because removeView() with true gives up the
// container's reference and the pointer may then dangle.
void IScrollingBoxesListDisplayer::removeBox(VSTGUI::CView* box)
{
    box->setVisible(false);
    sc_->removeView(box, true);
}

void IScrollingBoxesListDisplayer::reloadItems(IAbstractDataSource*, int)
{
    if (!isAttached())
        return;
    // Holds a reference so that the list outlives this call even if code called on the way, such
    // as createBox(), releases the others.
    const VSTGUI::SharedPointer<IScrollingBoxesListDisplayer> self(this);
    if (!reuseBoxes())
    {
        // boxes_ is emptied before the first removal, so nothing called from removeView() can meet
        // a dropped box in it.
        for (VSTGUI::CView* box : std::exchange(boxes_, {}))
            sc_->removeView(box, true);
    }
    if (IAbstractDataSource* source = getSource())
    {
        const int count = std::max(0, source->getNumItems());
        if (count < getNbBoxes())
        {
            while (getNbBoxes() > count)
            {
                VSTGUI::CView* box = boxes_.back();
                boxes_.pop_back();
                removeBox(box);
            }
            relayout();
        }
        else
        {
            // An unchanged count also comes here: the loop makes nothing, but relayout() still
            // picks up a new box size.
            const VSTGUI::CPoint offset = getScrollOffset();
            for (int i = getNbBoxes(); i < count; ++i)
            {
                // The offset's x is zero or negative and its y zero or positive, hence the
                // opposite signs below. With a y of 50, a box whose place is at 120 is created at
                // 70.
                VSTGUI::CRect rect = getBoxRect(i);
                // The content is shown scrolled: a new box goes where its place shows now.
                if (hsb_ != nullptr)
                    rect.offset(offset.x, 0.0);
                if (vsb_ != nullptr)
                    rect.offset(0.0, -offset.y);
                VSTGUI::CView* box = createBox(rect, i);
                if (box == nullptr)
                    continue;
                box->setVisible(false);
                sc_->addView(box);
                box->setVisible(true);
                box->setDirty();
                boxes_.push_back(box);
            }
            relayout();
        }
    }
    // A kept box may now stand for a different item, so the old boxes are redrawn along with the
    // new ones.
    for (VSTGUI::CView* box : boxes_)
    {
        box->setDirty();
        box->invalid();
    }
    invalid();
    setDirty();
}

// Repaints without asking the source for its count; a changed number of items needs reloadItems().
void IScrollingBoxesListDisplayer::refreshItems(IAbstractDataSource*, int)
{
    if (!isAttached())
        return;
    setAllBoxesDirty(true);
}

void IScrollingBoxesListDisplayer::setAllBoxesDirty(bool dirty)
{
    for (VSTGUI::CView* box : boxes_)
    {
        box->setDirty(dirty);
        box->invalid();
    }
    invalid();
}

// An index out of range is ignored here, whereas getBox() throws.
void IScrollingBoxesListDisplayer::setBoxDirty(int index, bool dirty)
{
    if (index >= 0 && index < getNbBoxes())
        boxes_[static_cast<size_t>(index)]->setDirty(dirty);
}

// The source is not told, so the next reloadItems() makes the boxes again if its count is still
// higher.
void IScrollingBoxesListDisplayer::removeLastBoxes(int count)
{
    for (; count > 0 && !boxes_.empty(); --count)
    {
        VSTGUI::CView* box = boxes_.back();
        boxes_.pop_back();
        removeBox(box);
    }
    relayout();
}

void IScrollingBoxesListDisplayer::applyValue(VSTGUI::CScrollbar* bar, float value)
{
    if (bar == nullptr || bar->getValue() == value)
        return;
    // bounceValue() limits the value to the bar's range before valueChanged() reads it and moves
    // the content.
    bar->setValue(value);
    bar->bounceValue();
    bar->invalid();
    valueChanged(bar);
}

void IScrollingBoxesListDisplayer::setHorizontalValue(float value)
{
    applyValue(hsb_, value);
}

void IScrollingBoxesListDisplayer::setVerticalValue(float value)
{
    applyValue(vsb_, value);
}

void IScrollingBoxesListDisplayer::stopScrollAnimations()
{
    removeAnimation(horizontalAnimation);
    removeAnimation(verticalAnimation);
}

// The flag is cleared first, or scrollToBox() would only store the index again. Just the last
// index asked for while deferred is scrolled to.
void IScrollingBoxesListDisplayer::setDeferScrolling(bool state)
{
    deferScrolling_ = state;
    if (!state && pendingIndex_ >= 0)
    {
        const int index = std::exchange(pendingIndex_, -1);
        scrollToBox(index, 100);
    }
}

void IScrollingBoxesListDisplayer::scrollToBox(int index, uint32_t timeMs)
{
    if (deferScrolling_)
    {
        // The index is stored unchecked and timeMs is dropped; the range test happens when the
        // scroll is carried out. A negative index cancels a pending one.
        pendingIndex_ = index;
        return;
    }
    if (index < 0 || index >= getNbBoxes())
        return;
    float horizontalTarget = hsb_ != nullptr ? hsb_->getValue() : 0.0f;
    float verticalTarget = vsb_ != nullptr ? vsb_->getValue() : 0.0f;
    const bool framed = (style_ & kDontDrawFrame) == 0;
    const VSTGUI::CRect inner = sc_->getViewSize();
    const double w = inner.getWidth() + (framed ? 2.0 : 0.0);
    const double h = inner.getHeight();
    // The box's rectangle is where it shows now, already moved by the scrolling, so it is compared
    // with 0 to w and 0 to h.
    const VSTGUI::CRect box = boxes_[static_cast<size_t>(index)]->getViewSize();
    if (box.left >= 0.0 && box.right <= w && box.top >= 0.0 && box.bottom <= h)
        return;
    const VSTGUI::CPoint offset = getScrollOffset();
    if (vsb_ != nullptr)
    {
        // Moves by the smallest distance that shows the box. With offset 100, h 200 and a box from
        // 180 to 230, y becomes 130; content 1000 high hides 800, so the bar's target is 0.1625.
        double y = offset.y;
        if (box.top < 0.0)
            y += box.top;
        else if (box.bottom > h)
            y += box.bottom - h;
        if (y != offset.y)
        {
            const double hidden = containerSize_.getHeight() - h;
            verticalTarget = hidden == 0.0 ? 0.0f : static_cast<float>((y - containerSize_.top) / hidden);
        }
    }
    if (hsb_ != nullptr)
    {
        double x = offset.x;
        // A box that starts at the left edge and is wider than the view stays put, since moving it
        // would hide its left edge.
        if (box.left < 0.0)
            x -= box.left;
        else if (box.left != 0.0 && box.right > w)
            x -= box.right - w;
        if (x != offset.x)
        {
            const double hidden = containerSize_.getWidth() - w;
            horizontalTarget = hidden == 0.0 ? 0.0f : static_cast<float>(-(x - containerSize_.left) / hidden);
        }
    }
    if (timeMs == 0)
    {
        applyValue(hsb_, horizontalTarget);
        applyValue(vsb_, verticalTarget);
        return;
    }
    // An earlier scroll would otherwise keep pulling the bar towards its old target.
    stopScrollAnimations();
    if (hsb_ != nullptr && hsb_->getValue() != horizontalTarget)
    {
        // The animator takes over the target and releases it at the end; this extra reference is
        // the one it releases.
        remember();
        addAnimation(horizontalAnimation, this,
                     new AnimationEffect(hsb_->getValue(), horizontalTarget, getScrollEasing(), timeMs));
    }
    if (vsb_ != nullptr && vsb_->getValue() != verticalTarget)
    {
        remember();
        addAnimation(verticalAnimation, this,
                     new AnimationEffect(vsb_->getValue(), verticalTarget, getScrollEasing(), timeMs));
    }
}

void IScrollingBoxesListDisplayer::animationStart(VSTGUI::CView*, const std::string&) {}

// position is already a scrollbar value, because the AnimationEffect runs from the bar's value to
// the target.
void IScrollingBoxesListDisplayer::animationTick(VSTGUI::CView*, const std::string& name, float position)
{
    if (name == horizontalAnimation)
        applyValue(hsb_, position);
    else if (name == verticalAnimation)
        applyValue(vsb_, position);
}

void IScrollingBoxesListDisplayer::animationFinished(VSTGUI::CView*, const std::string&, bool) {}

bool IScrollingBoxesListDisplayer::isDirty() const
{
    if (dirty_)
        return true;
    if (columns_ > 1)
    {
        for (const VSTGUI::CView* box : boxes_)
            if (box->isDirty())
                return true;
        return false;
    }
    // In a single column the boxes lie in order from top to bottom, so the search starts at the
    // first row shown and ends at the first box wholly out of view. With rows of 22 and an offset
    // of 50 it starts at box 2.
    const double rowHeight =
        verticalSpacing_ + const_cast<IScrollingBoxesListDisplayer*>(this)->getBoxSize().getHeight();
    const int first = vsb_ != nullptr && rowHeight > 0.0 ? static_cast<int>(getScrollOffset().y / rowHeight) : 0;
    const VSTGUI::CRect visible(0.0, 0.0, sc_->getWidth(), sc_->getHeight());
    for (int i = std::max(0, first); i < getNbBoxes(); ++i)
    {
        const VSTGUI::CView* box = boxes_[static_cast<size_t>(i)];
        if (box->isDirty())
            return true;
        VSTGUI::CRect shown = box->getViewSize();
        shown.bound(visible);
        if (shown.isEmpty())
            return false;
    }
    return false;
}

bool IScrollingBoxesListDisplayer::onWheel(const VSTGUI::CPoint& where, float distance,
                                           const VSTGUI::CButtonState& buttons)
{
    if (!wheelEnabled_)
        return false;
    // A running animation would overwrite the wheel's value at its next tick.
    stopScrollAnimations();
    return CScrollView::onWheel(where, distance, buttons);
}

bool IScrollingBoxesListDisplayer::attached(VSTGUI::CView* parent)
{
    // The base call comes first because reloadItems() does nothing until the list is attached; the
    // saved values come last because they need the content's full size.
    const bool result = CScrollView::attached(parent);
    reloadItems(getSource(), 0);
    applyValue(hsb_, savedHorizontal_);
    applyValue(vsb_, savedVertical_);
    return result;
}

bool IScrollingBoxesListDisplayer::removed(VSTGUI::CView* parent)
{
    // The values are read before the boxes go, since relayout() then shrinks the content and may
    // move the bars.
    stopScrollAnimations();
    savedHorizontal_ = hsb_ != nullptr ? hsb_->getValue() : 0.0f;
    savedVertical_ = vsb_ != nullptr ? vsb_->getValue() : 0.0f;
    while (!boxes_.empty())
    {
        VSTGUI::CView* box = boxes_.back();
        boxes_.pop_back();
        removeBox(box);
    }
    relayout();
    return CScrollView::removed(parent);
}

void IScrollingBoxesListDisplayer::drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect)
{
    CScrollView::drawBackgroundRect(context, rect);
    if ((style_ & kDontDrawFrame) != 0)
        return;
    context->setDrawMode(VSTGUI::kAliasing);
    context->setLineWidth(1.0);
    context->setFrameColor(frameColor_);
    context->drawRect(VSTGUI::CRect(size_.left, size_.top, size_.right, size_.bottom), VSTGUI::kDrawStroked);
}

} // namespace Tamber
