#include "engine/modules/base/StateMembers.h"

#include <cstdint>

namespace Znt {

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

const char* expectedStateKinds(unsigned kinds)
{
    switch (kinds)
    {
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
    members.push_back({within, key, kinds, {}, false});
    return *this;
}

StateMembers& StateMembers::readInPlaceOf(const char* older, const char* newer, unsigned kinds, const char* within)
{
    members.push_back({within, older, kinds, newer, false});
    return *this;
}

StateMembers& StateMembers::require(const char* key, const char* within)
{
    // Of the kind written: the listing adds no kind of its own.
    members.push_back({within, key, 0, {}, true});
    return *this;
}

StateMembers& StateMembers::namesModule(const char* key, const char* within)
{
    for (Member& member : members)
        if (member.within == within && member.key == key && !member.required)
        {
            member.namesModule = true;
            return *this;
        }
    members.push_back({within, key, TextKind, {}, false, true});
    return *this;
}

const StateMembers::Member* StateMembers::find(const std::string& within, const std::string& key) const
{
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
