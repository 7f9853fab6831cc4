#include "engine/modules/base/StateComparison.h"

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/context/InstrumentContext.h"
#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <sstream>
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

// The module an entry names by key (a link's target by "uid"), or by the older key read in place of it.
bool moduleNamedBy(const picojson::value& entry, const std::string& key, const StateMembers& members,
                   const std::string& within, std::string& target)
{
    if (Tamber::Json::readString(entry, key, target))
        return true;
    const StateMembers::Member* older = members.olderKeyOf(within, key);
    return older != nullptr && member(entry, key) == nullptr && Tamber::Json::readString(entry, older->key, target);
}

// The target an entry names: its "uid", or the older key read in place of it.
bool targetOf(const picojson::value& entry, const StateMembers& members, const std::string& within, std::string& target)
{
    return moduleNamedBy(entry, "uid", members, within, target);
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

void StateComparison::compareModulesOf(const picojson::value& given, const std::string& list)
{
    const picojson::array* entries = entriesOf(given);
    if (entries == nullptr)
    {
        report(list + " (" + expectedStateKinds(ListKind | ObjectKind) + ")");
        return;
    }
    for (const picojson::value& entry : *entries)
    {
        std::string uid;
        if (!Tamber::Json::readString(entry, "uid", uid))
            continue;
        ZntPlugin* module = moduleOf(uid);
        if (module == nullptr || module->getPath() != stringOr(entry, "path"))
            continue;
        picojson::value written{picojson::object{}};
        module->getState(written);
        compareModule(*module, entry, written);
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
        if (!isOfStateKinds(value, kinds))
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
        // An index that names nothing, which the module may well write back as given.
        if (listed != nullptr && listed->namesIndex && isOfStateKinds(value, NumberKind))
            if (const std::string why = indexDamage(*listed, value, given, members, within); !why.empty())
            {
                reportMember(key, where, why);
                continue;
            }
        if (counterpart != nullptr)
            compareMember(key, value, *counterpart, members, within, where, owner);
        // An older key read in place of a member written now (a layer's "filters" for its
        // "fxs"): what it gave is compared with what the newer one holds.
        else if (listed != nullptr && !listed->standsFor.empty() && own != nullptr)
            if (const auto newer = own->find(listed->standsFor); newer != own->end())
                compareMember(key, value, newer->second, members, within, where, owner);
    }
}

std::string StateComparison::indexDamage(const StateMembers::Member& listed, const picojson::value& value,
                                         const picojson::value& entry, const StateMembers& members,
                                         const std::string& within) const
{
    std::int64_t index = 0;
    const bool whole = Tamber::Json::toInteger(value, index);
    if (whole && listed.none.has_value() && index == *listed.none)
        return {};
    std::string named = listed.what;
    std::int64_t highest = listed.highest;
    if (!listed.parameterOf.empty())
    {
        // A parameter of the module another member names: no module there, nothing to judge (that member says so).
        std::string uid;
        ZntPlugin* module = moduleNamedBy(entry, listed.parameterOf, members, within, uid) ? moduleOf(uid) : nullptr;
        if (module == nullptr)
            return {};
        named = "parameter of the module \"" + uid + "\"";
        highest = module->getNumParameters() - 1;
    }
    if (whole && index >= listed.lowest && index <= highest)
        return {};
    std::ostringstream text;
    text.imbue(std::locale::classic());
    if (value.is<std::int64_t>())
        text << value.get<std::int64_t>();
    else
        text << picojson::value(value).get<double>();
    return "no " + named + " has the index " + text.str();
}

bool StateComparison::reportIndexDamage(const picojson::value& entry, const StateMembers& members,
                                        const std::string& within, const std::string& where)
{
    bool damaged = false;
    for (const auto& [key, value] : entry.get<picojson::object>())
        if (const StateMembers::Member* listed = members.find(within, key);
            listed != nullptr && listed->namesIndex && isOfStateKinds(value, NumberKind))
            if (const std::string why = indexDamage(*listed, value, entry, members, within); !why.empty())
            {
                reportMember(key, where, why);
                damaged = true;
            }
    return damaged;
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
    // An effects rack given as an object holds its list as "a", or it holds none.
    if (given.is<picojson::object>() && written.is<picojson::object>() && Tamber::jsonContainsArray(written, "a") &&
        !Tamber::jsonContainsArray(given, "a") && moduleWriting(written) == nullptr)
    {
        reportMember(key, where, expectedStateKinds(ListKind | ObjectKind));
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
    if (given.is<picojson::array>() && written.is<picojson::array>())
    {
        if (ownMember)
            compareEntries(key, given, written, members, where, owner);
        else
            compareValues(key, given.get<picojson::array>(), written.get<picojson::array>(), members.find(within, key),
                          where);
    }
}

void StateComparison::compareValues(const std::string& key, const picojson::array& given,
                                    const picojson::array& written, const StateMembers::Member* listed,
                                    const std::string& where)
{
    // The kinds its entries take: as listed, else those of the entries written (a module
    // that drops a list it cannot read whole writes its own in its place).
    unsigned kinds = listed != nullptr ? listed->entryKinds : 0;
    if (kinds == 0)
        for (const picojson::value& entry : written)
            kinds |= stateKindOf(entry);
    if (kinds == 0)
        return;
    for (std::size_t i = 0; i < given.size(); ++i)
        if (!isOfStateKinds(given[i], kinds))
            report("entry " + std::to_string(i + 1) + " of \"" + key + "\"" + where + " (" + expectedStateKinds(kinds) +
                   ")");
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
    // Any other list holds values, each of its entries' kind.
    if (!(listed || std::any_of(own.begin(), own.end(), isObject) ||
          std::any_of(entries.begin(), entries.end(), isObject)))
    {
        compareValues(key, entries, own, members.find({}, key), where);
        return;
    }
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
        // An entry that names nothing of its target or source (a link to a parameter or an
        // output that is not there) is not made: it is named, as one whose target is not there.
        if (reportIndexDamage(entry, members, key, " of " + place))
            continue;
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
