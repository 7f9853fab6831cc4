/*
 * Walks a saved JSON state recursively and adds up the modules it would make and the bytes their
 * voices would need, building none of them. The add methods only add to two running sums, so one
 * object can total several states; a held-bytes lookup affects just the entries counted after it
 * is set. The copy count and the per-voice flag travel down by value, so a container changes what
 * is nested in it and not its siblings. settleSettings is a separate pass that writes into a state
 * the same merged settings the counting reads.
 */
#include "engine/modules/registry/StateFootprint.h"

#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/racks/InternalPluginRack.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cstdint>

namespace Znt {

class ZntPlugin;

namespace {

// The entry itself and the copies a rack makes of it.
double copiesOf(const picojson::value& entry)
{
    // The result is the source plus its clones, with the clones held between 0 and maxClones: 3
    // gives 4.0, -2 gives 1.0, and a huge number gives 1 + maxClones.
    if (Tamber::Json::member(entry, "numClones") == nullptr)
        return 1.0;
    const std::int64_t clones = Tamber::Json::integerOr(entry, "numClones", 0);
    return 1.0 +
           static_cast<double>(std::clamp<std::int64_t>(clones, 0, Tamber::InternalPluginRack<ZntPlugin>::maxClones));
}

// A saved clone: the rack that reads its list makes nothing of it (the "numClones" of its
// source makes the copies, and those are counted there).
bool isSavedClone(const picojson::value& entry)
{
    return Tamber::Json::member(entry, "clonedFrom") != nullptr;
}

// Whether the entry's module plays per voice: its level, else the one a module of the row starts at.
bool playsPerVoice(const picojson::value& entry, const ModuleTableRow& row)
{
    std::int64_t level = 0;
    // Only the low byte decides: 0x100 counts as per voice like 0, while 0x101 counts as global.
    if (Tamber::Json::readInteger(entry, "processingLevel", level))
        return (level & 0xff) == 0;
    return !row.info.hasFlag(ZntPluginInfo::SupportsGlobalLevels);
}

// The settings a module of the row reads from entry, as its state reader merges them:
// the product's override over the saved ones; null for none.
picojson::value settingsOf(const picojson::value& entry, const ModuleTableRow& row, const ProjectContext* project)
{
    const picojson::value* saved = Tamber::Json::member(entry, "pluginSettings");
    const picojson::value* override = project != nullptr ? &project->getOverrideSetting(row.info.id) : nullptr;
    if (override == nullptr || !override->is<picojson::object>())
        return saved != nullptr ? *saved : picojson::value();
    if (saved == nullptr || !saved->is<picojson::object>())
        return *override;
    // The merge is shallow, so an overridden key replaces its saved value whole: saved
    // {"a":1,"b":{"c":2}} with override {"b":{"d":3}} gives {"a":1,"b":{"d":3}}.
    picojson::value merged = *saved;
    for (const auto& [key, value] : override->get<picojson::object>())
        merged.get<picojson::object>()[key] = value;
    return merged;
}

} // namespace

// The pool is held at one voice or more, so a per-voice module never counts as zero bytes. The
// project pointer is kept, not owned, and must stay valid while counting goes on.
StateFootprint::StateFootprint(double processingRate, int voicePoolSize, const ProjectContext* projectContext)
    : rate(processingRate), poolSize(static_cast<double>(std::max(voicePoolSize, 1))), project(projectContext)
{
}

void StateFootprint::settleSettings(picojson::value& value, const ProjectContext* project)
{
    if (value.is<picojson::array>())
    {
        for (picojson::value& element : value.get<picojson::array>())
            settleSettings(element, project);
        return;
    }
    if (!value.is<picojson::object>())
        return;
    const picojson::value* path = Tamber::Json::member(value, "path");
    if (const ModuleTableRow* row =
            path != nullptr && path->is<std::string>() ? findModuleRow(path->get<std::string>()) : nullptr)
        if (picojson::value settings = settingsOf(value, *row, project); !settings.is<picojson::null>())
            value.get<picojson::object>()["pluginSettings"] = std::move(settings);
    // "pluginSettings" is not descended into, so an object in there that happens to have a "path"
    // is not rewritten as a module entry.
    for (auto& [key, member] : value.get<picojson::object>())
        if (key != "pluginSettings")
            settleSettings(member, project);
}

void StateFootprint::addInstrumentState(const picojson::value& state)
{
    if (!state.is<picojson::object>())
        return;
    for (const auto& [key, value] : state.get<picojson::object>())
    {
        // Layers are counted apart because their own cost comes from the fixed layer footprint and
        // not from a table row. A "layers" member that is not an array takes the general walk like
        // any other key.
        if (key != "layers" || !value.is<picojson::array>())
        {
            addModules(value);
            continue;
        }
        for (const picojson::value& entry : value.get<picojson::array>())
            if (entry.is<picojson::object>() && !isSavedClone(entry))
                addEntry(entry, layer);
    }
}

void StateFootprint::addModules(const picojson::value& value)
{
    // Saved clones are skipped as elements of an array, so a value handed in directly is counted
    // even when it has "clonedFrom".
    walk(value, 1.0, false);
}

void StateFootprint::addEntry(const picojson::value& entry, const ModuleFootprint& own)
{
    // The copies carry over to what is inside: a layer with two clones holding one plain module
    // adds 3 layers and 3 modules, 6 in all.
    const double copies = copiesOf(entry);
    modules += copies;
    bytes += copies * own.at(rate);
    walkMembers(entry, copies, false);
}

void StateFootprint::walk(const picojson::value& value, double copies, bool perVoice)
{
    if (value.is<picojson::array>())
    {
        for (const picojson::value& element : value.get<picojson::array>())
            if (!isSavedClone(element))
                walk(element, copies, perVoice);
        return;
    }
    if (!value.is<picojson::object>())
        return;
    const picojson::value* path = Tamber::Json::member(value, "path");
    const ModuleTableRow* row =
        path != nullptr && path->is<std::string>() ? findModuleRow(path->get<std::string>()) : nullptr;
    if (row != nullptr)
    {
        copies *= copiesOf(value);
        // Once an entry plays per voice, everything nested in it does too, whatever level the
        // inner entry names.
        perVoice = perVoice || playsPerVoice(value, *row);
        modules += copies;
        const double asked = copies * (perVoice ? poolSize : 1.0) *
                             PluginFactory::getInstance()->voiceFootprint(*row, settingsOf(value, *row, project), rate);
        // With 2 copies, a pool of 16 and 1000 bytes a voice, asked is 32000; a lookup answering
        // 40000 raises the sum by 40000 instead. The lookup's answer is taken as the entry's total
        // and not multiplied again.
        bytes += held ? std::max(asked, held(value)) : asked;
    }
    walkMembers(value, copies, perVoice);
}

void StateFootprint::walkMembers(const picojson::value& entry, double copies, bool perVoice)
{
    if (!entry.is<picojson::object>())
        return;
    for (const auto& [key, member] : entry.get<picojson::object>())
        walk(member, copies, perVoice);
}

} // namespace Znt
