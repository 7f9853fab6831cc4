#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxObserver.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/tests/EventLog.h"

namespace TestSupport {

/**
    A beat effect with its song position moving on after every block, as a playing host
    moves it: the effect's steps and loop boundaries come from that position, which a
    bench alone leaves standing at the top of the song.
*/
template <class Effect>
class OnAPlayingTransport : public Effect
{
public:
    using Effect::Effect;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        Effect::process(inputs, outputs, numSamples, flags, offset);
        if (auto* stream = this->getStreamInfo())
            stream->advance(static_cast<std::int32_t>(numSamples));
    }
};

/** One event a DSP sent its observer. */
/** An event the log (EventLog) writes down. */
using SeenEvent = EventLog::Event;

/** The normalised value of item index of a menu of count items. */
inline float menuItem(int index, int count)
{
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

/**
    What a fresh Effect, set up by configure, makes of input on a stream whose block size
    is streamBlock, fed in process calls of callFrames frames (longer calls than the
    stream's block size must be run in pieces, never past the effect's block memory).
*/
template <class Effect, class Configure>
Q7AudioBuffer outputInCallsOf(std::int32_t streamBlock, std::int32_t callFrames, const std::vector<float>& input,
                              Configure configure)
{
    Fenn::Q7M::seedThreadRandom(7u);
    Q7BenchSettings settings;
    settings.blockSize = streamBlock;
    Q7EffectBench bench(settings);
    auto& effect = bench.create<Effect>();
    configure(effect);
    Q7RunOptions options;
    options.blockSize = callFrames;
    auto result = bench.run(input, options);
    EXPECT_EQ(result.allocations, 0u) << "calls of " << callFrames;
    return result.output;
}

} // namespace TestSupport
