#pragma once

#include "platform/gui/CRect.h"

#include <string>

namespace VSTGUI {
class CView;
class CViewContainer;
} // namespace VSTGUI

namespace Tamber {

// Where the children of one container go. The container that owns the strategy
// (a StrategyContainer) tells it of every child added, detached (taken out, still
// alive), removed for good, of all children removed, and of size changes; the
// strategy moves and sizes the children. A disabled strategy does nothing.
//
// Threads: the UI thread.
class ILayoutStrategy
{
public:
    /** A strategy laying out container's children. */
    explicit ILayoutStrategy(VSTGUI::CViewContainer* container) : container_(container) {}
    virtual ~ILayoutStrategy() = default;

    ILayoutStrategy(const ILayoutStrategy&) = delete;
    ILayoutStrategy& operator=(const ILayoutStrategy&) = delete;

    /** Places again whatever depends on view; true when handled. */
    virtual bool relayout(VSTGUI::CView* view) = 0;
    /** A child was just added. */
    virtual void placeView(VSTGUI::CView* view)
    {
        if (enabled_)
            relayout(view);
    }
    /** A child was taken out of the container but stays alive. */
    virtual void viewDetached(VSTGUI::CView* view) { (void)view; }
    /** A child was taken out for good. */
    virtual void viewRemoved(VSTGUI::CView* view) { (void)view; }
    /** Every child was taken out. */
    virtual void allViewsRemoved() {}
    /** True for a strategy that places anything. */
    virtual bool hasLayout() const { return false; }

    /**
     * Places a child: its mouseable area and size become rect (redrawn) and it is
     * marked dirty; true when any edge moved.
     */
    static bool applyRect(VSTGUI::CView* view, const VSTGUI::CRect& rect);

    VSTGUI::CViewContainer* getContainer() const noexcept { return container_; }
    void setEnabled(bool enabled) noexcept { enabled_ = enabled; }
    bool isEnabled() const noexcept { return enabled_; }
    /** Prefix of the skin classes the table strategy reads. */
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const noexcept { return name_; }

protected:
    VSTGUI::CViewContainer* container_;
    bool enabled_ = true;
    std::string name_;
};

} // namespace Tamber
