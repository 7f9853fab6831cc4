#pragma once

#include "platform/gui/CViewContainer.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Tamber {

// A container showing one view of a list of tabs at a time. The list holds one
// reference to each tab; only the shown tab is also a child, placed below the other
// children. A tab chosen while the container is detached is shown when it is attached.
//
// Threads: the UI thread only.
template <class Base = VSTGUI::CViewContainer>
class TabbedContainer : public Base
{
public:
    /** What showing a tab does to sizes. */
    enum ResizeMode : int32_t
    {
        leaveTabsAlone = 0,
        fitContainerToContent = 1,
        fillContainerWithTab = 2,
    };

    template <class... Args>
    explicit TabbedContainer(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }
    /** The shown tab leaves the children unreleased, then every tab is released. */
    ~TabbedContainer() override { releaseTabs(); }

    TabbedContainer(const TabbedContainer&) = delete;
    TabbedContainer& operator=(const TabbedContainer&) = delete;

    void setResizeMode(int32_t mode) noexcept { resizeMode_ = mode; }
    int32_t getResizeMode() const noexcept { return resizeMode_; }
    int32_t getActiveTab() const noexcept { return active_; }
    int32_t getRequestedTab() const noexcept { return requested_; }
    int32_t getNumTabs() const noexcept { return static_cast<int32_t>(tabs_.size()); }
    /** The view of tab index, or null. */
    VSTGUI::CView* getTabView(int32_t index) const
    {
        return index >= 0 && index < getNumTabs() ? tabs_[static_cast<std::size_t>(index)] : nullptr;
    }
    bool isTab(const VSTGUI::CView* view) const { return std::find(tabs_.begin(), tabs_.end(), view) != tabs_.end(); }

    /** Appends view to the list, taking over the caller's reference; false for null, itself or a view already listed or
     * placed. */
    bool addTab(VSTGUI::CView* view)
    {
        if (view == nullptr || view == this || isTab(view) || view->getParentView() != nullptr)
            return false;
        tabs_.push_back(view);
        return true;
    }

    /**
     * Shows tab index (nothing for a negative index, the active one or one past the
     * list). Detached, the index is only requested.
     */
    void setActiveTab(int32_t index)
    {
        if (index < 0 || index == active_ || index >= getNumTabs())
            return;
        requested_ = index;
        if (!this->isAttached())
            return;
        if (VSTGUI::CView* shown = getTabView(active_); shown != nullptr && this->isChild(shown))
            Base::removeView(shown, false);
        active_ = index;
        VSTGUI::CView* view = tabs_[static_cast<std::size_t>(index)];
        // Under the other children: those are shown over every tab.
        if (this->getNbViews() > 0)
            Base::addView(view, this->getView(0));
        else
            Base::addView(view);
        resizeForMode(view);
    }

    bool attached(VSTGUI::CView* parent) override
    {
        const bool result = Base::attached(parent);
        if (requested_ >= 0)
            setActiveTab(requested_);
        return result;
    }

    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override
    {
        Base::setViewSize(rect, invalidate);
        if (resizeMode_ == fillContainerWithTab)
            if (VSTGUI::CView* view = getTabView(this->isAttached() ? active_ : requested_))
                fillWith(view);
    }

    /**
     * Takes view out of the list and hands the list's reference to the caller; false
     * when it is no tab. The shown tab also leaves the children (unreleased) and then
     * no tab is shown; the indices of the later tabs move down by one.
     */
    bool takeTab(VSTGUI::CView* view)
    {
        const auto found = std::find(tabs_.begin(), tabs_.end(), view);
        if (found == tabs_.end())
            return false;
        const auto index = static_cast<int32_t>(found - tabs_.begin());
        if (index == active_ && this->isChild(view))
            Base::removeView(view, false);
        active_ = index == active_ ? -1 : index < active_ ? active_ - 1 : active_;
        requested_ = index == requested_ ? -1 : index < requested_ ? requested_ - 1 : requested_;
        tabs_.erase(found);
        return true;
    }

    /**
     * Empties the list and hands the tabs to the caller with the list's references; the
     * shown tab leaves the children unreleased.
     */
    std::vector<VSTGUI::CView*> takeTabs()
    {
        if (VSTGUI::CView* shown = getTabView(active_); shown != nullptr && this->isChild(shown))
            Base::removeView(shown, false);
        active_ = -1;
        requested_ = -1;
        return std::exchange(tabs_, {});
    }
    /** Empties the list, releasing every tab. */
    void releaseTabs()
    {
        for (VSTGUI::CView* tab : takeTabs())
            tab->forget();
    }

private:
    void resizeForMode(VSTGUI::CView* view)
    {
        if (resizeMode_ == fillContainerWithTab)
            fillWith(view);
        else if (resizeMode_ == fitContainerToContent)
            this->sizeToFit();
    }

    void fillWith(VSTGUI::CView* view)
    {
        const VSTGUI::CRect whole(0, 0, this->getViewSize().getWidth(), this->getViewSize().getHeight());
        view->setViewSize(whole);
        view->setMouseableArea(whole);
    }

    int32_t resizeMode_ = leaveTabsAlone;
    int32_t active_ = -1;
    int32_t requested_ = -1;
    std::vector<VSTGUI::CView*> tabs_;
};

} // namespace Tamber
