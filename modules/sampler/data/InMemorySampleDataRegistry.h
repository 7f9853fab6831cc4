#pragma once

#include "framework/singletons/Executionner.h"
#include "framework/singletons/Registry.h"

#include <map>
#include <memory>
#include <mutex>

namespace Znt {

class InMemorySampleData;
class SampleMetaData;

// The process-wide decoded samples by description, held by weak reference: a
// sample's data lives while some sampler or display holds it and is decoded once
// however many instances play it. Used from the UI thread and the sample-loader
// thread; created on first use and deleted by the teardown registry.
class InMemorySampleDataRegistry
    : public Tamber::Registry<std::weak_ptr<InMemorySampleData>, const SampleMetaData*,
                              std::map<const SampleMetaData*, std::weak_ptr<InMemorySampleData>>, std::mutex>,
      public Tamber::Singleton<InMemorySampleDataRegistry>
{
public:
    InMemorySampleDataRegistry() = default;

    /**
     * The live data of description, or null. With a maker, a missing or dead entry
     * is replaced by maker()'s data under the same lock, and created says so.
     */
    template <class Maker>
    std::shared_ptr<InMemorySampleData> findOrCreate(const SampleMetaData* description, Maker&& maker, bool& created)
    {
        std::lock_guard lock(mutex_);
        created = false;
        auto& entry = map_[description];
        if (auto alive = entry.lock())
            return alive;
        auto fresh = maker();
        entry = fresh;
        created = fresh != nullptr;
        if (!created)
            map_.erase(description);
        return fresh;
    }

    /**
     * Removes the entry of description when its data is gone. A data object that is
     * being destroyed calls it; an entry that another thread already refilled with
     * new data stays.
     */
    void forgetExpired(const SampleMetaData* description);
};

} // namespace Znt
