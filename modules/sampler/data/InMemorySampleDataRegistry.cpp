/*
 * Erases an entry under the lock findOrCreate also takes, so no refill can slip between expiry
 * test and erase.
 */
#include "modules/sampler/data/InMemorySampleDataRegistry.h"

#include "modules/sampler/data/InMemorySampleData.h"

namespace Znt {

void InMemorySampleDataRegistry::forgetExpired(const SampleMetaData* description)
{
    std::lock_guard lock(mutex_);
    const auto found = map_.find(description);
    if (found != map_.end() && found->second.expired())
        map_.erase(found);
}

} // namespace Znt
