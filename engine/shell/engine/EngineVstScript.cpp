// The engine's script context: the owner's globals, the engine's classes and the
// global "plugin", the engine's own script face.

#include "engine/shell/engine/EngineVst.h"

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/script/ModuleScriptApi.h"
#include "engine/shell/script/PluginScriptApi.h"
#include "platform/script/Script.h"

namespace Znt {

void EngineVst::createContext()
{
    DukglueContextOwner::createContext();
    if (getContext() != nullptr)
        registerScriptApi();
    // Every new context starts without parameter notifications.
    wantParametersNotifications = false;
}

void EngineVst::registerScriptApi()
{
    using namespace Platform::Script;
    duk_context* ctx = getContext();
    setBaseClass<DukglueContextOwner, EngineVst>(ctx);
    if (project != nullptr)
        project->registerScriptApi(ctx);
    ModuleScriptApi::registerScriptClass(ctx);
    PluginScriptApi::registerEngineClasses(ctx);
    PluginScriptApi::registerPluginMembers(ctx);
    setGlobal(ctx, "plugin", this);
    setBaseClass<ZntPlugin, ZntEffect>(ctx);
    setBaseClass<ZntPlugin, ZntModulator>(ctx);
    setBaseClass<ZntPlugin, ZntOsc>(ctx);
    setBaseClass<ZntPlugin, ZntMidiPlayer>(ctx);
    PluginFactory::getInstance()->registerScriptClasses(ctx);
}

} // namespace Znt
