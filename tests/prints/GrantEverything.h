#pragma once

#include "dsplib/core/kxObserver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/** A host budget without limits, for the benchmarks and the module prints: every voice asked for is granted. */
struct GrantEverything : Fenn::Q7M::kxObserver
{
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t, void* data, std::size_t size, float) override
    {
        if (kind == Fenn::Q7M::kxEventVoiceRequest && data != nullptr && size >= sizeof(std::int32_t))
        {
            const std::int32_t yes = 1;
            std::memcpy(data, &yes, sizeof yes);
        }
    }
};
