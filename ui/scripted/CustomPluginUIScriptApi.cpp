#include "ui/scripted/CustomPluginUIScriptApi.h"

#include "platform/script/Script.h"
#include "ui/scripted/CustomPluginUI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tamber {

using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

bool registerCustomPluginUIScriptClass(duk_context* ctx)
{
    using Root = CustomPluginUI;
    bool ok = Platform::Script::setBaseClass<CustomContainer, Root>(ctx);
    ok = ok && registerMethod<Root>(ctx, "refreshControls", [](Root& root) { root.refreshControls(); });
    ok = ok && registerMethod<Root>(ctx, "getControls", [](Root& root, const std::string& className) {
             return root.getControls(className);
         });
    ok = ok && registerMethod<Root>(ctx, "showFileSelector",
                                    [](Root& root, const std::string& title, const std::string& initialPath,
                                       int32_t style, const std::vector<std::string>& types, bool multiple) {
                                        return root.showFileSelector(title, initialPath, style, types, multiple);
                                    });
    ok = ok && registerProperty<Root>(
                   ctx, "defaultWantChangesNotifications",
                   [](Root& root) { return root.getDefaultWantChangesNotifications(); },
                   [](Root& root, bool wanted) { root.setDefaultWantChangesNotifications(wanted); });
    ok = ok && registerProperty<Root>(
                   ctx, "initialWidth", [](Root& root) { return root.getInitialWidth(); }, nullptr);
    ok = ok && registerProperty<Root>(
                   ctx, "initialHeight", [](Root& root) { return root.getInitialHeight(); }, nullptr);
    return ok;
}

} // namespace Tamber
