/*
 * Saves a module to JSON and restores it, including its settings, tempo divisions and custom
 * feedback effect. getState and setState handle the outer members, while writeState and readState
 * handle the program part; both pairs wrap the framework's own methods. During a load,
 * stateBeingRead lends the whole state to readParameters, which needs it to recognise older
 * parameter layouts. Settings go in before parameters, because voices map their values through
 * them. The remaining methods report members that did not take, apply preset-parameter sets and
 * rename uids in a state meant for a copy.
 */
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/base/StateComparison.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "framework/plugin/FlagScope.h"
#include "framework/queues/GlobalEventsQueue.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace Znt {

namespace {

using Tamber::FlagScope;
using Tamber::Json::boolOr;
using Tamber::Json::member;
using Tamber::Json::readInteger;
using Tamber::Json::stringOr;

// Where a uid of the form "_<number>_rest" has its rest; npos when the uid has no
// number after its leading underscore, or no underscore after the number.
std::size_t copyPrefixEnd(const std::string& uid)
{
    // Index 0 is taken to be the underscore the caller has already checked. For "_12_osc" the
    // digits end at index 3, so the result is 4 and the rest is "osc"; a sign before the digits is
    // accepted too.
    std::size_t i = 1;
    if (i < uid.size() && (uid[i] == '-' || uid[i] == '+'))
        ++i;
    const std::size_t digits = i;
    while (i < uid.size() && std::isdigit(static_cast<unsigned char>(uid[i])))
        ++i;
    if (i == digits || i >= uid.size() || uid[i] != '_')
        return std::string::npos;
    return i + 1;
}

} // namespace

void ZntPlugin::getState(picojson::value& out)
{
    Tamber::InternalSynth::getState(out);
    // The reference is taken after the framework has filled out, which must hold an object by
    // then.
    picojson::object& object = out.get<picojson::object>();
    object["isSealed"] = picojson::value(sealed);
    object["processingLevel"] = picojson::value(static_cast<std::int64_t>(processingLevel));
    if (ownTempoDivisions != nullptr)
    {
        picojson::value rows;
        ownTempoDivisions->getState(rows);
        object["timeDivManager"] = std::move(rows);
    }
}

bool ZntPlugin::setState(picojson::value& in)
{
    FlagScope loading(loadingState);
    if (!in.is<picojson::object>())
        return false;

    if (const picojson::value* rows = member(in, "timeDivManager"))
    {
        // The table is replaced before the framework applies the rest, so anything there that maps
        // through the divisions meets the loaded ones. If the framework then refuses the state,
        // the new table stays while sealed and the level keep their values.
        auto table = std::make_unique<TempoSyncDivisionsManager>();
        table->setState(*rows);
        ownTempoDivisions = std::move(table);
    }
    else
    {
        // A state without its own table puts the module back on the project's common one, even if
        // it had a table before the load.
        ownTempoDivisions.reset();
    }

    if (!Tamber::InternalSynth::setState(in))
        return false;

    sealed = boolOr(in, "isSealed", false);

    std::int64_t level = 0;
    // Just the low byte is kept, so a saved 255 comes back as levelNotSet. A state with no
    // readable level gets the module's default.
    setProcessingLevel(readInteger(in, "processingLevel", level) ? static_cast<std::uint8_t>(level & 0xff)
                                                                 : getDefaultProcessingLevel());
    return true;
}

void ZntPlugin::listStateMembers(StateMembers& members)
{
    // What the framework, the module base and the racks read without writing it back
    // (or write only at times): names, script text, older parameter layouts, what a rack
    // adds to its copies, and the settings of a module that has none.
    members.read("path", TextKind)
        .read("uid", TextKind)
        .read("self", TextKind)
        .read("pluginName", TextKind)
        .read("instanceName", TextKind)
        .read("programName", TextKind)
        .read("parameters", ListKind)
        .read("js", TextKind)
        .read("stash", TextKind)
        .read("ncpp", NumberKind)
        .read("numClones", NumberKind)
        .read("clonedFrom_", TextKind)
        .read("cloneIndex_", NumberKind)
        .read("editorCollapsed", SwitchKind)
        .read("panelVersion", NumberKind)
        .read("currentPresetParameters", NumberKind)
        .read("pluginSettings", ObjectKind)
        .read("customFeedbackPlugin", ObjectKind)
        .read("timeDivManager", ListKind);
    // The settings add their names to the same collection, so a key they read without writing it
    // back is not reported as unusable.
    if (settings != nullptr)
        settings->listStateMembers(members);
}

void ZntPlugin::reportWhatItCouldNotTake(const picojson::value& state)
{
    if (instrument == nullptr || !instrument->isSettingState())
        return;
    // This is the module as it stands after loading: a member that took effect shows up here, and
    // one that did not is absent or different.
    picojson::value written{picojson::object{}};
    getState(written);
    StateComparison(*instrument).compareModule(*this, state, written);
}

void ZntPlugin::reportItsUidGone(const picojson::value& entry)
{
    // Two entries of one uid: the second module takes another, and what names the uid
    // (links, a layer's envelope) finds the first.
    std::string given;
    if (instrument != nullptr && Tamber::Json::readString(entry, "uid", given) && given != getUID())
        instrument->reportUnusableMember("\"uid\" of the module \"" + given + "\" (another module has it)");
}

void ZntPlugin::writeState(picojson::value& out, bool omitSelf)
{
    Tamber::InternalSynth::writeState(out, omitSelf);
    picojson::object& object = out.get<picojson::object>();
    // Members that equal what readState assumes in their absence are left out: version 0, preset
    // index -1 and an empty stash.
    const std::int64_t version = getPluginInfo().version;
    if (version != 0)
        object["panelVersion"] = picojson::value(version);
    if (currentPresetParameters != -1)
        object["currentPresetParameters"] = picojson::value(static_cast<std::int64_t>(currentPresetParameters));
    if (settings != nullptr)
    {
        picojson::value values{picojson::object{}};
        settings->getState(values);
        object["pluginSettings"] = std::move(values);
    }
    if (customFeedbackPlugin != nullptr)
    {
        // The effect's complete state is nested here; readState later uses its "path" and "uid" to
        // create the effect again.
        picojson::value child{picojson::object{}};
        customFeedbackPlugin->getState(child);
        object["customFeedbackPlugin"] = std::move(child);
    }
    if (!stash.empty())
        object["stash"] = picojson::value(stash);
}

bool ZntPlugin::readState(picojson::value& in, bool fullState)
{
    FlagScope loading(loadingState);
    if (!in.is<picojson::object>())
        return false;

    stash = stringOr(in, "stash");

    std::int64_t panelVersion = 0;
    readInteger(in, "panelVersion", panelVersion);
    // A state saved by a newer panel version is announced but still loaded; an equal or older
    // version passes silently.
    if (panelVersion > getPluginInfo().version)
        if (ModuleEvents* hub = getModuleEvents())
            hub->newerPanelVersion.fire(getDisplayName());

    // The previous effect goes first, so a state that names none, or names an unknown one, leaves
    // the module without a feedback effect.
    setCustomFeedbackPlugin(nullptr);
    if (const picojson::value* child = member(in, "customFeedbackPlugin"))
    {
        const std::string key = stringOr(*child, "path");
        ZntEffect* effect = Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(
            key, instrument, stringOr(*child, "uid"));
        if (effect == nullptr && instrument != nullptr)
            instrument->reportUnknownModule(key);
        if (effect != nullptr)
        {
            // The effect is installed before it takes its state, and the playing voices' child
            // voices are wired again afterwards. setState takes a mutable value, so it works on a
            // copy and leaves the caller's state unchanged.
            setCustomFeedbackPlugin(effect);
            picojson::value childState = *child;
            // What of it the effect did not take is named with its module's state, once the whole state is taken.
            effect->setState(childState);
            rewireChildVoices(effect);
        }
    }

    // This has to be read before the framework applies the parameter array, which may overwrite
    // it. A module at 0 that loads a preset holding 1 ends at 0 again unless fullState is set.
    const float bypassValue = getParameter(Bypass);

    std::int64_t presetIndex = -1;
    currentPresetParameters =
        readInteger(in, "currentPresetParameters", presetIndex) ? static_cast<std::int32_t>(presetIndex) : -1;

    readSettings(member(in, "pluginSettings"));

    // The framework hands readParameters the array alone, so the state is reached through this
    // pointer. The earlier pointer is put back on both exits, which lets loads nest and keeps the
    // pointer from outliving in after an exception.
    const picojson::value* previousState = stateBeingRead;
    stateBeingRead = &in;
    bool accepted = false;
    try
    {
        accepted = Tamber::InternalSynth::readState(in, fullState);
    }
    catch (...)
    {
        stateBeingRead = previousState;
        throw;
    }
    stateBeingRead = previousState;

    // A preset or panel preset never switches a module on or off.
    if (!fullState)
        setParameter(Bypass, bypassValue);

    // This follows the parameters, so voices that react to the settings already find the loaded
    // values.
    if (settings != nullptr)
        notifyVoicesSettingsChanged();

    const std::string script = stringOr(in, "js");
    // The script is not run here but posted to the events queue through the hub. It is skipped
    // when the instrument does not run state scripts or when there is no queue.
    if (!script.empty() && instrument != nullptr && instrument->runsStateScripts())
    {
        ModuleEvents* hub = getModuleEvents();
        if (Tamber::GlobalEventsQueue* queue = hub != nullptr ? hub->getGlobalEventsQueue() : nullptr)
            queue->postEvent(hub->evaluateScript, script, true);
    }

    resetVoicesAfterProgramChange();
    return accepted;
}

void ZntPlugin::readSettings(const picojson::value* saved)
{
    if (settings == nullptr)
        return;
    // Anything other than an object counts as no override for this module.
    const picojson::value* override = project != nullptr ? &project->getOverrideSetting(getPluginInfo().id) : nullptr;
    if (override != nullptr && override->is<picojson::object>())
    {
        // The override wins key by key: saved {"a":1,"b":2} with override {"b":3} gives
        // {"a":1,"b":3}. The merge covers top-level keys only, so a nested object is replaced
        // whole. If nothing usable was saved, the override is used alone.
        picojson::value merged = saved != nullptr && saved->is<picojson::object>() ? *saved : *override;
        if (saved != nullptr && saved->is<picojson::object>())
            for (const auto& [key, value] : override->get<picojson::object>())
                merged.get<picojson::object>()[key] = value;
        settings->setState(merged);
    }
    else if (saved != nullptr)
    {
        picojson::value copy = *saved;
        settings->setState(copy);
    }
    else
    {
        settings->reset();
    }
}

void ZntPlugin::takeSettings(const picojson::value& given)
{
    if (settings == nullptr)
        return;
    // A pointer to given is never null, so the reset branch of readSettings cannot be reached from
    // here.
    readSettings(&given);
    // The voices map their values through the settings: they take them again, as they do
    // after a state's parameters.
    applyValuesToVoices();
    notifyVoicesSettingsChanged();
}

void ZntPlugin::readParameters(const picojson::array& values)
{
    // Outside a state load this null value stands in; it has no "ncpp", so the array is applied
    // without migration.
    static const picojson::value noState;
    readParameters(values, stateBeingRead != nullptr ? *stateBeingRead : noState);
}

void ZntPlugin::readParameters(const picojson::array& values, const picojson::value& state)
{
    std::size_t count = values.size();
    if (needsParameterMigration(state))
    {
        picojson::array migrated = values;
        migrateParameterArray(migrated, state);
        Tamber::InternalSynth::readParameters(migrated);
        // The count must be the migrated size. Five values with "ncpp" 2 become six; counting five
        // would put parameter 5 back to its default right after it was read.
        count = migrated.size();
    }
    else
    {
        Tamber::InternalSynth::readParameters(values);
    }
    // An array shorter than the parameter list leaves no values from before the load: with 6
    // values and 8 parameters, 6 and 7 take their defaults.
    for (int i = static_cast<int>(count), n = getNumParameters(); i < n; ++i)
        setParameter(i, getParameterDefaultValue(i));
}

bool ZntPlugin::needsParameterMigration(const picojson::value& state)
{
    std::int64_t common = 0;
    // A state without "ncpp" is taken to have today's layout.
    return readInteger(state, "ncpp", common) && common != NumCommonParameters;
}

void ZntPlugin::migrateParameterArray(picojson::array& values, const picojson::value& state)
{
    std::int64_t common = 0;
    // Only layouts with fewer common parameters than today's exist; others are kept.
    if (!readInteger(state, "ncpp", common) || common < 0 || common >= NumCommonParameters)
        return;
    // With "ncpp" 2, the array [1, 0, 0.7] becomes [1, 0, "-", 0.7], moving the module's first own
    // value from index 2 to 3. The clamp keeps the insertion point inside arrays shorter than the
    // common block.
    const auto at = static_cast<std::size_t>(std::min<std::int64_t>(common, static_cast<std::int64_t>(values.size())));
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(at),
                  static_cast<std::size_t>(NumCommonParameters - common), picojson::value("-"));
}

std::string ZntPlugin::getPresetParametersName(int)
{
    return {};
}

std::string ZntPlugin::getPresetParametersJson(int)
{
    return {};
}

void ZntPlugin::setPresetParameters(int index)
{
    const std::string text = getPresetParametersJson(index);
    if (!text.empty())
    {
        picojson::value parsed;
        // parseJsonDocument returns an error text, so an empty result means the document parsed.
        if (Tamber::parseJsonDocument(parsed, text).empty())
        {
            // The index is stored as soon as the text parses, whereas the program name changes
            // only when there is a parameter array to apply.
            currentPresetParameters = index;
            const picojson::value* values = member(parsed, "parameters");
            if (values != nullptr && values->is<picojson::array>())
            {
                // The parsed document is passed as the state, so its own "ncpp" decides about
                // migration rather than that of a state being loaded around this call.
                readParameters(values->get<picojson::array>(), parsed);
                setProgramName(getPresetParametersName(index));
            }
        }
    }
    reservedDisplayHook();
}

void ZntPlugin::updateUids(picojson::value& state, std::string prefix)
{
    if (prefix.empty())
        prefix = fmt::format("_{}_", instrument != nullptr ? instrument->nextCopyCount() : 1);

    std::map<std::string, std::string> renamed;
    std::set<std::string> taken;
    std::string own = stringOr(state, "self");
    // "self" takes precedence as the state's own uid; "uid" is used only when "self" is absent.
    if (member(state, "self") == nullptr)
        own = stringOr(state, "uid");
    if (!own.empty())
    {
        renamed[own] = uid;
        // Reserving the module's uid keeps the names generated below from colliding with it.
        taken.insert(uid);
    }

    Tamber::Serializable::updateValueForKeys(state, {"uid", "mainEnv"}, [&](std::string& value) {
        // A uid met again gets the name it was given the first time, so links inside the state
        // still point at the same module.
        if (const auto known = renamed.find(value); known != renamed.end())
        {
            value = known->second;
            return;
        }
        std::string rest = value;
        if (!value.empty() && value[0] == '_')
        {
            const std::size_t end = copyPrefixEnd(value);
            if (end == std::string::npos)
                return;
            // Dropping the earlier prefix keeps names from growing with every copy: with prefix
            // "_3_", "_1_env" becomes "_3_env" rather than "_3__1_env".
            rest = value.substr(end);
        }
        // Distinct uids stay distinct, so links that name one of them keep their target.
        std::string fresh = prefix + rest;
        // Stripping can make two uids meet: with prefix "_3_", both "env" and "_1_env" lead to
        // "_3_env", and whichever comes second becomes "_3_env_".
        while (taken.count(fresh) != 0)
            fresh += '_';
        taken.insert(fresh);
        renamed[value] = fresh;
        value = fresh;
    });
}

} // namespace Znt
