/*
 * Pairs four effect identifiers with functions that build the matching type, and hands each pair
 * to the shared effect factory along with the module table's entry for that identifier.
 */
#include "engine/modules/effects/ModuleKindCreators.h"

#include "engine/modules/chains/EffectsBus.h"
#include "engine/modules/chains/ParallelEffectChain.h"
#include "engine/modules/filters/ZntButterFilter.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/ModuleTable.h"

namespace Znt {

namespace {

// Each instantiation is a plain function with one common signature, so its address can serve as a
// creator.
template <class T>
ZntEffect* create(ZntInstrument* instrument, const std::string& name)
{
    return new T(instrument, name);
}

void registerEffect(const char* id, Tamber::ModuleCreator<ZntEffect> creator)
{
    Tamber::GlobalFactory<ZntEffect>::getInstance()->registerCreator(id, creator, findModuleInfo(id));
}

} // namespace

void registerModuleKindCreators()
{
    registerEffect("@TRF0", &create<ZntButterFilter::ButterFilter12>);
    registerEffect("@TRF", &create<ZntButterFilter::ButterFilter24>);
    registerEffect("@ParallelChain", &create<ParallelEffectChain>);
    registerEffect("@FxBus", &create<EffectsBus>);
}

} // namespace Znt
