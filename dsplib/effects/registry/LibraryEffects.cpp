/*
 * Unpacks the tuple type LibraryEffectList and registers, in list order, the creator, class name
 * and kind of each entry with madeByName set. The list arrives as a null pointer used for its type
 * alone.
 */
#include "dsplib/effects/registry/LibraryEffects.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/effects/registry/LibraryEffectList.h"

namespace Fenn::Q7M {

namespace {

template <class Effect>
void registerLibraryEffectByName(Q7Registry& registry)
{
    // For a BridgeOnly entry the create call is discarded at compile time.
    if constexpr (Effect::madeByName)
        registry.registerDSP(Effect::className, &Q7Registry::create<typename Effect::Library>, Effect::kind);
}

template <class... Effects>
void registerLibraryEffectsByName(Q7Registry& registry, std::tuple<Effects...>*)
{
    (registerLibraryEffectByName<Effects>(registry), ...);
}

} // namespace

void registerLibraryEffects(Q7Registry& registry)
{
    registerLibraryEffectsByName(registry, static_cast<LibraryEffectList*>(nullptr));
}

} // namespace Fenn::Q7M
