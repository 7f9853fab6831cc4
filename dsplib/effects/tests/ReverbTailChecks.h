#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

// What the reverbs' tests share: benches at a rate, the levels of a response, and what
// every reverb's tail must do once its input stops, checked alike for each.
namespace TestSupport {

/** The bench's settings at another sample rate. */
inline Q7BenchSettings benchAt(float sampleRate)
{
    Q7BenchSettings settings;
    settings.sampleRate = sampleRate;
    return settings;
}

/** The levels (RMS) of a response's consecutive windows of the given seconds. */
inline std::vector<float> windowLevels(const std::vector<float>& response, float sampleRate, float seconds)
{
    const auto window = static_cast<std::int64_t>(seconds * sampleRate);
    std::vector<float> levels;
    for (std::int64_t start = 0; start + window <= static_cast<std::int64_t>(response.size()); start += window)
        levels.push_back(Q7Signals::rms(Q7Signals::slice(response, start, window)));
    return levels;
}

inline bool hasSubnormalSample(const std::vector<float>& signal)
{
    return std::any_of(signal.begin(), signal.end(), [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });
}

/** Half a second of noise into a fresh Reverb at its defaults, then ten seconds of
    silence, flagged silent or not: the last second stays below limit with no subnormal
    sample in it, and flagged silence leaves the reverb at rest. */
template <class Reverb>
void expectSilenceAfterTheTail(float limit)
{
    for (const bool flagged : {true, false})
    {
        Q7EffectBench bench;
        bench.template create<Reverb>();
        bench.run(Q7Signals::noise(22050, 0.5f, 11));
        Q7RunOptions options;
        options.flagSilentInput = flagged;
        const auto quiet = bench.run(Q7Signals::silence(static_cast<std::int64_t>(rate * 10.0f)), options);
        const auto last = Q7Signals::slice(quiet.output.channel(0), static_cast<std::int64_t>(rate * 9.0f),
                                           static_cast<std::int64_t>(rate));
        EXPECT_LT(Q7Signals::peak(last), limit) << (flagged ? "flagged" : "unflagged");
        EXPECT_FALSE(hasSubnormalSample(last));
        if (flagged)
        {
            EXPECT_TRUE(quiet.reportedSilent(quiet.blockFlags.size() - 1)) << "at rest once the tail has died";
        }
    }
}

} // namespace TestSupport
