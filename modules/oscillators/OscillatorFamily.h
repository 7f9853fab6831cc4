#pragma once

#include "engine/modules/registry/FamilyMember.h"
#include "modules/oscillators/BrevoOsc.h"
#include "modules/oscillators/VireoOsc.h"
#include "modules/oscillators/WavetableOsc.h"

#include <tuple>

namespace Znt {

// The oscillator modules, one line each: registerOscillatorCreators attaches their creators to their
// rows of the module table, the family's conformance suite checks every one and the benchmark times
// them. A new module adds its line here (with its include) and its row of the table.
// clang-format off
using OscillatorFamily = std::tuple<
    Member<Osc::WavetableOsc>,
    Member<Osc::BrevoOsc>,
    Member<Osc::VireoOsc>>;
// clang-format on

} // namespace Znt
