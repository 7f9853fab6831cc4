/*
 * Binds ZntPlugin to the script engine as a set of properties and methods, nearly all of them
 * small lambdas that forward to the module. Preset calls go on to PanelPresets with a file system
 * taken from an expansion or from the user's content, and a preset load can call back into the
 * same script context through a notifier. Text that would replace a module's settings or whole
 * state has to pass PanelPresets::admitsStateText before the module sees it.
 */
#include "engine/modules/script/ModuleScriptApi.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/modules/script/PanelPresets.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/json/JsonValueSerializer.h"
#include "platform/Alert.h"
#include "platform/script/Script.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt::ModuleScriptApi {

namespace {

using namespace Platform::Script;

// Null when the module has no such project. The PanelPresets functions accept that: list gives no
// names, and load and saveUser return false.
FileSystem* userFileSystemOf(ZntPlugin& module)
{
    auto* project = ZntProjectContext::projectOf(module.getProject());
    return project != nullptr ? project->getUserFileSystem() : nullptr;
}

FileSystem* fileSystemOf(ZntExpansion* expansion)
{
    return expansion != nullptr ? expansion->getFileSystem() : nullptr;
}

// Panel-preset notifications call the script function with the uid as its argument;
// a script error is shown as the engine's evaluations show theirs.
PanelPresets::ScriptNotifier notifierFor(duk_context* ctx)
{
    // The context is captured as a bare pointer, so the notifier must not outlive it. The uid goes
    // in as a call argument and so needs no escaping, unlike in PanelPresets::notifierThroughHub,
    // which builds source text.
    return [ctx](const char* function, const std::string& uid) {
        const Evaluation result = callFunction(ctx, function, uid);
        if (result.completion == Completion::scriptError || result.completion == Completion::fatal)
            Tamber::alert("Script Error", result.text, 0, false);
    };
}

// Scans the whole registry for modules whose parent is exactly this one, so grandchildren are left
// out. An empty name matches every child, and children sharing an instance name are all returned.
std::vector<std::string> childModules(ZntPlugin& module, const std::string& name)
{
    std::vector<std::string> uids;
    auto* registry = module.getRegistry();
    if (registry == nullptr)
        return uids;
    // The registry is ordered by uid.
    for (const auto& [uid, object] : registry->entries())
    {
        // Entries that are not modules fail the cast and are passed over.
        auto* child = dynamic_cast<ZntPlugin*>(object);
        if (child != nullptr && child->getParentModule() == &module &&
            (name.empty() || child->getInstanceName() == name))
            uids.push_back(uid);
    }
    return uids;
}

} // namespace

bool registerScriptClass(duk_context* ctx)
{
    if (ctx == nullptr)
        return false;
    // Each step runs only while ok is still true, so the first failed registration skips all the
    // later ones and the function returns false. Members registered before it are not taken back
    // here.
    bool ok = true;

    // Properties.
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "uid", [](ZntPlugin& m) { return m.getUID(); },
                   [](ZntPlugin& m, const std::string& uid) { m.setUid(uid); });
    // The level is read out as a double, the number type of scripts. Writing goes through
    // changeProcessingLevel.
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "processingLevel", [](ZntPlugin& m) { return static_cast<double>(m.getProcessingLevel()); },
                   [](ZntPlugin& m, std::uint8_t level) { m.changeProcessingLevel(level); });
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "instanceName", [](ZntPlugin& m) { return m.getInstanceName(); },
                   [](ZntPlugin& m, const std::string& name) { m.setInstanceName(name); });
    // This property and pluginKey have no setter, since both come from the descriptor that all
    // modules of the type share.
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "pluginName", [](ZntPlugin& m) { return m.getPluginInfo().name; }, nullptr);
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "pluginKey", [](ZntPlugin& m) { return m.getPluginInfo().id; }, nullptr);
    // The Bypass parameter runs opposite to this property: setting bypassed to true writes 0.0,
    // and false writes 1.0.
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "bypassed", [](ZntPlugin& m) { return m.isBypassed(); },
                   [](ZntPlugin& m, bool bypass) { m.setParameter(ZntPlugin::Bypass, bypass ? 0.0f : 1.0f); });
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "presetParameters", [](ZntPlugin& m) { return m.getCurrentPresetParameters(); },
                   [](ZntPlugin& m, std::int32_t index) { m.setPresetParameters(index); });
    // A module without a settings object shows empty settings and ignores new ones.
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "settings",
                   [](ZntPlugin& m) {
                       return m.getSettings() != nullptr ? m.getSettings()->getStateString(false) : std::string();
                   },
                   [](ZntPlugin& m, const std::string& text) {
                       // The last argument has the text judged as settings alone, not as a whole
                       // program state. A refusal returns before anything changes, so the old
                       // settings stay and the voices are told nothing.
                       if (m.getSettings() == nullptr || !PanelPresets::admitsStateText(m, text, true))
                           return;
                       m.getSettings()->setState(text);
                       // The voices are told after setState, so that what they read on the
                       // notification is the new settings.
                       m.notifyVoicesSettingsChanged();
                   });
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "presetName", [](ZntPlugin& m) { return m.getProgramName(); },
                   [](ZntPlugin& m, const std::string& name) { m.setProgramName(name); });
    ok = ok && registerProperty<ZntPlugin>(
                   ctx, "stash", [](ZntPlugin& m) { return m.getStash(); },
                   [](ZntPlugin& m, const std::string& text) { m.setStash(text); });

    // Methods.
    ok = ok && registerMethod<ZntPlugin>(ctx, "forget", [ctx](ZntPlugin& m) { invalidate(ctx, &m); });
    // A script may pass any number, so the value goes through the module's validParameterValue
    // before it is set.
    ok = ok && registerMethod<ZntPlugin>(ctx, "setParameter", [](ZntPlugin& m, std::int32_t index, float value) {
             m.setParameter(index, m.validParameterValue(index, value));
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getParameter",
                                         [](ZntPlugin& m, std::int32_t index) { return m.getParameter(index); });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getParameterName",
                                         [](ZntPlugin& m, std::int32_t index) { return m.getParameterName(index); });
    // The text is for the value passed in, which need not be the one the parameter has now.
    ok = ok && registerMethod<ZntPlugin>(ctx, "getParameterDisplay", [](ZntPlugin& m, std::int32_t index, float value) {
             return m.getParameterDisplay(index, value);
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getModulatedParameter", [](ZntPlugin& m, std::int32_t index) {
             return m.getModulatedParameter(index);
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getNumPresetParameters",
                                         [](ZntPlugin& m) { return m.getNumPresetParameters(); });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getPresetParametersName", [](ZntPlugin& m, std::int32_t index) {
             return m.getPresetParametersName(index);
         });
    // Hands out the layer's own module rather than its LayerContext, because this script class
    // covers ZntPlugin objects; null for a module outside a layer.
    ok = ok && registerMethod<ZntPlugin>(ctx, "getLayer", [](ZntPlugin& m) -> ZntPlugin* {
             return m.getLayer() != nullptr ? &m.getLayer()->getLayerModule() : nullptr;
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getOwnerInstrument", [](ZntPlugin& m) { return m.getInstrument(); });
    // A null expansion gives a null file system, and so an empty list.
    ok = ok && registerMethod<ZntPlugin>(ctx, "getPanelPresets",
                                         [](ZntPlugin& m, ZntExpansion* expansion, const std::string& folder) {
                                             return PanelPresets::list(m, folder, fileSystemOf(expansion));
                                         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "setPanelPreset",
                                         [ctx](ZntPlugin& m, ZntExpansion* expansion, const std::string& name) {
                                             // The notifier's script functions run inside this
                                             // call, before setPanelPreset returns to the script.
                                             // The result of load is not passed on.
                                             PanelPresets::load(m, name, fileSystemOf(expansion), notifierFor(ctx));
                                         });
    // Names are relative to the folder given here, while setUserPanelPreset looks in the module's
    // own panel-preset folder. "A" listed under "Wide" therefore loads that same file only while
    // the module's folder is "Wide".
    ok = ok && registerMethod<ZntPlugin>(ctx, "getUserPanelPresets", [](ZntPlugin& m, const std::string& folder) {
             return PanelPresets::list(m, folder, userFileSystemOf(m));
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "setUserPanelPreset", [ctx](ZntPlugin& m, const std::string& name) {
             PanelPresets::load(m, name, userFileSystemOf(m), notifierFor(ctx));
         });
    // The file is named after the module's program name, so a script that wants another name sets
    // presetName first. An empty name, or one with a slash in it, saves nothing, and the script is
    // not told.
    ok = ok && registerMethod<ZntPlugin>(ctx, "saveUserPanelPreset", [](ZntPlugin& m, const std::string& folder) {
             PanelPresets::saveUser(m, folder, userFileSystemOf(m));
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getPanelPresetName", [](ZntPlugin& m) { return m.getProgramName(); });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getProgramState", [](ZntPlugin& m) {
             // The value starts as an empty object, not as picojson's default null, so that
             // writeState has an object to fill.
             picojson::value state{picojson::object{}};
             m.writeState(state, false);
             return Tamber::JsonValueSerializer::toString(state);
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "setProgramState", [](ZntPlugin& m, const std::string& text) {
             // Here the text is judged as a whole program state; when it is refused the module
             // keeps its present one.
             if (PanelPresets::admitsStateText(m, text, false))
                 m.setStateFromString(text);
         });
    ok = ok && registerMethod<ZntPlugin>(ctx, "getChildModules",
                                         [](ZntPlugin& m, const std::string& name) { return childModules(m, name); });
    return ok;
}

} // namespace Znt::ModuleScriptApi
