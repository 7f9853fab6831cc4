#pragma once

#include "framework/voices/IVoiceManager.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace Tamber {

// The voice manager of one voice class (one instance per module kind). The
// owning module creates it with its output channel count and pool capacity (1
// when the module runs globally) and fills the pool before the first note, so
// every voice exists before it is needed.
template <class T>
class VoiceManager : public IVoiceManager
{
public:
    using IVoiceManager::IVoiceManager;

    ~VoiceManager() override = default;

    /** Fills every free place of the pool with a new T built from args (UI thread, before first use). */
    template <class... Args>
    void fillPool(Args&&... args)
    {
        Pool& pool = getPool();
        while (pool.getTop() < pool.getCapacity())
        {
            auto voice = std::make_unique<T>(args...);
            if (!pool.add(voice.get()))
                break;
            voice.release();
        }
    }
};

} // namespace Tamber
