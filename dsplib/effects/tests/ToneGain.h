#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

namespace TestSupport {

/** The gain in dB of a steady tone through the bench's effect: the effect is prepared
    afresh (settings applied at once), then settles for settleSeconds before whole periods
    of at least a tenth of a second are measured in its left output. */
inline double toneGainDb(Q7EffectBench& bench, double hz, double settleSeconds = 0.3)
{
    const double rate = bench.stream().sampleRate;
    bench.prepare();
    const auto settle = static_cast<std::int64_t>(rate * settleSeconds);
    const double periods = std::max(2.0, std::floor(hz * 0.1));
    const auto measured = static_cast<std::int64_t>(std::llround(periods * rate / hz));
    const auto input = Q7Signals::sine(settle + measured, hz, rate, 0.25f);
    const auto output = bench.run(input).output.channel(0);
    return Q7Signals::decibels(Q7Signals::toneAmplitude(Q7Signals::slice(output, settle, measured), hz, rate),
                               Q7Signals::toneAmplitude(Q7Signals::slice(input, settle, measured), hz, rate));
}

/** How often a signal changes sign (twice per cycle of a tone). */
inline int signChanges(const std::vector<float>& signal)
{
    int changes = 0;
    for (std::size_t i = 1; i < signal.size(); ++i)
        changes += (signal[i - 1] < 0.0f) != (signal[i] < 0.0f);
    return changes;
}

} // namespace TestSupport
