#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Signals and measures for the tests of the effects that add noise to their input.
namespace TestSupport::NoiseSignals {

/** What an effect added to each sample: output minus input. */
inline std::vector<float> added(const std::vector<float>& output, const std::vector<float>& input)
{
    std::vector<float> difference(output.size());
    for (std::size_t i = 0; i < difference.size(); ++i)
        difference[i] = output[i] - input[i];
    return difference;
}

/** Bursts of 40 samples every 50 ms (at 44.1 kHz) on silence: transients a trigger hears. */
inline std::vector<float> clicks(std::int64_t frames, float amplitude)
{
    std::vector<float> signal(static_cast<std::size_t>(frames), 0.0f);
    for (std::int64_t i = 0; i < frames; i += 2205)
        for (std::int64_t k = i; k < std::min(frames, i + 40); ++k)
            signal[static_cast<std::size_t>(k)] = k % 2 == 0 ? amplitude : -amplitude;
    return signal;
}

} // namespace TestSupport::NoiseSignals
