/*
 * Checks a rotary speaker simulation with a horn and a drum whose speed can be slow, fast or
 * stopped. Speed changes make the rotors turn up, turn down or drift to fixed parking places, and
 * the tests read positions, speeds and delay steps from the effect between runs. The rest covers
 * its edges: a dry mix, zero width, both cabinet models and the cabinet filter's size at different
 * sample rates. Values set before prepare() count as the starting state, whereas later ones start
 * a gradual change.
 */
#include "dsplib/effects/modulation/RotarySpeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::RotarySpeaker;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

constexpr float slow = 0.0f;
// Stop sits in the middle of the parameter's range, so the values do not run in order of speed.
constexpr float stop = 0.5f;
constexpr float fast = 1.0f;

} // namespace

// With stop chosen before stream setup the rotors must begin at their parking places. 512 frames
// are only about 12 ms, far too short for a slow approach to hide a wrong start.
TEST(RotarySpeaker, StopParksTheRotorsFromTheStart)
{
    Q7EffectBench bench;
    auto& rotary = bench.create<RotarySpeaker>();
    bench.setParameter("Speed", stop);
    bench.prepare();
    bench.run(noise(512, 0.5f, 1));
    EXPECT_NEAR(rotary.hornPosition(), 2.2f, 1e-3f);
    EXPECT_NEAR(rotary.drumPosition(), 0.33f, 1e-3f);
}

TEST(RotarySpeaker, StopBringsTurningRotorsToRestAtTheirParkingPlaces)
{
    for (const float from : {slow, fast})
    {
        Q7EffectBench bench;
        auto& rotary = bench.create<RotarySpeaker>();
        bench.setParameter("Speed", from);
        bench.run(noise(44100, 0.5f, 2));
        // Confirms that the horn really turns first. Otherwise a rotor that never left its place
        // would pass.
        EXPECT_GT(rotary.hornSpeed(), 0.0f);
        bench.setParameter("Speed", stop);
        // Twelve seconds leave time to slow down and then be drawn to the parking place, also from
        // full speed.
        bench.run(noise(44100 * 12, 0.5f, 3));
        // The stopped horn's speed still steps by one step about 0, which holds it a
        // little short of the place it is pulled to.
        EXPECT_NEAR(rotary.hornPosition(), 2.2f, 0.03f) << "from " << from;
        EXPECT_NEAR(rotary.drumPosition(), 0.33f, 0.01f) << "from " << from;
    }
}

TEST(RotarySpeaker, MixZeroPassesTheInputWithEitherCabinet)
{
    for (const float model : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        bench.create<RotarySpeaker>();
        bench.setParameter("Model", model);
        bench.setParameter("Mix", 0.0f);
        bench.prepare();
        // Left and right carry different noise, so swapped or mixed channels would show up as well
        // as a remainder of the effect.
        const auto left = noise(8192, 0.5f, 4);
        const auto right = noise(8192, 0.5f, 5);
        const auto result = bench.run(TestSupport::Q7AudioBuffer::fromChannels({left, right}));
        EXPECT_EQ(maxAbsDifference(result.output.channel(0), left), 0.0f) << "model " << model;
        EXPECT_EQ(maxAbsDifference(result.output.channel(1), right), 0.0f) << "model " << model;
    }
}

TEST(RotarySpeaker, TheTapsNeverReadAheadOfTheWriter)
{
    Q7EffectBench bench;
    auto& rotary = bench.create<RotarySpeaker>();
    bench.setParameter("Chorus", 1.0f);
    Q7RunOptions updates;
    updates.blockSize = 16;
    // Through speeding up, slowing down and stopping, at every rotor update.
    for (const float speed : {fast, slow, stop, fast})
    {
        bench.setParameter("Speed", speed);
        for (int block = 0; block < 2000; ++block)
        {
            bench.run(noise(16, 0.5f, static_cast<std::uint32_t>(block)), updates);
            // A positive step would move a tap ahead of the newest sample, into data that has not
            // been written yet. Both taps are checked after each block of 16 frames.
            ASSERT_LE(rotary.tapStep(0), 0.0f);
            ASSERT_LE(rotary.tapStep(1), 0.0f);
        }
    }
}

// The lane count grows with the sample rate so that the filter covers about the same time: 3 /
// 48000 and 12 / 192000 are both 62.5 microseconds. A fixed count would shift the cabinet's colour
// at high rates.
TEST(RotarySpeaker, TheCabinetLatticeStretchesItsDelayAtHighRates)
{
    struct Case
    {
        float rate;
        std::int64_t lanes;
    };
    for (const Case c :
         {Case{44100.0f, 3}, Case{48000.0f, 3}, Case{88200.0f, 6}, Case{96000.0f, 6}, Case{192000.0f, 12}})
    {
        Q7BenchSettings settings;
        settings.sampleRate = c.rate;
        Q7EffectBench bench(settings);
        auto& rotary = bench.create<RotarySpeaker>();
        EXPECT_EQ(rotary.latticeLanes(), c.lanes) << c.rate;
    }
}

TEST(RotarySpeaker, WidthZeroGivesIdenticalOutputs)
{
    Q7EffectBench bench;
    bench.create<RotarySpeaker>();
    bench.setParameter("Width", 0.0f);
    const auto result = bench.run(noise(8192, 0.5f, 6));
    EXPECT_LT(maxAbsDifference(result.output.channel(0), result.output.channel(1)), 1e-6f);
    // Two silent channels would be identical too, so the level is checked as well.
    EXPECT_GT(rms(result.output.channel(0)), 0.01f);
}
