#pragma once

#include "dsplib/core/Q7Registry.h"
#include "dsplib/effects/registry/Q7ClassName.h"

#include <cstdint>

namespace Fenn::Q7M {

/** Who makes a library effect: patches by its class name, the bridge as an engine module, or both. */
enum class EffectReach
{
    PatchesAndBridge,
    PatchesOnly,
    BridgeOnly
};

/** One line of the list of library effects: the class, its class name, who makes it and its registry kind. */
template <class X, Q7ClassName Name, EffectReach Reach, std::int32_t Kind = Q7Registry::Effect>
struct LibraryEffect
{
    using Library = X;
    static constexpr const char* className = Name.text;
    static constexpr std::int32_t kind = Kind;
    /** Given to the registry, so that a patch makes it by class name. */
    static constexpr bool madeByName = Reach != EffectReach::BridgeOnly;
    /** Run by the bridge as the engine effect module of row "@Q7" + class name. */
    static constexpr bool bridged = Reach != EffectReach::PatchesOnly;
};

/** Made by name in patches and bridged to its "@Q7" row. */
template <class X, Q7ClassName Name, std::int32_t Kind = Q7Registry::Effect>
using Bridged = LibraryEffect<X, Name, EffectReach::PatchesAndBridge, Kind>;

/** Made by name in patches only: no row of the module table. */
template <class X, Q7ClassName Name, std::int32_t Kind = Q7Registry::Effect>
using PatchOnly = LibraryEffect<X, Name, EffectReach::PatchesOnly, Kind>;

/** Bridged only: its name is not one the registry knows. */
template <class X, Q7ClassName Name>
using BridgeOnly = LibraryEffect<X, Name, EffectReach::BridgeOnly>;

} // namespace Fenn::Q7M
