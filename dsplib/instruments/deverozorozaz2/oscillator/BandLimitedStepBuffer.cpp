#include "dsplib/instruments/deverozorozaz2/oscillator/BandLimitedStepBuffer.h"

#include <algorithm>
#include <cstddef>

#include "dspblocks/oscillators/BandLimitedImpulseTable.h"

namespace Fenn::Q7M {

void BandLimitedStepBuffer::reset() noexcept
{
    ring.fill(0.0f);
    writeIndex = 0;
    previousPhase = 1.0f;
    level = 0.0f;
    output = 0.0f;
    extraLevel = 0.0f;
    extraPhase = 1.0f;
}

void BandLimitedStepBuffer::insertStep(float fraction, float height) noexcept
{
    const float position = std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(bandLimitedImpulsePhases);
    auto i = static_cast<std::int32_t>(position);
    float t = position - static_cast<float>(i);
    // A step one whole sample ago reads position 64 of each tap, which is position 0 of
    // the next: read it as the end of position 63 so the last tap stays inside the table.
    if (i >= bandLimitedImpulsePhases)
    {
        i = bandLimitedImpulsePhases - 1;
        t = 1.0f;
    }
    const float* table = bandLimitedImpulseTable.data();
    float sum = 0.0f;
    for (std::int32_t k = 0; k < ringSize; ++k)
    {
        const std::int32_t e = i + bandLimitedImpulsePhases * k;
        const float tap = table[e] + (table[e + 1] - table[e]) * t;
        const float applied = height * tap;
        ring[static_cast<std::size_t>((writeIndex + k) & (ringSize - 1))] += applied;
        sum += applied;
    }
    level += sum;
}

} // namespace Fenn::Q7M
