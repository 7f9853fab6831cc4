#pragma once

#include "engine/modules/registry/FamilyMember.h"
#include "modules/chains/EffectsBus.h"
#include "modules/chains/ParallelEffectChain.h"

#include <tuple>

namespace Znt {

// The effect containers, one line each: registerChainCreators attaches their creators to their rows of
// the module table, the family's conformance suite checks every one and the benchmark times them. A
// new module adds its line here (with its include) and its row of the table.
// clang-format off
using ChainFamily = std::tuple<
    Member<ParallelEffectChain>,
    Member<EffectsBus>>;
// clang-format on

} // namespace Znt
