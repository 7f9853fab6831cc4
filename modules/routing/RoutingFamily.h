#pragma once

#include "engine/modules/registry/FamilyMember.h"
#include "modules/routing/BusSendEffect.h"
#include "modules/routing/Crossover2BandsEffect.h"
#include "modules/routing/Crossover3BandsEffect.h"
#include "modules/routing/Crossover4BandsEffect.h"
#include "modules/routing/MidSideProcessorEffect.h"

#include <tuple>

namespace Znt {

// The routing modules, one line each: registerRoutingCreators attaches their creators to their rows of
// the module table, the family's conformance suite checks every one and the benchmark times them. A
// new module adds its line here (with its include) and its row of the table.
// clang-format off
using RoutingFamily = std::tuple<
    Member<Crossover2BandsEffect>,
    Member<Crossover3BandsEffect>,
    Member<Crossover4BandsEffect>,
    Member<MidSideProcessorEffect>,
    Member<BusSendEffect>>;
// clang-format on

} // namespace Znt
