#include "bridge/BridgeCreators.h"
#include "bridge/BridgedEffects.h"
#include "bridge/ZntQ7Effect.h"
#include "engine/modules/testing/ModuleConformance.h"

#include <string>
#include <tuple>
#include <type_traits>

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

/** The member of the bridged list over library class X. */
template <class X, class Members>
struct BridgedMemberOf;

template <class X, class First, class... Rest>
struct BridgedMemberOf<X, std::tuple<First, Rest...>>
    : std::conditional_t<std::is_same_v<typename First::Library, X>, std::type_identity<First>,
                         BridgedMemberOf<X, std::tuple<Rest...>>>
{
};

// A bridged module's identifier is its row's, "@Q7" and its class name from the list:
// no probe module, which would instantiate the whole bridge template once per class here.
template <class X>
struct ModuleIdentifier<ZntQ7Effect<X>>
{
    static std::string of(TestInstrument&)
    {
        return bridgedModuleId(BridgedMemberOf<X, BuiltBridgedEffects>::type::className);
    }
};

// Every bridged effect whose library class exists: a row turned on joins by itself.
using BridgedModules = BridgedModulesOf<BuiltBridgedEffects>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(BridgeConformance, ModuleConformance, BridgedModules);

} // namespace Znt::Testing
