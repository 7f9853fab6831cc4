#pragma once

#include "engine/modules/registry/FamilyMember.h"
#include "modules/reverbs/ZntOrbitVerb.h"

#include <tuple>

namespace Znt {

// The reverb modules, one line each: registerReverbCreators attaches their creators to their rows of
// the module table, the family's conformance suite checks every one and the benchmark times them. A
// new module adds its line here (with its include) and its row of the table.
// clang-format off
using ReverbFamily = std::tuple<
    Member<ZntOrbitVerb>>;
// clang-format on

} // namespace Znt
