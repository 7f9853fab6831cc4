/*
 * Exposes the panel to scripts as "Panel", with thin lambdas that forward each script call to the
 * matching C++ method.
 */
#include "ui/scripted/CustomContainerScriptApi.h"

#include "platform/script/Script.h"
#include "ui/scripted/CustomContainer.h"

#include <string>

namespace Tamber {

using Platform::Script::registerMethod;

bool registerPanelScriptClass(duk_context* ctx)
{
    using Item = CustomPanelItem;
    using Platform::Script::registerConstructorWith;
    // Each step runs only if those before it succeeded. After a failure the rest are skipped and
    // false is returned, but what was already installed is not taken back.
    bool ok = registerConstructorWith<CustomContainer>(
        ctx, "Panel", [](const std::string& className) { return new CustomContainer(className); });
    // Chaining to the item's prototype lets a panel object use the methods scripts know from plain
    // items.
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, CustomContainer>(ctx);
    ok = ok && registerMethod<CustomContainer>(ctx, "addView",
                                               [](CustomContainer& panel, Item* item) { panel.addItem(item); });
    ok = ok && registerMethod<CustomContainer>(ctx, "registerView",
                                               [](CustomContainer& panel, Item* item) { panel.registerItem(item); });
    ok = ok && registerMethod<CustomContainer>(ctx, "removeView",
                                               [](CustomContainer& panel, Item* item) { panel.removeItem(item); });
    ok =
        ok && registerMethod<CustomContainer>(ctx, "removeAll", [](CustomContainer& panel) { panel.removeAllItems(); });
    return ok;
}

} // namespace Tamber
