#include "ui/scripted/CustomMouseObserverScriptApi.h"

#include "platform/script/Script.h"
#include "ui/scripted/CustomMouseObserver.h"
#include "ui/scripted/CustomPluginUI.h"

namespace Tamber {

using Platform::Script::registerMethod;

bool registerMouseObserverScriptClass(duk_context* ctx)
{
    using Observer = CustomMouseObserver;
    using Item = CustomPanelItem;
    bool ok = Platform::Script::registerConstructorWith<Observer>(
        ctx, "MouseObserver", [](CustomPluginUI* root, Item* item) { return new Observer(root, item); });
    // The destructor cuts the script object loose: a second "forget" is an invalid object.
    ok = ok && registerMethod<Observer>(ctx, "forget", [](Observer& observer) { delete &observer; });
    return ok;
}

} // namespace Tamber
