#include "ui/toolkit/layout/ConstraintLayoutStrategy.h"

#include "platform/gui/CViewContainer.h"
#include "ui/toolkit/layout/LayoutGeometry.h"

#include <algorithm>

namespace Tamber {

using namespace VSTGUI;

ConstraintLayoutStrategy::~ConstraintLayoutStrategy()
{
    for (CView* view : detached_)
        view->forget();
}

void ConstraintLayoutStrategy::addConstraint(CView* view, CView* reference, int32_t kind, double value)
{
    constraints_.push_back(Constraint{kind, view, reference, value, true});
}

bool ConstraintLayoutStrategy::isDetached(const CView* view) const
{
    return std::find(detached_.begin(), detached_.end(), view) != detached_.end();
}

bool ConstraintLayoutStrategy::names(const CView* view) const
{
    return std::any_of(constraints_.begin(), constraints_.end(),
                       [view](const Constraint& c) { return c.view == view || c.reference == view; });
}

void ConstraintLayoutStrategy::leaveDetached(CView* view)
{
    const auto found = std::find(detached_.begin(), detached_.end(), view);
    if (found == detached_.end())
        return;
    detached_.erase(found);
    view->forget();
}

bool ConstraintLayoutStrategy::apply(const Constraint& constraint) const
{
    CRect r = constraint.view->getViewSize();
    CRect reference = constraint.reference->getViewSize();
    if (isDetached(constraint.reference))
    {
        reference.right = reference.left;
        reference.bottom = reference.top;
    }
    const double v = constraint.value;
    const double width = r.getWidth();
    const double height = r.getHeight();
    switch (constraint.kind)
    {
    case RightOf:
        r.left = reference.right + horizontalSpacing_ + v;
        r.right = r.left + width;
        break;
    case Below:
        r.top = reference.bottom + verticalSpacing_ + v;
        r.bottom = r.top + height;
        break;
    case LeftOf:
        r.right = reference.left - horizontalSpacing_ + v;
        r.left = r.right - width;
        break;
    case Above:
        r.bottom = reference.top - verticalSpacing_ + v;
        r.top = r.bottom - height;
        break;
    case AlignLeft:
        r.left = reference.left + v;
        r.right = r.left + width;
        break;
    case AlignRight:
        r.right = reference.right - v;
        r.left = r.right - width;
        break;
    case AlignTop:
        r.top = reference.top + v;
        r.bottom = r.top + height;
        break;
    case AlignBottom:
        r.bottom = reference.bottom - v;
        r.top = r.bottom - height;
        break;
    case Centred: r = centredIn(r, reference); break;
    case RightToLeft: r.right = reference.left + v; break;
    case LeftToRight: r.left = reference.right + v; break;
    case BottomToTop: r.bottom = reference.top - v; break;
    case TopToBottom: r.top = reference.bottom + v; break;
    case ExtendRight: r.right = std::max(reference.right, r.left) + v; break;
    case ExtendBottom: r.bottom = std::max(reference.bottom, r.top) + v; break;
    case ExtendLeft: r.left = std::min(reference.left, r.right) + v; break;
    case ExtendTop: r.top = std::min(reference.top, r.bottom) + v; break;
    default: break;
    }
    return applyRect(constraint.view, r);
}

bool ConstraintLayoutStrategy::relayout(CView* view)
{
    if (!enabled_)
        return true;
    std::vector<std::size_t> visited;
    std::vector<CView*> changed;
    // The list is read again at each step: applying may place views whose own passes run meanwhile.
    for (std::size_t i = 0; i < constraints_.size(); ++i)
    {
        if (!constraints_[i].enabled || constraints_[i].reference != view)
            continue;
        constraints_[i].enabled = false;
        visited.push_back(i);
        const Constraint constraint = constraints_[i];
        if (apply(constraint) && std::find(changed.begin(), changed.end(), constraint.view) == changed.end())
            changed.push_back(constraint.view);
    }
    for (CView* moved : changed)
        relayout(moved);
    for (const std::size_t i : visited)
        if (i < constraints_.size())
            constraints_[i].enabled = true;
    container_->setDirty(true);
    return true;
}

void ConstraintLayoutStrategy::placeView(CView* view)
{
    if (!enabled_ || view == nullptr)
        return;
    leaveDetached(view);
    if (autoChain_)
    {
        CView* anchor = newLineRequested_ && lineStart_ != nullptr ? lineStart_ : lastView_;
        anchor_ = anchor;
        lastView_ = view;
        if (chainKind_ == lineKind_)
            lineStart_ = view;
        newLineRequested_ = false;
        if (anchor != nullptr)
        {
            addConstraint(view, anchor, chainKind_, chainValue_);
            relayout(anchor);
        }
    }
    relayout(view);
    relayout(container_);
}

void ConstraintLayoutStrategy::viewDetached(CView* view)
{
    if (!names(view))
        return;
    if (!isDetached(view))
    {
        view->remember();
        detached_.push_back(view);
    }
    relayout(view);
}

void ConstraintLayoutStrategy::viewRemoved(CView* view)
{
    constraints_.erase(std::remove_if(constraints_.begin(), constraints_.end(),
                                      [view](const Constraint& c) { return c.view == view || c.reference == view; }),
                       constraints_.end());
    // A chain must never anchor a later child to a view that is gone.
    if (lastView_ == view)
        lastView_ = nullptr;
    if (lineStart_ == view)
        lineStart_ = nullptr;
    if (anchor_ == view)
        anchor_ = nullptr;
    leaveDetached(view);
}

void ConstraintLayoutStrategy::allViewsRemoved()
{
    constraints_.clear();
    lineStart_ = nullptr;
    lastView_ = nullptr;
    anchor_ = nullptr;
    newLineRequested_ = false;
}

} // namespace Tamber
