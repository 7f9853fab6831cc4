#include "shell/script/PluginScriptApi.h"

#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "shell/engine/EngineVst.h"
#include "framework/config/Configuration.h"
#include "platform/script/Script.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt::PluginScriptApi {

namespace {

using namespace Platform::Script;

// MIDI data bytes keep their low seven bits.
constexpr std::uint8_t dataBits = 0x7F;

template <class Kind>
Kind* moduleOf(EngineVst& engine, const std::string& name)
{
    return dynamic_cast<Kind*>(engine.getModule(name));
}

template <class Kind>
bool registerFinder(duk_context* ctx, const char* name)
{
    return registerMethod<EngineVst>(
        ctx, name, [](EngineVst& engine, const std::string& uid) { return moduleOf<Kind>(engine, uid); });
}

// The instrument's answer, or fallback while there is none (the project's scripts
// run before the instrument exists).
template <class Read, class Value>
Value fromInstrument(EngineVst& engine, Read read, Value fallback)
{
    ZntInstrument* instrument = engine.getInstrument();
    return instrument != nullptr ? read(*instrument) : fallback;
}

std::string configurationText(EngineVst& engine, const std::string& key, const std::string& fallback)
{
    const Tamber::Configuration* configuration = engine.getConfiguration();
    return configuration != nullptr ? configuration->getString(key, fallback) : fallback;
}

bool registerParameterMembers(duk_context* ctx)
{
    bool ok = registerMethod<EngineVst>(ctx, "getParameterName", [](EngineVst& engine, std::int32_t index) {
        return engine.getParameterNameOf(index);
    });
    ok = ok &&
         registerMethod<EngineVst>(ctx, "getParameterDisplay", [](EngineVst& engine, std::int32_t index, float value) {
             return engine.getDisplayText(index, value);
         });
    ok = ok && registerMethod<EngineVst>(ctx, "getParameterNumSteps", [](EngineVst& engine, std::int32_t index) {
             return engine.getParameterNumSteps(index);
         });
    // The engine's virtual operations, so a product class's overrides answer.
    ok = ok && registerMethod<EngineVst>(ctx, "setParameter", [](EngineVst& engine, std::int32_t index, float value) {
             engine.setParameter(index, value);
         });
    ok = ok && registerMethod<EngineVst>(
                   ctx, "enableParameterAutomation",
                   [](EngineVst& engine, std::int32_t index, bool on) { engine.enableParameterAutomation(index, on); });
    ok = ok && registerMethod<EngineVst>(
                   ctx, "isParameterAutomationEnabled",
                   [](EngineVst& engine, std::int32_t index) { return engine.isParameterAutomationEnabled(index); });
    ok = ok && registerMethod<EngineVst>(ctx, "setParameterAutomated",
                                         [](EngineVst& engine, std::int32_t index, float value) {
                                             engine.setParameterAutomated(index, value);
                                         });
    ok = ok && registerMethod<EngineVst>(ctx, "getParameter", [](EngineVst& engine, std::int32_t index) {
             return engine.getParameter(index);
         });
    return ok;
}

bool registerPresetMembers(duk_context* ctx)
{
    bool ok = registerMethod<EngineVst>(ctx, "loadUserPreset", [](EngineVst& engine, const std::string& name) {
        PluginEvents* hub = engine.getPluginEvents();
        ZntProject* project = engine.getProject();
        if (hub != nullptr && hub->loadPresetFrom.enabled)
            hub->loadPresetFrom.fire(project != nullptr ? project->getUserExpansion() : nullptr, name);
    });
    ok = ok && registerMethod<EngineVst>(ctx, "loadQuickSlotPreset", [](EngineVst& engine, const std::string& slot) {
             if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->quickSlotLoad.enabled)
                 hub->quickSlotLoad.fire(slot);
         });
    ok = ok && registerMethod<EngineVst>(ctx, "saveQuickSlotPreset", [](EngineVst& engine, const std::string& slot) {
             if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->quickSlotSave.enabled)
                 hub->quickSlotSave.fire(slot);
         });
    ok = ok && registerMethod<EngineVst>(ctx, "getQuickSlotPresetName", [](EngineVst& engine, const std::string& slot) {
             return configurationText(engine, slot, {});
         });
    ok = ok && registerMethod<EngineVst>(ctx, "getConfigurationProperty",
                                         [](EngineVst& engine, const std::string& key, const std::string& fallback) {
                                             return configurationText(engine, key, fallback);
                                         });
    ok = ok && registerMethod<EngineVst>(ctx, "setConfigurationProperty",
                                         [](EngineVst& engine, const std::string& key, const std::string& value) {
                                             if (Tamber::Configuration* configuration = engine.getConfiguration())
                                                 configuration->setString(key, value);
                                         });
    ok = ok && registerMethod<EngineVst>(ctx, "writeConfiguration", [](EngineVst& engine) {
             if (Tamber::Configuration* configuration = engine.getConfiguration())
                 configuration->save();
         });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "programName",
                   [](EngineVst& engine) {
                       return fromInstrument(
                           engine, [](ZntInstrument& in) { return in.getProgramName(); }, std::string());
                   },
                   [](EngineVst& engine, const std::string& name) {
                       if (ZntInstrument* instrument = engine.getInstrument())
                           instrument->setProgramName(name);
                   });
    ok = ok && registerMethod<EngineVst>(
                   ctx, "getPluginDescriptionProperty",
                   [](EngineVst& engine, const std::string& key, const std::string& fallback) {
                       const Tamber::PluginDescription* description = engine.getPluginDescription();
                       return description != nullptr ? description->getString(key, fallback) : std::string();
                   });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "installDirectory", [](EngineVst& engine) { return engine.getDataFolder(); }, nullptr);
    ok = ok && registerProperty<EngineVst>(
                   ctx, "version", [](EngineVst& engine) { return engine.getVersion(); }, nullptr);
    ok = ok && registerMethod<EngineVst>(ctx, "getVersion", [](EngineVst& engine) { return engine.getVersion(); });
    return ok;
}

bool registerInstrumentMembers(duk_context* ctx)
{
    bool ok = registerFinder<ZntPlugin>(ctx, "getModule");
    ok = ok && registerMethod<EngineVst>(ctx, "findModules", [](EngineVst& engine, const std::string& pattern) {
             return engine.findModules(pattern);
         });
    ok = ok && registerFinder<ZntModulator>(ctx, "getModulator") && registerFinder<ZntOsc>(ctx, "getOscillator") &&
         registerFinder<ZntEffect>(ctx, "getEffect") && registerFinder<ZntMidiPlayer>(ctx, "getMidiPlayer") &&
         registerFinder<ZntLayer>(ctx, "getLayer");
    ok = ok && registerMethod<EngineVst>(ctx, "removeModule", [](EngineVst& engine, const std::string& uid) {
             if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->removeModuleRequested.enabled)
                 hub->removeModuleRequested.fire(uid);
         });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "isQuorvel", [](EngineVst&) { return false; }, nullptr);
    ok = ok && registerMethod<EngineVst>(
                   ctx, "randomizePreset", [](EngineVst& engine, const std::string& group, float amount) {
                       if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->randomize.enabled)
                           hub->randomize.fire(group, amount);
                   });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "project", [](EngineVst& engine) { return engine.getProject(); }, nullptr);
    ok = ok && registerProperty<EngineVst>(
                   ctx, "instrument", [](EngineVst& engine) { return engine.getInstrument(); }, nullptr);
    ok = ok && registerProperty<EngineVst>(
                   ctx, "tags",
                   [](EngineVst& engine) {
                       return fromInstrument(
                           engine, [](ZntInstrument& in) { return in.getTags(); }, std::vector<std::string>());
                   },
                   [](EngineVst& engine, const std::vector<std::string>& tags) {
                       if (ZntInstrument* instrument = engine.getInstrument())
                           instrument->setTags(tags);
                   });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "stash",
                   [](EngineVst& engine) {
                       return fromInstrument(
                           engine, [](ZntInstrument& in) { return in.getInstrumentStash(); }, std::string());
                   },
                   [](EngineVst& engine, const std::string& text) {
                       if (ZntInstrument* instrument = engine.getInstrument())
                           instrument->setInstrumentStash(text);
                   });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "bendRangeDown",
                   [](EngineVst& engine) {
                       return fromInstrument(
                           engine, [](ZntInstrument& in) { return in.getBendDown(); }, std::int32_t{0});
                   },
                   [](EngineVst& engine, std::int32_t semitones) {
                       if (ZntInstrument* instrument = engine.getInstrument())
                           instrument->setBendDown(semitones);
                   });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "bendRangeUp",
                   [](EngineVst& engine) {
                       return fromInstrument(
                           engine, [](ZntInstrument& in) { return in.getBendUp(); }, std::int32_t{0});
                   },
                   [](EngineVst& engine, std::int32_t semitones) {
                       if (ZntInstrument* instrument = engine.getInstrument())
                           instrument->setBendUp(semitones);
                   });
    // The oversampling exponent: factor 2 to that power, 0 to 4.
    ok = ok &&
         registerProperty<EngineVst>(
             ctx, "oversampling", [](EngineVst& engine) { return static_cast<std::int32_t>(engine.getOversampling()); },
             [](EngineVst& engine, std::int32_t level) { engine.setOversampling(std::clamp(level, 0, 4)); });
    return ok;
}

bool registerContentMembers(duk_context* ctx)
{
    bool ok = registerProperty<EngineVst>(
        ctx, "numExpansions",
        [](EngineVst& engine) { return engine.getProject() != nullptr ? engine.getProject()->getNumExpansions() : 0; },
        nullptr);
    ok = ok && registerMethod<EngineVst>(ctx, "getExpansion", [](EngineVst& engine, std::int32_t index) {
             return engine.getProject() != nullptr ? engine.getProject()->getExpansion(index) : nullptr;
         });
    ok = ok && registerMethod<EngineVst>(ctx, "getExpansionById", [](EngineVst& engine, const std::string& id) {
             return engine.getProject() != nullptr ? engine.getProject()->getExpansionById(id) : nullptr;
         });
    ok = ok && registerProperty<EngineVst>(
                   ctx, "numUserInstruments",
                   [](EngineVst& engine) {
                       return engine.getProject() != nullptr ? engine.getProject()->getNumUserInstruments() : 0;
                   },
                   nullptr);
    ok = ok && registerMethod<EngineVst>(ctx, "reloadUserInstruments", [](EngineVst& engine) {
             if (ZntProject* project = engine.getProject())
                 project->reloadUserInstruments();
         });
    ok = ok && registerMethod<EngineVst>(ctx, "getUserInstrument", [](EngineVst& engine, std::int32_t index) {
             return engine.getProject() != nullptr ? engine.getProject()->getUserInstrument(index) : std::string();
         });
    ok = ok && registerMethod<EngineVst>(ctx, "saveUserPreset", [](EngineVst& engine, const std::string& name) {
             ZntInstrument* instrument = engine.getInstrument();
             if (instrument == nullptr)
                 return;
             if (!name.empty())
                 instrument->setProgramName(name);
             instrument->saveUserPreset();
         });
    ok = ok && registerMethod<EngineVst>(ctx, "createFilesystem", [](EngineVst& engine, const std::string& path) {
             return engine.createFilesystem(path);
         });
    ok = ok && registerMethod<EngineVst>(ctx, "destroyFilesystem",
                                         [](EngineVst& engine, FileSystem* files) { engine.destroyFilesystem(files); });
    ok = ok &&
         registerMethod<EngineVst>(
             ctx, "sendMidiCC",
             [](EngineVst& engine, std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
                 if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->sendControlChange.enabled)
                     hub->sendControlChange.fire(controller & dataBits, value & dataBits, channel & dataBits, true);
             });
    ok = ok &&
         registerMethod<EngineVst>(
             ctx, "sendNoteOn", [](EngineVst& engine, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
                 if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->sendNoteOn.enabled)
                     hub->sendNoteOn.fire(note & dataBits, velocity & dataBits, channel & dataBits, true);
             });
    ok = ok && registerMethod<EngineVst>(ctx, "runOnAllInstances",
                                         [](EngineVst& engine, const std::string& code, std::int32_t mode) {
                                             return engine.runOnAllInstances(code, mode);
                                         });
    return ok;
}

} // namespace

bool registerFileSystemClass(duk_context* ctx)
{
    if (ctx == nullptr)
        return false;
    return registerMethod<FileSystem>(
               ctx, "enumerate",
               [](FileSystem& files, const std::string& pattern) { return files.scriptEnumerate(pattern); }) &&
           registerMethod<FileSystem>(
               ctx, "load", [](FileSystem& files, const std::string& path) { return files.readFile(path); }) &&
           registerMethod<FileSystem>(ctx, "copyFrom",
                                      [](FileSystem& files, FileSystem* source, const std::string& from,
                                         const std::string& to, std::int32_t flags) {
                                          return source != nullptr && files.scriptCopyFrom(*source, from, to, flags);
                                      }) &&
           registerMethod<FileSystem>(ctx, "save",
                                      [](FileSystem& files, const std::string& path, const std::string& data) {
                                          files.writeFile(path, data);
                                      });
}

bool registerPluginMembers(duk_context* ctx)
{
    if (ctx == nullptr)
        return false;
    return registerParameterMembers(ctx) && registerPresetMembers(ctx) && registerInstrumentMembers(ctx) &&
           registerContentMembers(ctx) &&
           registerMethod<EngineVst>(ctx, "getRemoteFile",
                                     [](EngineVst&, const std::string&) { return std::string(); }) &&
           registerProperty<EngineVst>(
               ctx, "updateServer",
               [](EngineVst& engine) {
                   return engine.getProject() != nullptr ? engine.getProject()->getUpdateServer() : std::string();
               },
               nullptr) &&
           registerProperty<EngineVst>(
               ctx, "wantParametersNotifications",
               [](EngineVst& engine) { return engine.wantsParametersNotifications(); },
               [](EngineVst& engine, bool wanted) { engine.setWantParametersNotifications(wanted); });
}

} // namespace Znt::PluginScriptApi
