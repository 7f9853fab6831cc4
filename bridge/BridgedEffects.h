#pragma once

#include "dsplib/effects/registry/LibraryEffectList.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Znt {

/** The members of a list of library effects that the bridge runs. */
template <class Effects>
struct BridgedMembersOf;

template <class... Effects>
struct BridgedMembersOf<std::tuple<Effects...>>
{
    using type = decltype(std::tuple_cat(
        std::declval<std::conditional_t<Effects::bridged, std::tuple<Effects>, std::tuple<>>>()...));
};

// The bridged effects, read from the library's own list (LibraryEffectList.h), where
// a library class that lands adds its line: the bridge family attaches their creators
// to their "@Q7" rows and the conformance suite checks every one. The other "@Q7"
// rows of the module table make nothing.
using BuiltBridgedEffects = BridgedMembersOf<Fenn::Q7M::LibraryEffectList>::type;

/** The module identifier of a bridged library class: "@Q7" and its class name. */
inline std::string bridgedModuleId(const char* className)
{
    return std::string("@Q7") + className;
}

} // namespace Znt
