#include "dsplib/effects/beat/GrooveFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Fenn::Q7M {

void GrooveFeed::poll(kxDSP_Parent* parent) noexcept
{
    if (--countdown > 0)
        return;
    countdown = 10;
    if (parent == nullptr)
        return;
    std::size_t size = 0;
    const void* data = parent->getData(key, &size);
    // A short answer would be read past its end.
    if (data == nullptr || size < recordBytes)
        return;
    float record[GrooveOffset::numSteps];
    std::memcpy(record, data, recordBytes);
    for (std::size_t i = 0; i < offsets.size(); ++i)
    {
        // An offset is a share of a step: anything that is not a number, or beyond a
        // bar, would stall the step clock.
        const float v = std::isfinite(record[i]) ? std::clamp(record[i], -4.0f, 4.0f) : 0.0f;
        offsets[i].store(v, std::memory_order_relaxed);
    }
    published.fetch_add(1, std::memory_order_release);
}

void GrooveFeed::takeUp(GrooveOffset& groove) noexcept
{
    const std::uint32_t latest = published.load(std::memory_order_acquire);
    if (latest == taken)
        return;
    taken = latest;
    float record[GrooveOffset::numSteps];
    for (std::size_t i = 0; i < offsets.size(); ++i)
        record[i] = offsets[i].load(std::memory_order_relaxed);
    groove.setGroove(record);
}

} // namespace Fenn::Q7M
