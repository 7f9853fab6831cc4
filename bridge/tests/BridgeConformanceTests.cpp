#include "bridge/BridgeCreators.h"
#include "bridge/BridgedEffects.h"
#include "bridge/ZntQ7Effect.h"
#include "engine/modules/testing/ModuleConformance.h"

#include <tuple>

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerBridgeCreators(factory);
}

namespace Znt::Testing {

template <class Members>
struct BridgedModulesOf;

template <class... Members>
struct BridgedModulesOf<std::tuple<Members...>>
{
    using Types = ::testing::Types<ZntQ7Effect<typename Members::Library>...>;
};

// Every bridged effect whose library class exists: a row turned on joins by itself.
using BridgedModules = BridgedModulesOf<BuiltBridgedEffects>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(BridgeConformance, ModuleConformance, BridgedModules);

} // namespace Znt::Testing
