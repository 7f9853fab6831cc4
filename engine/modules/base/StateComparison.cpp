#include "engine/modules/base/StateComparison.h"

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/context/InstrumentContext.h"
#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Znt {

namespace {

using Tamber::Json::member;
using Tamber::Json::stringOr;

constexpr const char* settingsKey = "pluginSettings";

// The entries of a module list: an array, or the object an effects rack writes, holding it as "a".
const picojson::array* entriesOf(const picojson::value& list)
{
    if (list.is<picojson::array>())
        return &list.get<picojson::array>();
    if (const picojson::value* held = member(list, "a"); held != nullptr && held->is<picojson::array>())
        return &held->get<picojson::array>();
    return nullptr;
}

bool namesModule(const picojson::value& entry)
{
    return Tamber::hasJsonString(entry, "path");
}

// A parameter value the framework reads: a number (an integer is another format's, and
// skipped) or "-" for the default.
bool isParameterValue(const picojson::value& value)
{
    return value.is<double>() || value.is<std::int64_t>() ||
           (value.is<std::string>() && value.get<std::string>() == "-");
}

// The target an entry names: its "uid", or the older key read in place of it.
bool targetOf(const picojson::value& entry, const StateMembers& members, const std::string& within, std::string& target)
{
    if (Tamber::Json::readString(entry, "uid", target))
        return true;
    const StateMembers::Member* older = members.olderKeyOf(within, "uid");
    return older != nullptr && member(entry, "uid") == nullptr && Tamber::Json::readString(entry, older->key, target);
}

// Where each uid stands in a list of objects, in list order.
using Places = std::unordered_map<std::string, std::vector<std::size_t>>;

Places placesByUid(const picojson::array& list)
{
    Places places;
    places.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const picojson::value* uid = member(list[i], "uid"); uid != nullptr && uid->is<std::string>())
            places[uid->get<std::string>()].push_back(i);
    return places;
}

// True when written holds every whole number, text and switch of given that it has a member for, as given.
bool holdsWhatItHolds(const picojson::value& written, const picojson::value& given)
{
    for (const auto& [key, value] : given.get<picojson::object>())
    {
        const picojson::value* own = member(written, key);
        const bool exact = value.is<std::int64_t>() || value.is<std::string>() || value.is<bool>();
        if (own != nullptr && exact && !(*own == value))
            return false;
    }
    return true;
}

std::string ownerOf(const picojson::value& state, ZntPlugin& module)
{
    const std::string uid = stringOr(state, "uid");
    return uid.empty() ? "a " + module.getPath() + " module" : "the module \"" + uid + "\"";
}

} // namespace

StateComparison::StateComparison(InstrumentContext& owner) : instrument(owner) {}

void StateComparison::report(const std::string& what)
{
    instrument.reportUnusableMember(what);
}

void StateComparison::reportMember(const std::string& key, const std::string& where, const std::string& why)
{
    report("\"" + key + "\"" + where + " (" + why + ")");
}

ZntPlugin* StateComparison::moduleOf(const std::string& uid) const
{
    Tamber::InternalPluginRegistry* registry = instrument.getModuleRegistry();
    return registry != nullptr && !uid.empty() ? dynamic_cast<ZntPlugin*>(registry->get(uid, nullptr)) : nullptr;
}

ZntPlugin* StateComparison::moduleWriting(const picojson::value& written) const
{
    std::string uid;
    std::string path;
    if (!Tamber::Json::readString(written, "uid", uid) || !Tamber::Json::readString(written, "path", path))
        return nullptr;
    ZntPlugin* module = moduleOf(uid);
    return module != nullptr && module->getPath() == path ? module : nullptr;
}

bool StateComparison::areModuleLists(const picojson::value& given, const picojson::value& written)
{
    const picojson::array* entries = entriesOf(given);
    const picojson::array* own = entriesOf(written);
    return entries != nullptr && own != nullptr &&
           (std::any_of(entries->begin(), entries->end(), namesModule) ||
            std::any_of(own->begin(), own->end(), namesModule));
}

void StateComparison::compareModule(ZntPlugin& module, const picojson::value& given, const picojson::value& written)
{
    if (!given.is<picojson::object>())
        return;
    StateMembers members;
    module.listStateMembers(members);
    const std::string owner = ownerOf(given, module);
    compareMembers(given, written, members, {}, " of " + owner, owner);
}

void StateComparison::compareModuleList(const picojson::value& given, const picojson::value& written,
                                        const std::string& where)
{
    const picojson::array* entries = entriesOf(given);
    const picojson::array* own = entriesOf(written);
    if (entries == nullptr || own == nullptr)
        return;
    // Each entry takes the first written module of its uid that no entry before it took:
    // a second entry of one uid made a module of another uid (its rack said so).
    Places places = placesByUid(*own);
    std::unordered_map<std::string, std::size_t> taken;
    for (const picojson::value& entry : *entries)
    {
        // A saved clone is left to the "numClones" of its source, which may not make it.
        const bool savedClone = member(entry, "clonedFrom") != nullptr;
        std::string uid;
        const bool named = Tamber::Json::readString(entry, "uid", uid);
        const auto found = named ? places.find(uid) : places.end();
        std::size_t* used = found != places.end() ? &taken[uid] : nullptr;
        if (used == nullptr || *used == found->second.size())
        {
            // Any other entry that made no module was named by the rack.
            if (savedClone)
            {
                const std::string source = stringOr(entry, "clonedFrom");
                report((named ? "the clone \"" + uid + "\"" : std::string("a clone")) +
                       (source.empty() ? std::string() : " of \"" + source + "\"") + where +
                       " (no such copy was made)");
            }
            continue;
        }
        const std::size_t at = found->second[(*used)++];
        if (ZntPlugin* module = moduleOf(uid))
            compareModule(*module, entry, (*own)[at]);
    }
}

void StateComparison::compareMembers(const picojson::value& given, const picojson::value& written,
                                     const StateMembers& members, const std::string& within, const std::string& where,
                                     const std::string& owner)
{
    if (!given.is<picojson::object>())
        return;
    const picojson::object* own = written.is<picojson::object>() ? &written.get<picojson::object>() : nullptr;
    for (const auto& [key, value] : given.get<picojson::object>())
    {
        const picojson::value* counterpart = nullptr;
        if (own != nullptr)
            if (const auto found = own->find(key); found != own->end())
                counterpart = &found->second;
        const StateMembers::Member* listed = members.find(within, key);
        if (counterpart == nullptr && listed == nullptr)
        {
            reportMember(key, where, "a member it does not have");
            continue;
        }
        unsigned kinds = listed != nullptr ? listed->kinds : 0;
        if (counterpart != nullptr)
        {
            kinds |= counterpart->is<picojson::null>() ? AnyKind : stateKindOf(*counterpart);
            // An effects rack writes its list inside an object, and reads the bare list too.
            if (counterpart->is<picojson::object>() && Tamber::jsonContainsArray(*counterpart, "a"))
                kinds |= ListKind;
        }
        if ((stateKindOf(value) & kinds) == 0)
        {
            reportMember(key, where, expectedStateKinds(kinds));
            continue;
        }
        // A module named by its uid that is not there: what it was to reach, it does not.
        if (listed != nullptr && listed->namesModule && value.is<std::string>() && !value.get<std::string>().empty() &&
            moduleOf(value.get<std::string>()) == nullptr)
        {
            reportMember(key, where, "no module has the uid \"" + value.get<std::string>() + "\"");
            continue;
        }
        if (counterpart != nullptr)
            compareMember(key, value, *counterpart, members, within, where, owner);
    }
}

void StateComparison::compareMember(const std::string& key, const picojson::value& given,
                                    const picojson::value& written, const StateMembers& members,
                                    const std::string& within, const std::string& where, const std::string& owner)
{
    const bool ownMember = within.empty();
    if (ownMember && key == "parameters" && given.is<picojson::array>())
    {
        const picojson::array& values = given.get<picojson::array>();
        if (!std::all_of(values.begin(), values.end(), isParameterValue))
            reportMember(key, where, "numbers or \"-\" expected");
        return;
    }
    if (ownMember && key == settingsKey)
    {
        compareMembers(given, written, members, settingsKey, " in the settings of " + owner, owner);
        return;
    }
    if (areModuleLists(given, written))
    {
        compareModuleList(given, written, where);
        return;
    }
    if (given.is<picojson::object>() && written.is<picojson::object>())
    {
        // A module a module holds (its feedback effect) answers for itself.
        if (ZntPlugin* module = moduleWriting(written))
            compareModule(*module, given, written);
        else
            compareMembers(given, written, members, ownMember ? key : within, " of \"" + key + "\"" + where, owner);
        return;
    }
    if (given.is<picojson::array>() && written.is<picojson::array>() && ownMember)
        compareEntries(key, given, written, members, where, owner);
}

void StateComparison::compareEntries(const std::string& key, const picojson::value& given,
                                     const picojson::value& written, const StateMembers& members,
                                     const std::string& where, const std::string& owner)
{
    const picojson::array& entries = given.get<picojson::array>();
    const picojson::array& own = written.get<picojson::array>();
    const auto isObject = [](const picojson::value& entry) { return entry.is<picojson::object>(); };
    const bool listed =
        std::any_of(members.all().begin(), members.all().end(),
                    [&key](const StateMembers::Member& listedMember) { return listedMember.within == key; });
    // A list of entries, as the module writes it (or as it lists them): what is no entry is damage.
    if (!(listed || std::any_of(own.begin(), own.end(), isObject) ||
          std::any_of(entries.begin(), entries.end(), isObject)))
        return;
    if (!std::all_of(entries.begin(), entries.end(), isObject))
        reportMember(key, where, "an array of objects expected");

    // Entries that name a target (links: "uid") are the ones whose target took them, in
    // their order; others stand where they were given.
    const bool byTarget = members.olderKeyOf(key, "uid") != nullptr ||
                          std::any_of(own.begin(), own.end(),
                                      [](const picojson::value& entry) { return member(entry, "uid") != nullptr; }) ||
                          std::any_of(entries.begin(), entries.end(), [&](const picojson::value& entry) {
                              std::string target;
                              return member(entry, "uid") != nullptr || targetOf(entry, members, key, target);
                          });
    const Places places = byTarget ? placesByUid(own) : Places();
    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const picojson::value& entry = entries[i];
        if (!entry.is<picojson::object>())
            continue;
        const std::string place = "entry " + std::to_string(i + 1) + " of \"" + key + "\"" + where;
        if (!byTarget)
        {
            if (i < own.size())
            {
                compareMembers(entry, own[i], members, key, " of " + place, owner);
                checkRequired(entry, members, key, " of " + place);
            }
            else
            {
                report(place + " (not taken)");
            }
            continue;
        }
        std::string target;
        if (!targetOf(entry, members, key, target))
        {
            reportMember("uid", " of " + place, member(entry, "uid") != nullptr ? "a string expected" : "missing");
            continue;
        }
        // The written entry of the same target after the last one taken: the first that
        // holds what the given one holds (its whole numbers, texts and switches; a number
        // with a fraction may have been rounded), else the first of the same target.
        std::size_t at = own.size();
        if (const auto found = places.find(target); found != places.end())
        {
            const std::vector<std::size_t>& sameTarget = found->second;
            const auto first = std::lower_bound(sameTarget.begin(), sameTarget.end(), next);
            const auto holding =
                std::find_if(first, sameTarget.end(), [&](std::size_t k) { return holdsWhatItHolds(own[k], entry); });
            if (holding != sameTarget.end())
                at = *holding;
            else if (first != sameTarget.end())
                at = *first;
        }
        if (at == own.size())
        {
            report(place + (moduleOf(target) != nullptr ? " (it was not made)"
                                                        : " (no module has the uid \"" + target + "\")"));
            continue;
        }
        next = at + 1;
        compareMembers(entry, own[at], members, key, " of " + place, owner);
        checkRequired(entry, members, key, " of " + place);
    }
}

void StateComparison::checkRequired(const picojson::value& entry, const StateMembers& members,
                                    const std::string& within, const std::string& where)
{
    for (const StateMembers::Member& wanted : members.all())
    {
        if (!wanted.required || wanted.within != within || member(entry, wanted.key) != nullptr)
            continue;
        const StateMembers::Member* older = members.olderKeyOf(within, wanted.key);
        if (older == nullptr || member(entry, older->key) == nullptr)
            reportMember(wanted.key, where, "missing");
    }
}

} // namespace Znt
