/*
 * Builds the table of state members a module can be given, which StateComparison then looks up by
 * the object a member stands in and its key. The listing calls return the table itself so that
 * they chain; some add an entry, others refine one already there. Kinds are bit flags, so one
 * member may take several, and the helpers here sort a JSON value into a kind and word the message
 * for a mismatch.
 */
#include "engine/modules/base/StateMembers.h"

#include <cstdint>

namespace Znt {

namespace {

StateMembers::Member memberOf(const std::string& within, const std::string& key, unsigned kinds,
                              const std::string& standsFor = {}, bool required = false)
{
    StateMembers::Member member;
    member.within = within;
    member.key = key;
    member.kinds = kinds;
    member.standsFor = standsFor;
    member.required = required;
    return member;
}

} // namespace

unsigned stateKindOf(const picojson::value& value)
{
    if (value.is<bool>())
        return SwitchKind;
    if (value.is<std::int64_t>() || value.is<double>())
        return NumberKind;
    if (value.is<std::string>())
        return TextKind;
    if (value.is<picojson::array>())
        return ListKind;
    if (value.is<picojson::object>())
        return ObjectKind;
    return NullKind;
}

// The whole-number flag needs its own test because stateKindOf gives NumberKind for integers and
// doubles alike: with WholeNumberKind alone, an integer 2 passes and a double 2.5 does not.
bool isOfStateKinds(const picojson::value& value, unsigned kinds)
{
    return (stateKindOf(value) & kinds) != 0 || ((kinds & WholeNumberKind) != 0 && value.is<std::int64_t>());
}

const char* expectedStateKinds(unsigned kinds)
{
    // Matches the exact mask, not single bits: a combination without its own case, such as
    // SwitchKind | TextKind, gets the general text.
    switch (kinds)
    {
    case WholeNumberKind: return "a whole number expected";
    case SwitchKind: return "a switch expected";
    case NumberKind: return "a number expected";
    case TextKind: return "a string expected";
    case ListKind: return "an array expected";
    case ObjectKind: return "an object expected";
    case SwitchKind | NumberKind: return "a switch or a number expected";
    case ListKind | ObjectKind: return "an array, or an object holding one as \"a\", expected";
    }
    return "another kind expected";
}

StateMembers& StateMembers::read(const char* key, unsigned kinds, const char* within)
{
    members.push_back(memberOf(within, key, kinds));
    return *this;
}

StateMembers& StateMembers::readInPlaceOf(const char* older, const char* newer, unsigned kinds, const char* within)
{
    // The older key is the one stored and found; the newer goes into standsFor, which olderKeyOf
    // searches.
    members.push_back(memberOf(within, older, kinds, newer));
    return *this;
}

StateMembers& StateMembers::require(const char* key, const char* within)
{
    // Of the kind written: the listing adds no kind of its own.
    members.push_back(memberOf(within, key, 0, {}, true));
    return *this;
}

StateMembers::Member& StateMembers::listed(const std::string& key, unsigned kinds, const std::string& within)
{
    // An entry already there keeps its kinds, and the kinds passed in are ignored. Required
    // entries are passed over, since they carry no kinds.
    for (Member& member : members)
        if (member.within == within && member.key == key && !member.required)
            return member;
    members.push_back(memberOf(within, key, kinds));
    return members.back();
}

StateMembers& StateMembers::namesModule(const std::string& key, const std::string& within)
{
    listed(key, TextKind, within).namesModule = true;
    return *this;
}

StateMembers& StateMembers::namesOneOf(const std::string& key, std::int64_t lowest, std::int64_t highest,
                                       std::string what, const std::string& within)
{
    // Both ends are accepted: with 0 to 3, index 3 passes and 4 is reported.
    Member& member = listed(key, NumberKind, within);
    member.namesIndex = true;
    member.lowest = lowest;
    member.highest = highest;
    member.what = std::move(what);
    return *this;
}

StateMembers& StateMembers::namesParameter(const std::string& key, const std::string& moduleKey,
                                           const std::string& within, std::optional<std::int64_t> none)
{
    // No upper bound is set here: indexDamage takes it from the live module that moduleKey names,
    // so 8 parameters allow up to 7. An index equal to none is accepted before that.
    Member& member = listed(key, NumberKind, within);
    member.namesIndex = true;
    member.what = "parameter";
    member.parameterOf = moduleKey;
    member.none = none;
    return *this;
}

StateMembers& StateMembers::holds(const std::string& key, unsigned entryKinds, const std::string& within)
{
    listed(key, ListKind, within).entryKinds = entryKinds;
    return *this;
}

const StateMembers::Member* StateMembers::find(const std::string& within, const std::string& key) const
{
    // The first match wins, so a key read twice keeps its first listing.
    for (const Member& member : members)
        if (member.within == within && member.key == key && !member.required)
            return &member;
    return nullptr;
}

const StateMembers::Member* StateMembers::olderKeyOf(const std::string& within, const std::string& key) const
{
    for (const Member& member : members)
        if (member.within == within && member.standsFor == key)
            return &member;
    return nullptr;
}

} // namespace Znt
