/*
 * Publishes the tabbed panel to Duktape scripts as "TabbedPanel", forwarding each member to
 * CustomTabContainer. Registration runs in order from the constructor through the base class to
 * the members, and stops at the first failure, which is then returned.
 */
#include "ui/items/CustomTabContainerScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomTabContainer.h"

#include <cstdint>
#include <string>

namespace Tamber {

using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

bool registerTabbedPanelScriptClass(duk_context* ctx)
{
    using Tabs = CustomTabContainer;
    using Item = CustomPanelItem;
    bool ok = Platform::Script::registerConstructorWith<Tabs>(
        ctx, "TabbedPanel", [](const std::string& className) { return new Tabs(className); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Tabs>(ctx);
    ok = ok && registerMethod<Tabs>(ctx, "addView", [](Tabs& panel, Item* item) { panel.addItem(item); });
    ok = ok && registerMethod<Tabs>(ctx, "removeView", [](Tabs& panel, Item* item) { panel.removeItem(item); });
    // Goes through removeAllItems rather than the container's own removal, so the shown tab
    // survives.
    ok = ok && registerMethod<Tabs>(ctx, "removeAll", [](Tabs& panel) { panel.removeAllItems(); });
    ok = ok && registerMethod<Tabs>(ctx, "addTab", [](Tabs& panel, Item* item) { panel.addTabItem(item); });
    ok = ok && registerMethod<Tabs>(ctx, "getTab", [](Tabs& panel, int32_t index) { return panel.getTabItem(index); });
    // The null setter leaves the count without a way to write it; it grows through "addTab".
    ok = ok && registerProperty<Tabs>(
                   ctx, "numTabs", [](Tabs& panel) { return panel.getNumTabs(); }, nullptr);
    // Reading and writing are not symmetric: until the panel is attached, a read answers the
    // requested tab rather than the active one.
    ok = ok && registerProperty<Tabs>(
                   ctx, "activeTab", [](Tabs& panel) { return panel.getShownTab(); },
                   [](Tabs& panel, int32_t index) { panel.setActiveTab(index); });
    return ok;
}

} // namespace Tamber
