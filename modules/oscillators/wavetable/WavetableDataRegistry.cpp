/*
 * Looks sets up by key through weak references; storing keeps a live set in place, and otherwise
 * removes the expired entry before adding the new one.
 */
#include "modules/oscillators/wavetable/WavetableDataRegistry.h"

namespace Znt::Osc {

std::shared_ptr<const WavetableSet> WavetableDataRegistry::findLive(const WavetableSetKey& key) const
{
    const auto found = find(key);
    return found ? found->lock() : nullptr;
}

void WavetableDataRegistry::store(const WavetableSetKey& key, const std::shared_ptr<const WavetableSet>& set)
{
    if (findLive(key) != nullptr)
        return;
    remove(key);
    add(key, std::weak_ptr<const WavetableSet>(set));
}

} // namespace Znt::Osc
