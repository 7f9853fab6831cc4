// The instrument's state document (full, parameter and reference forms) and the
// loaders that turn a document, a preset file or a quick slot back into a playing
// instrument. UI thread, except getState, which a host may call from any thread.

#include "engine/instrument/ZntInstrument.h"

#include "dspblocks/smoothing/OnePoleGlide.h"
#include "engine/face/vst/VstPlugin.h"
#include "engine/instrument/SanitizeFileName.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/config/Configuration.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "framework/plugin/FlagScope.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "platform/Alert.h"
#include "platform/UiThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

using Tamber::FlagScope;
using Tamber::Json::member;

constexpr const char* instrumentPath = "@ZntInstrument";
constexpr const char* presetReferenceKey = "internalPresetPath";

bool namesInstrumentPath(const picojson::value& state)
{
    return Tamber::hasJsonString(state, "path") && member(state, "path")->get<std::string>() == instrumentPath;
}

std::int32_t integerMember(const picojson::value& state, const char* key, std::int32_t fallback)
{
    return Tamber::jsonContainsInteger(state, key) ? static_cast<std::int32_t>(member(state, key)->get<std::int64_t>())
                                                   : fallback;
}

// The kinds of the members a full document's loader reads.
enum class MemberKind
{
    string,
    integer,
    array,
    object,
    strings, // an array of strings
    effects, // the effects rack: an array, or an object whose "a" is one
};

struct DocumentMember
{
    const char* key;
    MemberKind kind;
};

// Every member the loader (and the base state under it) reads; a member of another
// kind would be left out without a word. "patchFormatVersion" above the description's
// is a newer format, which loads as it is.
constexpr DocumentMember documentMembers[] = {
    {"programName", MemberKind::string},
    {"instanceName", MemberKind::string},
    {"parameters", MemberKind::array},
    {"patchFormatVersion", MemberKind::integer},
    {"templateVersion", MemberKind::string},
    {"sourceProject", MemberKind::string},
    {"stash", MemberKind::string},
    {"mods", MemberKind::array},
    {"midiPlayers", MemberKind::array},
    {"utilities", MemberKind::array},
    {"fxs", MemberKind::effects},
    {"fxBuses", MemberKind::array},
    {"layers", MemberKind::array},
    {"pitchBendRange", MemberKind::integer},
    {"pitchBendRangeUp", MemberKind::integer},
    {"pitchBendRangeDown", MemberKind::integer},
    {"pitchBendSmoothSteps", MemberKind::integer},
    {"tuningScale", MemberKind::object},
    {"tags", MemberKind::strings},
    {"comments", MemberKind::string},
    // Read by the engine shell, not by the loader: the host values the state was saved with.
    {"hostValueBits", MemberKind::array},
};

bool isOfKind(const picojson::value& value, MemberKind kind)
{
    switch (kind)
    {
    case MemberKind::string: return value.is<std::string>();
    case MemberKind::integer: return value.is<std::int64_t>();
    case MemberKind::array: return value.is<picojson::array>();
    case MemberKind::object: return value.is<picojson::object>();
    case MemberKind::strings:
        return value.is<picojson::array>() &&
               std::all_of(value.get<picojson::array>().begin(), value.get<picojson::array>().end(),
                           [](const picojson::value& element) { return element.is<std::string>(); });
    case MemberKind::effects: return value.is<picojson::array>() || Tamber::jsonContainsArray(value, "a");
    }
    return false;
}

const char* expectedKind(MemberKind kind)
{
    switch (kind)
    {
    case MemberKind::string: return "a string expected";
    case MemberKind::integer: return "a whole number expected";
    case MemberKind::array: return "an array expected";
    case MemberKind::object: return "an object expected";
    case MemberKind::strings: return "an array of strings expected";
    case MemberKind::effects: return "an array, or an object holding one as \"a\", expected";
    }
    return "";
}

// The entry of the module uid (path id) inside modules, at any depth; null when none.
picojson::value* entryOf(picojson::value& modules, const std::string& id, const std::string& uid)
{
    if (modules.is<picojson::array>())
    {
        for (picojson::value& element : modules.get<picojson::array>())
            if (picojson::value* found = entryOf(element, id, uid))
                return found;
        return nullptr;
    }
    if (!modules.is<picojson::object>())
        return nullptr;
    if (Tamber::Json::stringOr(modules, "uid") == uid && Tamber::Json::stringOr(modules, "path") == id)
        return &modules;
    for (auto& [key, member] : modules.get<picojson::object>())
        if (picojson::value* found = entryOf(member, id, uid))
            return found;
    return nullptr;
}

// The entry of module inside modules; one of its own, appended, when none is written there.
picojson::value& entryFor(picojson::value& modules, ZntPlugin& module)
{
    const std::string id = module.getPluginInfo().id;
    if (picojson::value* found = entryOf(modules, id, module.getUID()))
        return *found;
    picojson::object entry{
        {"path", picojson::value(id)},
        {"uid", picojson::value(module.getUID())},
        {"processingLevel", picojson::value(static_cast<std::int64_t>(module.getProcessingLevel()))}};
    picojson::value& unlisted = modules.get<picojson::object>()["unlisted"];
    if (!unlisted.is<picojson::array>())
        unlisted = picojson::value(picojson::array{});
    unlisted.get<picojson::array>().push_back(picojson::value(std::move(entry)));
    return unlisted.get<picojson::array>().back();
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

// Writing ---------------------------------------------------------------------------------------------------

void ZntInstrument::runPendingUiWork(bool uiCalls, bool queuedEvents)
{
    // Another thread (a host saving its project) must not run the UI thread's work,
    // scripts included: it only reads the racks, under their reader counts.
    if (!Platform::UiThread::isCurrent() || events == nullptr)
        return;
    if (uiCalls)
        events->runUiThreadCalls();
    if (queuedEvents)
        if (Tamber::GlobalEventsQueue* queue = events->getGlobalEventsQueue())
        {
            queue->stop();
            queue->drain();
            queue->start();
        }
}

void ZntInstrument::getState(picojson::value& out)
{
    const bool onUiThread = Platform::UiThread::isCurrent();
    runPendingUiWork(true, true);
    struct Transfer
    {
        Tamber::LocalEvents* hub;
        ~Transfer()
        {
            if (hub != nullptr)
                hub->stateTransfer.fire(false);
        }
    } transfer{onUiThread ? events : nullptr};
    if (transfer.hub != nullptr)
        transfer.hub->stateTransfer.fire(true);
    writeSettings(out, project != nullptr && project->getSavePresetsAsParameters());
}

void ZntInstrument::writeSettings(picojson::value& out, bool asParameters)
{
    if (!stateApplied)
        return;
    Tamber::InternalPlugin::getState(out);
    picojson::object& object = out.get<picojson::object>();
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    object["pluginVersion"] =
        picojson::value(static_cast<std::int64_t>(description != nullptr ? description->getVendorVersion() : 1));
    object["patchFormatVersion"] =
        picojson::value(static_cast<std::int64_t>(description != nullptr ? description->getPatchFormatVersion() : 1));
    object["templateVersion"] = picojson::value(templateVersion);
    object["sourceProject"] =
        picojson::value(description != nullptr ? description->getString("vstid", {}) : std::string());

    if (asParameters)
    {
        ZntProject* loaded = getZntProject();
        picojson::array values;
        values.reserve(16);
        if (loaded != nullptr)
        {
            ZntProject::ParametersDefinition& definitions = loaded->getParametersDefinition();
            for (std::int32_t i = 0, n = definitions.getNumParameters(); i < n; ++i)
            {
                const float value =
                    engine != nullptr ? engine->getEngineParameter(i) : definitions.getDefaultValue(&resolver, i);
                values.push_back(Tamber::jsonNumber(static_cast<double>(value)));
            }
        }
        object["params"] = picojson::value(std::move(values));

        const picojson::value panels =
            description != nullptr ? description->getValue("saveSettingsForPanels") : picojson::value();
        if (panels.is<picojson::array>())
        {
            picojson::array extra;
            extra.reserve(panels.get<picojson::array>().size());
            for (const picojson::value& name : panels.get<picojson::array>())
            {
                if (!name.is<std::string>())
                    continue;
                auto* module =
                    dynamic_cast<ZntPlugin*>(PluginsRegistryHolder::registry.get(name.get<std::string>(), nullptr));
                if (module == nullptr || module->getSettings() == nullptr)
                    continue;
                picojson::object entry;
                entry["uid"] = picojson::value(module->getUID());
                picojson::value settings{picojson::object{}};
                module->getSettings()->getState(settings);
                entry["settings"] = std::move(settings);
                extra.push_back(picojson::value(std::move(entry)));
            }
            object["extraSettings"] = picojson::value(std::move(extra));
        }
        return;
    }

    object["pitchBendRangeUp"] = picojson::value(static_cast<std::int64_t>(bendUp));
    object["pitchBendRangeDown"] = picojson::value(static_cast<std::int64_t>(bendDown));
    object["pitchBendSmoothSteps"] = picojson::value(static_cast<std::int64_t>(bendSteps));
    object["stash"] = picojson::value(stash);
    layers.getState(object["layers"]);
    effects.getState(object["fxs"]);
    modulators.getState(object["mods"]);
    midiPlayers.getState(object["midiPlayers"]);
    utilities.getState(object["utilities"]);
    picojson::array tagValues;
    tagValues.reserve(tags.size());
    for (const std::string& tag : tags)
        tagValues.push_back(picojson::value(tag));
    object["tags"] = picojson::value(std::move(tagValues));
    if (!comments.empty())
        object["comments"] = picojson::value(comments);
    tuningScale.getState(object["tuningScale"]);
}

// Applying --------------------------------------------------------------------------------------------------

bool ZntInstrument::runsStateScripts() const noexcept
{
    return !settingState || stateFromProduct;
}

bool ZntInstrument::setStateWithCallback(const std::string& text, const std::function<void(picojson::value&)>& callback)
{
    // A text that does not parse never reaches setState: it leaves nothing out either.
    leftOut.clear();
    return Tamber::InternalPlugin::setStateWithCallback(text, callback);
}

bool ZntInstrument::setState(picojson::value& in)
{
    const FlagScope applying(settingState, true);
    leftOut.clear();
    stateLoadCounter.fetch_add(1);
    runPendingUiWork(false, true);

    if (const picojson::value* reference = member(in, presetReferenceKey))
        return reference->is<std::string>() && loadPresetByPath(reference->get<std::string>());
    internalPresetPath.clear();

    if (!namesInstrumentPath(in))
        return false;

    if (Tamber::jsonContainsArray(in, "params"))
    {
        // Refused before anything changes, as a full document is.
        if (!acceptsParameterDocument(in))
            return false;
        {
            const ScopedProcessingSuspension suspended(this);
            struct Announce
            {
                PluginEvents* hub;
                ~Announce()
                {
                    if (hub != nullptr)
                        hub->presetChanged.fire();
                }
            } announce{pluginEvents};
            if (pluginEvents != nullptr)
                pluginEvents->presetChanged.fire();
            loadParameterPreset(in);
        }
        retryHostSampleRate();
        return true;
    }

    // A document refused is refused before anything is cleared: the sound that plays
    // stays as it is.
    if (!acceptsFullDocument(in))
        return false;

    if (ZntProject* loaded = getZntProject())
        loaded->getParametersDefinition().clearCaches();
    struct Closing
    {
        ZntInstrument& instrument;
        ~Closing()
        {
            instrument.notifyChangedAsync(false);
            if (PluginEvents* hub = instrument.pluginEvents)
            {
                hub->presetChanged.fire();
                hub->stateTransfer.fire(false);
            }
        }
    } closing{*this};
    if (pluginEvents != nullptr)
    {
        pluginEvents->stateTransfer.fire(true);
        pluginEvents->presetChanged.fire();
    }
    runPendingUiWork(true, false);
    clear(true);

    bool loaded = false;
    {
        const ScopedProcessingSuspension suspended(this);
        stopAllVoices(false);
        heldKeyCount = 0;
        pressCount = 0;
        loaded = loadPreset(in, pluginEvents);
    }
    if (loaded)
        reportWhatItCouldNotTake(in);
    // Said once the audio runs again: a modal alert must not hold the sound off.
    announceLeftOut();
    // Measured at the rate the host asks for: a rate refused for the state before may fit now.
    if (loaded)
        retryHostSampleRate();
    return loaded;
}

void ZntInstrument::retryHostSampleRate()
{
    if (Tamber::VstPlugin* face = getVstPlugin())
        face->retryRefusedPrepare();
}

bool ZntInstrument::isOwnDocument(const picojson::value& state)
{
    return state.is<picojson::object>() &&
           (namesInstrumentPath(state) || Tamber::hasJsonString(state, presetReferenceKey));
}

bool ZntInstrument::acceptsFullDocument(const picojson::value& state)
{
    if (!isTemplateVersionCompatible(Tamber::Json::stringOr(state, "templateVersion", "0")))
    {
        Tamber::alert("Error", "This preset is not compatible with this plugin version", 1, false);
        return false;
    }
    // The base state takes a document only with its uid; without one it would be
    // refused after the racks were rebuilt, with the old sound already gone.
    if (!Tamber::hasJsonString(state, "uid"))
        return false;
    // A few hundred bytes may list any number of modules, each taking megabytes: what
    // they would take is read from the document before anything of it is built.
    const StateFootprint footprint = measureFullDocument(state);
    if (footprint.getBytes() <= maxStateModuleBytes)
        return true;
    Tamber::alert("Error", tooLargeReason(footprint, {}) + " It was not loaded.", 1, false);
    return false;
}

StateFootprint ZntInstrument::measureFullDocument(const picojson::value& state)
{
    StateFootprint footprint(measuringRate(), voicePoolSize(), project);
    footprint.addInstrumentState(state);
    return footprint;
}

// The memory bound on what changes after a state was built --------------------------------------------------
//
// A change is counted on the modules as they stand, written as a document with the settings
// they hold (a setting already held where its module holds it), the change put in place
// of what it replaces, at the rate a document is measured at. What would pass the bound
// is refused whole before anything of it is applied, with the alert a document gets.

double ZntInstrument::measuringRate() const
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const int oversampling = description != nullptr ? std::clamp(description->getNumDecimators(), 0, 4) : 0;
    double host = highestMeasuredHostRate;
    if (const Tamber::VstPlugin* face = getVstPlugin())
        host = std::max(host, static_cast<double>(face->getHostSampleRate()));
    return host * static_cast<double>(1 << oversampling);
}

int ZntInstrument::voicePoolSize() const
{
    const std::int64_t polyphony = project != nullptr ? project->getMaxPolyphony() : 64;
    const std::int64_t scaling = project != nullptr ? project->getVoiceManagerPolyphonyScaling() : 4;
    return static_cast<int>(std::clamp<std::int64_t>(polyphony * scaling, 1, 1 << 20));
}

picojson::value ZntInstrument::heldModules()
{
    picojson::value modules{picojson::object{}};
    picojson::object& object = modules.get<picojson::object>();
    layers.getState(object["layers"]);
    effects.getState(object["fxs"]);
    modulators.getState(object["mods"]);
    midiPlayers.getState(object["midiPlayers"]);
    utilities.getState(object["utilities"]);
    return modules;
}

StateFootprint ZntInstrument::measureHeldModules(const picojson::value& modules, double rate) const
{
    // Without the project: the settings written are the ones the modules hold. A module
    // counts no less than its buffers hold now: they grow with its settings and never shrink.
    StateFootprint footprint(rate, voicePoolSize(), nullptr);
    footprint.countHeld([this](const picojson::value& entry) {
        auto* module = dynamic_cast<ZntPlugin*>(
            PluginsRegistryHolder::registry.get(Tamber::Json::stringOr(entry, "uid"), nullptr));
        return module != nullptr && module->getPath() == Tamber::Json::stringOr(entry, "path")
                   ? module->heldVoiceBytes()
                   : 0.0;
    });
    footprint.addInstrumentState(modules);
    return footprint;
}

std::string ZntInstrument::tooLargeReason(const StateFootprint& footprint, const std::string& condition)
{
    return fmt::format(
        "This preset is too large for this plugin version{}: its {:.0f} modules would take more than "
        "{:.0f} MiB of memory.",
        condition, footprint.getModules(), maxStateModuleBytes / (1024.0 * 1024.0));
}

bool ZntInstrument::acceptsParameterDocument(const picojson::value& state)
{
    const picojson::value* extra = member(state, "extraSettings");
    if (extra == nullptr || !extra->is<picojson::array>())
        return true;
    picojson::value modules = heldModules();
    bool changes = false;
    // The modules loadParameterPreset gives settings to, as it finds them.
    for (const picojson::value& entry : extra->get<picojson::array>())
    {
        auto* module = dynamic_cast<ZntPlugin*>(
            PluginsRegistryHolder::registry.get(Tamber::Json::stringOr(entry, "uid"), nullptr));
        const picojson::value* settings = member(entry, "settings");
        if (module == nullptr || module->getSettings() == nullptr || settings == nullptr)
            continue;
        // The settings are taken as a state's, the product's override over them.
        picojson::value& held = entryFor(modules, *module);
        held.get<picojson::object>()["pluginSettings"] = *settings;
        StateFootprint::settleSettings(held, project);
        changes = true;
    }
    if (!changes)
        return true;
    const StateFootprint footprint = measureHeldModules(modules, measuringRate());
    if (footprint.getBytes() <= maxStateModuleBytes)
        return true;
    Tamber::alert("Error", tooLargeReason(footprint, {}) + " It was not loaded.", 1, false);
    return false;
}

bool ZntInstrument::admitsModuleState(ZntPlugin& module, const picojson::value& state, bool settingsOnly)
{
    picojson::value modules = heldModules();
    picojson::value& entry = entryFor(modules, module);
    if (settingsOnly)
        entry.get<picojson::object>()["pluginSettings"] = state;
    else if (state.is<picojson::object>())
    {
        // A program state replaces what the module holds, children and settings (the
        // product's override over them, as the module reads them); the module keeps its
        // place, its uid and, unless the state gives one, its level.
        picojson::value replacement = state;
        picojson::object& members = replacement.get<picojson::object>();
        members["path"] = picojson::value(module.getPluginInfo().id);
        members["uid"] = picojson::value(module.getUID());
        members.erase("numClones");
        if (const picojson::value* level = member(entry, "processingLevel");
            level != nullptr && members.find("processingLevel") == members.end())
            members["processingLevel"] = *level;
        StateFootprint::settleSettings(replacement, project);
        entry = std::move(replacement);
    }
    const StateFootprint footprint = measureHeldModules(modules, measuringRate());
    if (footprint.getBytes() <= maxStateModuleBytes)
        return true;
    Tamber::alert("Error", tooLargeReason(footprint, {}) + " It was not loaded.", 1, false);
    return false;
}

std::string ZntInstrument::refusePrepare(double rate, double blockBytes, const std::string& condition)
{
    const StateFootprint footprint = measureHeldModules(heldModules(), rate);
    return footprint.getBytes() + blockBytes <= maxStateModuleBytes ? std::string()
                                                                    : tooLargeReason(footprint, condition);
}

void ZntInstrument::reportUnknownModule(const std::string& key)
{
    // A script's add call answers null, which is its report; only a state collects keys.
    if (!settingState || key.empty() || !unknownModulesNamed.insert(key).second)
        return;
    unknownModules.push_back(key);
}

void ZntInstrument::reportUnusableMember(const std::string& what)
{
    if (!settingState || what.empty() || !unusableMembersNamed.insert(what).second)
        return;
    unusableMembers.push_back(what);
}

void ZntInstrument::reportUnusableDocumentMembers(const picojson::value& state)
{
    for (const DocumentMember& wanted : documentMembers)
        if (const picojson::value* found = member(state, wanted.key);
            found != nullptr && !isOfKind(*found, wanted.kind))
            reportUnusableMember("\"" + std::string(wanted.key) + "\" (" + expectedKind(wanted.kind) + ")");
}

bool ZntInstrument::readsDocumentMember(const std::string& key)
{
    return std::any_of(std::begin(documentMembers), std::end(documentMembers),
                       [&key](const DocumentMember& read) { return key == read.key; });
}

void ZntInstrument::announceLeftOut()
{
    std::string message;
    if (!unknownModules.empty())
        message = "This preset uses modules that this plugin version does not have: " + joined(unknownModules) +
                  ". It was loaded without them.";
    if (!unusableMembers.empty())
        message += (message.empty() ? "" : " ") +
                   std::string("This preset has members that this plugin version could not take: ") +
                   joined(unusableMembers) + ". It was loaded without them.";
    unknownModules.clear();
    unusableMembers.clear();
    unknownModulesNamed.clear();
    unusableMembersNamed.clear();
    leftOut = message;
    if (!message.empty())
        Tamber::alert("Error", message, 1, false);
}

void ZntInstrument::onParseError(const std::string& message)
{
    // Any other text that does not parse is refused as before, without a word.
    if (message == Tamber::jsonTooLargeError())
        Tamber::alert("Error", "This preset is too large for this plugin version: " + message + ". It was not loaded.",
                      1, false);
    // A whole state with more after it (a stray brace, a second copy, bytes after its stream) was a document once:
    // its damage is said.
    else if (message.rfind(Tamber::jsonTextAfterValueError(), 0) == 0 ||
             message.rfind(Tamber::Zlib::bytesAfterStreamError(), 0) == 0)
        Tamber::alert("Error", "This preset is damaged: " + message + ". It was not loaded.", 1, false);
}

bool ZntInstrument::isTemplateVersionCompatible(const std::string& version)
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const picojson::value versions =
        description != nullptr ? description->getValue("compatibleTemplateVersions") : picojson::value();
    if (!versions.is<picojson::array>())
        return true;
    for (const picojson::value& entry : versions.get<picojson::array>())
        if (entry.is<std::string>() && entry.get<std::string>() == version)
            return true;
    return false;
}

void ZntInstrument::startOutputStageAtItsValues()
{
    // The output stage follows the parameter values from the first block on, as it
    // does once a state sets them: a saved state then sounds as the instrument did.
    for (int index : {LevelParameter, PanParameter, TransposeParameter, WetParameter})
        parameterChanged(index, getParameter(index));
    snapSmoothers();
}

void ZntInstrument::snapSmoothers() noexcept
{
    // The output smoothers settle in about 20 ms. They start on the gains the output
    // stage would aim at, not on the last ones it aimed at (0 before the first block):
    // a new instance or a loaded state must not fade its first transient in.
    const float coefficient = Tamber::Dsp::OnePoleGlide::coefficientOver(0.02f * getSampleRate());
    leftGain.target = levelGain * leftPanGain;
    rightGain.target = levelGain * rightPanGain;
    for (GainSmoother* smoother : {&leftGain, &rightGain})
    {
        smoother->coefficient = coefficient;
        smoother->snap();
    }
    if (!synth)
    {
        dryWet.coefficient = coefficient;
        dryWet.snap();
    }
}

bool ZntInstrument::loadPreset(const picojson::value& state, PluginEvents* hub)
{
    if (!acceptsFullDocument(state))
        return false;
    templateVersion = Tamber::Json::stringOr(state, "templateVersion", "0");
    unknownModules.clear();
    unusableMembers.clear();
    unknownModulesNamed.clear();
    unusableMembersNamed.clear();
    reportUnusableDocumentMembers(state);

    // The many changes below announce themselves once, after the load.
    struct Quiet
    {
        PluginEvents* hub;
        bool spare;
        bool updated;
        ~Quiet()
        {
            if (hub != nullptr)
            {
                hub->instrumentUpdated.enabled = updated;
                hub->spareEvent1.enabled = spare;
            }
        }
    } quiet{hub, hub != nullptr && hub->spareEvent1.enabled, hub != nullptr && hub->instrumentUpdated.enabled};
    if (hub != nullptr)
    {
        hub->spareEvent1.enabled = false;
        hub->instrumentUpdated.enabled = false;
    }

    auto setLoading = [this](bool on) {
        for (std::atomic<bool>* flag : {&layers.skipControlTick, &effects.skipControlTick, &modulators.skipControlTick,
                                        &midiPlayers.skipControlTick, &utilities.skipControlTick})
            flag->store(on);
    };
    setLoading(true);
    noLayerTicked = false;

    exchangeSoloLayer(nullptr);
    soloedCount.store(0, std::memory_order_release);
    modulationLinkCount = 0;
    layers.removeAllPlugins(true);
    effects.removeAllPlugins(true);
    modulators.removeAllPlugins(true);
    midiPlayers.removeAllPlugins(true);
    utilities.removeAllPlugins(true);
    PluginsRegistryHolder::registry.clear();
    changeUID("Instrument");

    stash = Tamber::Json::stringOr(state, "stash");
    currentPresetSourceProject = Tamber::Json::stringOr(state, "sourceProject");

    auto bindAll = [this](auto& rack) { rack.forEach([this](ZntPlugin* module) { module->setInstrument(this); }); };
    if (Tamber::jsonContainsArray(state, "mods"))
    {
        modulators.setStateFromCopy(*member(state, "mods"));
        bindAll(modulators);
    }
    if (Tamber::jsonContainsArray(state, "midiPlayers"))
    {
        midiPlayers.setStateFromCopy(*member(state, "midiPlayers"));
        bindAll(midiPlayers);
    }
    if (Tamber::jsonContainsArray(state, "utilities"))
    {
        utilities.setStateFromCopy(*member(state, "utilities"));
        bindAll(utilities);
    }
    if (const picojson::value* effectStates = member(state, "fxs"))
    {
        effects.setStateFromCopy(*effectStates);
        bindAll(effects);
    }
    if (Tamber::jsonContainsArray(state, "fxBuses"))
    {
        // Older presets kept their buses apart; the bus family turns them into modules.
        if (const auto reader = PluginFactory::getInstance()->findOlderStateReader("fxBuses"))
            reader(effects, this, *member(state, "fxBuses"));
    }
    if (Tamber::jsonContainsArray(state, "layers"))
        layers.setStateFromCopy(*member(state, "layers"));

    picojson::value own = state;
    const bool accepted = Tamber::InternalPlugin::setState(own);

    // Links are taken on the audio thread; the pool grows here, outside processing.
    const std::int64_t maxPolyphony = project != nullptr ? project->getMaxPolyphony() : 64;
    const auto needed = static_cast<std::size_t>(std::max<std::int64_t>(maxPolyphony + 4, 0)) *
                        static_cast<std::size_t>(modulationLinkCount);
    const std::size_t held =
        linkPool.numFree() + static_cast<std::size_t>(std::max<std::int64_t>(linkPool.numInUse(), 0));
    if (needed > held)
        linkPool.grow(needed - held);
    modulationLinkCount = 0;

    cacheAllPresetParameters();

    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    Tamber::Configuration* configuration = getConfiguration();
    if (!bendLocked)
    {
        const bool oneRange = Tamber::jsonContainsInteger(state, "pitchBendRange");
        const std::int32_t range = integerMember(state, "pitchBendRange", 0);
        bendUp = integerMember(state, "pitchBendRangeUp",
                               oneRange                 ? range
                               : description != nullptr ? description->getPitchBendRangeUp()
                                                        : 12);
        bendDown = integerMember(state, "pitchBendRangeDown",
                                 oneRange                 ? range
                                 : description != nullptr ? description->getPitchBendRangeDown()
                                                          : 12);
        bendSteps = integerMember(state, "pitchBendSmoothSteps", 64);
        bendStepReciprocal = bendSteps != 0 ? 1.0f / static_cast<float>(bendSteps) : 0.0f;
        if (configuration != nullptr)
        {
            configuration->setInt("bendUp", bendUp);
            configuration->setInt("bendDown", bendDown);
            configuration->setInt("bendSteps", bendSteps);
        }
    }
    if (!tuningLocked)
    {
        if (Tamber::hasJsonObject(state, "tuningScale"))
        {
            picojson::value scale = *member(state, "tuningScale");
            tuningScale.setState(scale);
        }
        else
        {
            tuningScale.setEqualTemperament();
        }
    }

    const std::int32_t current = description != nullptr ? description->getPatchFormatVersion() : 1;
    const std::int32_t stored = integerMember(state, "patchFormatVersion", 1);
    if (hub != nullptr && stored < current && hub->presetUpgradeStep.enabled)
        for (std::int32_t step = stored + 1; step <= current; ++step)
            if (hub->presetUpgradeStep.enabled)
                hub->presetUpgradeStep.fire(step);

    tags.clear();
    if (Tamber::jsonContainsArray(state, "tags"))
        for (const picojson::value& tag : member(state, "tags")->get<picojson::array>())
            if (tag.is<std::string>())
                tags.push_back(tag.get<std::string>());
    comments = Tamber::Json::stringOr(state, "comments");

    setLoading(false);
    if (!tuningLocked && hub != nullptr && hub->tuningChanged.enabled)
        hub->tuningChanged.fire(this);
    startOutputStageAtItsValues();
    stateApplied = true;
    tickDue.store(true, std::memory_order_release);
    if (ZntProject* loaded = getZntProject())
        loaded->getParametersDefinition().bindToInstrument(&resolver);
    return accepted;
}

void ZntInstrument::loadParameterPreset(const picojson::value& state)
{
    runPendingUiWork(true, false);
    heldKeyCount = 0;
    pressCount = 0;
    // The settings land on the template's modules: counted again on those.
    bool settingsFit = true;
    if (project != nullptr && project->getReloadInitialTemplateWhenReceivingPreset())
    {
        loadInitialTemplate();
        settingsFit = acceptsParameterDocument(state);
    }

    ZntProject* loaded = getZntProject();
    if (loaded != nullptr && engine != nullptr)
    {
        ZntProject::ParametersDefinition& definitions = loaded->getParametersDefinition();
        const picojson::array& values = member(state, "params")->get<picojson::array>();
        for (std::int32_t i = 0, n = definitions.getNumParameters(); i < n; ++i)
        {
            float value = 0.0f;
            const bool given = static_cast<std::size_t>(i) < values.size() && Tamber::Json::toFloat(values[i], value);
            // Host parameters are normalised: a stored 5 or -3 reaches the host and the modules as its end.
            engine->setEngineParameter(
                i, given ? std::clamp(value, 0.0f, 1.0f) : definitions.getDefaultValue(&resolver, i));
        }
    }

    if (settingsFit && Tamber::jsonContainsArray(state, "extraSettings"))
        for (const picojson::value& entry : member(state, "extraSettings")->get<picojson::array>())
        {
            const std::string uid = Tamber::Json::stringOr(entry, "uid");
            auto* module = dynamic_cast<ZntPlugin*>(PluginsRegistryHolder::registry.get(uid, nullptr));
            const picojson::value* settings = member(entry, "settings");
            if (module == nullptr || module->getSettings() == nullptr || settings == nullptr)
                continue;
            // As a state's settings: the product's override over them, the voices told.
            module->takeSettings(*settings);
        }

    startOutputStageAtItsValues();
    stateApplied = true;
    tickDue.store(true, std::memory_order_release);
    if (loaded != nullptr)
        loaded->getParametersDefinition().takeChangedParameters([](std::int32_t) {});
    for (const auto& [name, object] : PluginsRegistryHolder::registry.entries())
        if (auto* module = dynamic_cast<ZntPlugin*>(object))
        {
            // The document's values are heard from its first frame, as the same values saved
            // in a state are by the modules it builds: none glides in from the sound before.
            module->applyValuesToVoices();
            module->resetVoicesAfterProgramChange();
        }
    controlBlockTick();
}

// Presets by name, by reference, the template and user presets ------------------------------------------------

std::string ZntInstrument::getStateString(bool compress)
{
    // The writer sets out an empty object over several characters; an instrument
    // that never received a state has nothing to save, whatever the layout.
    if (!stateApplied)
        return "{}";
    return Tamber::InternalPlugin::getStateString(compress);
}

bool ZntInstrument::loadNamedPreset(const std::string& name, ZntExpansion* expansion, bool quickSlot)
{
    std::string text;
    bool fromProduct = false;
    if (quickSlot)
    {
        if (Tamber::Configuration* configuration = getConfiguration())
        {
            text = configuration->getString(name + ".state");
            std::string file = getProgramName();
            sanitizeFileName(file);
            currentPresetFileName = file + ".zntp";
        }
    }
    else
    {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        // A name from a document or a script never reaches outside the expansion.
        if (!acceptConfinedPath(path))
            return false;
        if (expansion != nullptr && expansion->getFileSystem() != nullptr)
            text = expansion->getFileSystem()->loadFile("presets/" + path);
        currentPresetFileName = name;
        ZntProject* loaded = getZntProject();
        fromProduct = expansion != nullptr && (loaded == nullptr || expansion != loaded->getUserExpansion());
    }
    currentPresetExpansion = expansion;
    if (text.empty())
        return false;
    const FlagScope trusted(stateFromProduct, fromProduct);
    return Tamber::Serializable::setState(text);
}

bool ZntInstrument::loadPresetByPath(const std::string& path)
{
    ZntProject* loaded = getZntProject();
    if (loaded == nullptr)
        return false;
    std::string stripped = path;
    ZntExpansion* expansion = loaded->getExpansionForPath(stripped);
    if (expansion == nullptr || !loadNamedPreset(stripped, expansion, false))
        return false;
    internalPresetPath = path;
    return true;
}

void ZntInstrument::loadInitialTemplate()
{
    const FlagScope loadingTemplate(loadingInitialTemplate,
                                    project != nullptr && project->getIgnoreSampleLoadsWhenLoadingTemplatePreset());
    ZntProject* loaded = getZntProject();
    ZntExpansion* expansion = loaded != nullptr ? loaded->getMainExpansion() : nullptr;
    if (expansion == nullptr)
        return;
    const Tamber::PluginDescription* description = project->getPluginDescription();
    std::string path = description != nullptr ? description->getInitialPreset() : std::string();
    if (path.empty() && !expansion->getPresets().empty())
        path = expansion->getPresets().front();
    if (!path.empty() && pluginEvents != nullptr && pluginEvents->loadPresetFrom.enabled)
        pluginEvents->loadPresetFrom.fire(expansion, path);
    notifyChangedAsync(false);
}

void ZntInstrument::saveUserPreset()
{
    layers.forEach([](ZntLayer* layer) { layer->notifyValue(2); });
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const std::string text = getStateString(description != nullptr && description->useCompression());
    std::string name = getProgramName();
    sanitizeFileName(name);
    currentPresetFileName = name + ".zntp";
    ZntProject* loaded = getZntProject();
    if (ZntExpansion* user = loaded != nullptr ? loaded->getUserExpansion() : nullptr)
        user->writeFile(name, text, false);
}

void ZntInstrument::saveParamsState()
{
    picojson::value state{picojson::object{}};
    writeSettings(state, true);
    std::string name = getProgramName() + "-params";
    sanitizeFileName(name);
    ZntProject* loaded = getZntProject();
    if (loaded == nullptr)
        return;
    ZntExpansion* target = loaded->getUserExpansion();
    if (target == nullptr || target->getFileSystem() == nullptr)
        target = loaded->getMainExpansion();
    if (target == nullptr)
        return;
    const Tamber::PluginDescription* description = project->getPluginDescription();
    target->writeFile(
        name, Tamber::Serializable::toJsonText(state, description != nullptr && description->useCompression()), false);
}

void ZntInstrument::stopAllVoices(bool)
{
    modulators.forEach([](ZntModulator* module) { module->stopAllVoices(false); });
    layers.forEach([](ZntLayer* layer) { layer->stopAllVoices(false); });
    effects.forEach([](ZntEffect* module) { module->stopAllVoices(false); });
    midiPlayers.forEach([](ZntMidiPlayer* module) { module->stopAllVoices(false); });
    utilities.forEach([](ZntUtility* module) { module->stopAllVoices(false); });
}

void ZntInstrument::cacheAllPresetParameters()
{
    for (int pass : {0, 1})
    {
        auto cache = [pass](auto& rack) {
            rack.forEach([pass](ZntPlugin* module) { module->cachePresetParameters(pass); });
        };
        cache(modulators);
        cache(midiPlayers);
        cache(utilities);
        cache(layers);
        cache(effects);
    }
}

} // namespace Znt
