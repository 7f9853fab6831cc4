#pragma once

#include "platform/gui/CViewContainer.h"

#include <cstring>
#include <utility>

namespace Tamber {

// A container (Container: a container class of the drawing layer) whose children are
// placed by a layout strategy: every child added, detached, removed, and every size
// change of a child or of the container itself goes to the strategy. A child's size
// change that the strategy's own placing causes is swallowed, so passes never nest.
template <class Strategy, class Container>
class StrategyContainer : public Container
{
public:
    /** The container of size (further arguments go to the container), with its strategy. */
    template <class... Arguments>
    explicit StrategyContainer(const VSTGUI::CRect& size, Arguments&&... arguments)
        : Container(size, std::forward<Arguments>(arguments)...), strategy_(this)
    {
    }

    const char* getClassName() const override { return "_containerClass"; }
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "_containerClass") == 0 || Container::isTypeOf(name);
    }

    bool addView(VSTGUI::CView* view) override
    {
        return add(view, [&] { return Container::addView(view); });
    }
    bool addView(VSTGUI::CView* view, const VSTGUI::CRect& mouseableArea, bool mouseEnabled = true) override
    {
        if (!add(view, [&] { return Container::addView(view); }))
            return false;
        view->setMouseEnabled(mouseEnabled);
        view->setMouseableArea(mouseableArea);
        return true;
    }
    bool addView(VSTGUI::CView* view, VSTGUI::CView* before) override
    {
        return add(view, [&] { return Container::addView(view, before); });
    }

    /** The strategy hears of a child released for good, or of one that stays alive. */
    bool removeView(VSTGUI::CView* view, bool withForget = true) override
    {
        if (view != nullptr && this->isChild(view))
        {
            // The container's reference and at most one other: the view is gone for good.
            if (withForget && view->getNbReference() <= 2)
                strategy_.viewRemoved(view);
            else
                strategy_.viewDetached(view);
        }
        const bool removed = Container::removeView(view, withForget);
        layoutChanged();
        return removed;
    }
    bool removeAll(bool withForget = true) override
    {
        strategy_.allViewsRemoved();
        const bool removed = Container::removeAll(withForget);
        layoutChanged();
        return removed;
    }

    /** A child's size change places its dependents again. */
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override
    {
        // Message names are compared by text in the drawing layer.
        if (message == nullptr || std::strcmp(message, VSTGUI::kMsgViewSizeChanged) != 0)
            return Container::notify(sender, message);
        if (!relayoutEnabled_)
            return VSTGUI::kMessageNotified;
        relayoutEnabled_ = false;
        auto* view = dynamic_cast<VSTGUI::CView*>(sender);
        if (view != nullptr && !strategy_.relayout(view))
            relayoutNotHandled(view);
        layoutChanged();
        relayoutEnabled_ = true;
        return VSTGUI::kMessageNotified;
    }

    /** The container's new size places its dependents again. */
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override
    {
        Container::setViewSize(rect, invalidate);
        strategy_.relayout(this);
    }

    /** The strategy could not place a child again after its size changed. */
    virtual void relayoutNotHandled(VSTGUI::CView* view) { (void)view; }
    /** Children were added or removed, or placed again. */
    virtual void layoutChanged() {}

    Strategy& getStrategy() noexcept { return strategy_; }
    const Strategy& getStrategy() const noexcept { return strategy_; }
    bool isRelayoutEnabled() const noexcept { return relayoutEnabled_; }

protected:
    template <class Add>
    bool add(VSTGUI::CView* view, Add containerAdd)
    {
        if (view == nullptr)
            return false;
        if (adding_)
            return containerAdd();
        adding_ = true;
        const bool added = containerAdd();
        if (added)
            strategy_.placeView(view);
        adding_ = false;
        layoutChanged();
        return added;
    }

    Strategy strategy_;
    bool relayoutEnabled_ = true;
    bool adding_ = false;
};

} // namespace Tamber
