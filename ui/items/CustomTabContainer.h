#pragma once

#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/panels/TabbedContainer.h"

#include <string>

namespace Tamber {

// The tabbed panel of the scripted editor ("TabbedPanel"): a list of tab items of
// which one is shown at a time, with children that scripts add over every tab. Tabs
// come from a JSON layout or from scripts and stay until the panel goes.
//
// Threads: the UI thread only.
class CustomTabContainer : public CustomPanelItem, public TabbedContainer<VSTGUI::CViewContainer>
{
public:
    /** An empty tabbed panel with no class. */
    CustomTabContainer();
    /** The same, of skin class className (nothing of it is read before init). */
    explicit CustomTabContainer(const std::string& className);

    /** Background, size and position from the skin, "items" into the tab list, then tab 0. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** Gives the item its UI root when it has none; its view. */
    VSTGUI::CView* prepareItem(CustomPanelItem* item) { return prepareChild(item); }
    /** Script "addView": prepared, then a child shown over every tab. */
    void addItem(CustomPanelItem* item);
    /** Script "addTab": prepared, then appended to the tabs (shown once selected). */
    void addTabItem(CustomPanelItem* item);
    /** Script "getTab": the item of tab index, or null. */
    CustomPanelItem* getTabItem(int32_t index) const;
    /** Script "removeView": the root lets the item go, then its view is removed and released; tabs stay. */
    void removeItem(CustomPanelItem* item);
    /** Script "removeAll": every child but the shown tab removed and released. */
    void removeAllItems();
    /** Script "activeTab": the active tab while attached, else the requested one. */
    int32_t getShownTab() const noexcept { return isAttached() ? getActiveTab() : getRequestedTab(); }

    void onIdle() override { dispatchIdle(); }
};

} // namespace Tamber
