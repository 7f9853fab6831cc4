/*
 * Gives scripts the engine's wantParametersNotifications as a property that reads and writes
 * through EngineVst's own accessors, so script and native code share one flag; a null context
 * registers nothing and yields false.
 */
#include "engine/shell/script/PluginScriptApi.h"

#include "engine/shell/engine/EngineVst.h"
#include "platform/script/Script.h"

namespace Znt::PluginScriptApi {

using namespace Platform::Script;

bool registerEngineClasses(duk_context* ctx)
{
    return ctx != nullptr;
}

bool registerPluginMembers(duk_context* ctx)
{
    if (ctx == nullptr)
        return false;
    return registerProperty<EngineVst>(
        ctx, "wantParametersNotifications", [](EngineVst& engine) { return engine.wantsParametersNotifications(); },
        [](EngineVst& engine, bool wanted) { engine.setWantParametersNotifications(wanted); });
}

} // namespace Znt::PluginScriptApi
