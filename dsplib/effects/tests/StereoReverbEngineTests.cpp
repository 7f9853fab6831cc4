// The late reverb that the synth chains carry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/effects/reverb/StereoReverbEngine.h"
#include "tests/support/AllocationCounter.h"

namespace {

using Fenn::Q7M::StereoReverbEngine;
using namespace TestSupport::Q7Signals;

using TestSupport::rate;

// The tests below fill this by position, so the order of the fields matters: decay comes before
// highDecay, unlike the order of the calls in apply().
struct Settings
{
    float density = 0.5f;
    float size = 0.5f;
    float ambience = 0.5f;
    float lowDecay = 0.5f;
    float decay = 0.5f;
    float highDecay = 0.5f;
};

// The two crossovers stay at fixed values, so a test varies the six fields of Settings and nothing
// else.
void apply(StereoReverbEngine& engine, const Settings& s)
{
    engine.setDensity(s.density);
    engine.setSize(s.size);
    engine.setAmbience(s.ambience);
    engine.setLowDecay(s.lowDecay);
    engine.setHighCrossover(0.4f);
    engine.setLowCrossover(0.75f);
    engine.setHighDecay(s.highDecay);
    engine.setDecayTime(s.decay);
}

/** The engine's answer to left and right signals, processed in blocks of 512. */
std::vector<std::vector<float>> run(StereoReverbEngine& engine, std::vector<float> left, std::vector<float> right)
{
    // The engine works in place on the copies taken as arguments. Its echoes stay inside it
    // between calls, so a second run with silence returns the tail of the first. The last block
    // may be shorter: 22050 samples end with one of 34.
    for (std::size_t start = 0; start < left.size(); start += 512)
    {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(512, left.size() - start));
        engine.processSwapped(left.data() + start, right.data() + start, n);
    }
    return {left, right};
}

TEST(StereoReverbEngine, ALeftImpulseRingsOnBothSidesAndDies)
{
    StereoReverbEngine engine;
    engine.setSampleRate(rate);
    apply(engine, Settings{});
    // The right input is silent, so whatever sounds on the right has crossed over inside the
    // engine.
    const auto out = run(engine, impulse(4 * 44100), silence(4 * 44100));
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        // The window runs from 50 ms to 550 ms and leaves out the impulse itself.
        EXPECT_GT(rms(slice(out[c], 2205, 22050)), 1e-4f) << "echoes of the left input reach this side";
        EXPECT_LT(rms(slice(out[c], 3 * 44100, 44100)), 0.01f * rms(slice(out[c], 2205, 22050)))
            << "the tail has fallen by 40 dB after three seconds";
    }
}

TEST(StereoReverbEngine, ALongerDecayTimeLeavesMoreTail)
{
    // Tail energy one to two seconds after an impulse, by decay setting.
    std::vector<float> tails;
    for (const float decay : {0.2f, 0.5f, 0.8f})
    {
        // A new engine for each setting keeps the tail of one decay out of the measurement of the
        // next.
        StereoReverbEngine engine;
        engine.setSampleRate(rate);
        Settings s;
        s.decay = decay;
        apply(engine, s);
        const auto out = run(engine, impulse(2 * 44100), impulse(2 * 44100));
        tails.push_back(rms(slice(out[0], 44100, 44100)));
    }
    EXPECT_LT(tails[0], tails[1]);
    EXPECT_LT(tails[1], tails[2]);
}

TEST(StereoReverbEngine, LessHighDecayDarkensTheTail)
{
    // Treble around 8 kHz half a second into the tail, against the same mids.
    std::vector<float> trebleShare;
    for (const float highDecay : {0.1f, 0.5f})
    {
        StereoReverbEngine engine;
        engine.setSampleRate(rate);
        Settings s;
        s.highDecay = highDecay;
        apply(engine, s);
        const auto out = run(engine, noise(22050, 0.5f, 3), noise(22050, 0.5f, 4));
        // The same engine goes on with silent input, so this output is tail alone.
        const auto tail = run(engine, silence(22050), silence(22050));
        // Samples 11025 to 15434, from 0.25 s to 0.35 s after the noise stops. They hold 800 whole
        // periods of 8 kHz and 100 of 1 kHz, so neither tone leaks into the other's reading.
        const auto window = slice(tail[0], 11025, 4410);
        // Dividing by the mids cancels differences in overall level between the two settings; the
        // tiny addend prevents a division by zero.
        trebleShare.push_back(toneAmplitude(window, 8000.0, rate) / (toneAmplitude(window, 1000.0, rate) + 1e-12f));
    }
    EXPECT_LT(trebleShare[0], trebleShare[1]);
}

TEST(StereoReverbEngine, EverySettingAtItsEndsStaysBounded)
{
    // Long decays with boosted bass and treble are where a loop could gain energy.
    const Settings cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},   {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},   {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {1.0f, 0.05f, 0.0f, 0.54f, 1.0f, 1.0f},
    };
    for (const Settings& s : cases)
    {
        StereoReverbEngine engine;
        engine.setSampleRate(rate);
        apply(engine, s);
        // One second of noise fills the loops; its output is not needed.
        run(engine, noise(44100, 0.5f, 7), noise(44100, 0.5f, 8));
        const auto out = run(engine, silence(5 * 44100), silence(5 * 44100));
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE(allFinite(out[c]));
            // The fifth second of silence is compared with the first. The small addend lets a tail
            // pass that has already died away in both.
            EXPECT_LT(rms(slice(out[c], 4 * 44100, 44100)), rms(slice(out[c], 0, 44100)) + 1e-9f)
                << "the tail falls, it never grows";
        }
    }
}

TEST(StereoReverbEngine, ClearSilencesTheTailAndNothingButTheRateAllocates)
{
    StereoReverbEngine engine;
    engine.setSampleRate(rate);
    // Leaves a tail in the engine, so that there is something for clear() to remove.
    run(engine, noise(8192, 0.5f, 1), noise(8192, 0.5f, 2));
    std::vector<float> left = silence(4096);
    std::vector<float> right = silence(4096);
    {
        // The counter starts after the buffers and the sample rate are set up, because those may
        // allocate. Inside, processSwapped is called directly, since run() takes its vectors by
        // value and would allocate itself.
        TestSupport::AllocationCounter counter;
        apply(engine, Settings{0.9f, 0.2f, 1.0f, 0.3f, 0.9f, 0.8f});
        engine.clear();
        engine.processSwapped(left.data(), right.data(), 4096);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // The input was silent, so any sound here could come only from echoes that survived clear().
    EXPECT_LT(peak(left), 1e-12f);
    EXPECT_LT(peak(right), 1e-12f);
}

TEST(StereoReverbEngine, WithoutASampleRateTheInputPassesUntouched)
{
    StereoReverbEngine engine;
    // The settings are applied with no rate set, so the setters must cope with an engine in that
    // state as well.
    apply(engine, Settings{});
    const auto in = noise(512, 0.5f, 3);
    const auto out = run(engine, in, in);
    // Compared for exact equality: without a rate the samples are not even scaled.
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

} // namespace
