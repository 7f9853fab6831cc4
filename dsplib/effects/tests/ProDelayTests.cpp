/*
 * Tests a delay effect through its audio output, its MIDI input and the values it hands out under
 * four-character keys. Parameters are set directly on the effect, and a run of silence lets them
 * take hold before a signal is sent in. Some values change by being read: the clear report runs
 * out and the held peak drops, so the number and order of reads matter.
 */
#include "dsplib/effects/delay/ProDelay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::ProDelay;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

// The normalised Time for a free time in ms.
float timeFor(float ms)
{
    // Inverts ms = 1 + 3999 * v * v: 1 ms gives 0, 100 ms about 0.157 and 4000 ms gives 1. Below 1
    // ms the root would be of a negative number.
    return std::sqrt((ms - 1.0f) / 3999.0f);
}

// A clean digital echo: no feedback, no modulation, wet only.
void cleanEcho(ProDelay& delay, float ms)
{
    // Nothing here prepares the effect again, so both callers run 44100 samples of silence before
    // they send a signal.
    delay.setParameter(ProDelay::Mode, 0.0f);
    delay.setParameter(ProDelay::Time, timeFor(ms));
    delay.setParameter(ProDelay::Feedback, 0.0f);
    delay.setParameter(ProDelay::VibratoOn, 0.0f);
    delay.setParameter(ProDelay::Mix, 1.0f);
}

} // namespace

TEST(ProDelay, CloseTapsLoseLevelAsTheDiffusionSmearsThem)
{
    struct Case
    {
        float tapWidth;
        float gains[4];
        const char* why;
    };
    const Case cases[] = {
        {0.0f, {0.5f, 0.5f, 0.5f, 0.5f}, "Time 2 at 0, full diffusion, no tap width: every gain halves"},
        {1.0f, {1.0f, 0.0f, 0.0f, 1.0f}, "full tap width: each line at its own tap"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<ProDelay>();
        delay.setParameter(ProDelay::Time2, 0.0f);
        delay.setParameter(ProDelay::DiffDepth, 1.0f);
        delay.setParameter(ProDelay::TapWidth, c.tapWidth);
        // The test reads the gain targets and not the gains in use, so a short run is enough.
        bench.run(silence(512));
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(delay.tapGainTarget(k), c.gains[k]) << c.why << ", gain " << k;
    }
}

TEST(ProDelay, AnAutomaticClearIsReportedForFiveReads)
{
    Q7EffectBench bench;
    auto& delay = bench.create<ProDelay>();
    delay.setParameter(ProDelay::FdbkResetOn, 1.0f);
    delay.setParameter(ProDelay::FdbkResetThresh, 0.0f);
    bench.run(silence(44100));
    // Uses up reports that the silent run may have left, so that the reads below count only the
    // clear caused by the loud sine.
    for (int read = 0; read < 5; ++read)
        (void)bench.readValue<float>(kxFourCC("trig"));
    bench.run(sine(4410, 1000.0, 44100.0, 0.8f));
    // No audio runs between the reads, so no new clear can refill the count. An empty result would
    // also fail, since it equals neither 1 nor 0.
    for (int read = 0; read < 5; ++read)
        EXPECT_EQ(bench.readValue<float>(kxFourCC("trig")), 1.0f) << "read " << read;
    EXPECT_EQ(bench.readValue<float>(kxFourCC("trig")), 0.0f);
}

TEST(ProDelay, AllSoundOffAndKeyFortyThreeClearTheMemory)
{
    // Controller 120 is All Sound Off; the low half of the status byte is the channel. The second
    // channel's message is accepted too, but must leave the memory alone.
    const unsigned char firstChannel[3] = {0xB0, 120, 0};
    const unsigned char secondChannel[3] = {0xB1, 120, 0};
    enum class Request
    {
        Nothing,
        KeyFortyThree,
        MidiFirstChannel,
        MidiSecondChannel
    };
    const struct
    {
        Request request;
        bool cleared;
    } cases[] = {{Request::Nothing, false},
                 {Request::KeyFortyThree, true},
                 {Request::MidiFirstChannel, true},
                 {Request::MidiSecondChannel, false}};
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<ProDelay>();
        cleanEcho(delay, 300.0f);
        bench.run(silence(44100));
        // At 44.1 kHz the 300 ms echo comes 13230 samples after the impulse, so it is still in the
        // memory when the request arrives and would sound in the next run.
        bench.run(impulse(512));
        if (c.request == Request::KeyFortyThree)
        {
            EXPECT_TRUE(bench.writeData(43, nullptr, 0));
        }
        else if (c.request != Request::Nothing)
        {
            EXPECT_TRUE(delay.midiEvent(c.request == Request::MidiFirstChannel ? firstChannel : secondChannel));
        }
        const auto after = bench.run(silence(44100));
        // What the loop's filters still hold after a clear comes back as a faint trace only.
        const float left = peak(after.output.channel(0));
        if (c.cleared)
        {
            EXPECT_LT(left, 0.01f) << static_cast<int>(c.request);
        }
        else
        {
            EXPECT_GT(left, 0.3f) << static_cast<int>(c.request);
        }
    }
    Q7EffectBench bench;
    bench.create<ProDelay>();
    EXPECT_FALSE(bench.writeData(44, nullptr, 0));
}

TEST(ProDelay, TheEchoComesAtTheSetTimeAndTheEqBoostsByTheDecibelsShown)
{
    float level[2] = {};
    for (const bool boost : {false, true})
    {
        Q7EffectBench bench;
        auto& delay = bench.create<ProDelay>();
        cleanEcho(delay, 100.0f);
        delay.setParameter(ProDelay::EQGain, boost ? 1.0f : 0.5f);
        bench.run(silence(44100));
        const auto result = bench.run(sine(2 * 44100, 1000.0, 44100.0, 0.1f));
        const auto& out = result.output.channel(0);
        // The echo is due at sample 4410, so checking 4000 samples leaves a margin before it.
        EXPECT_LT(peak(slice(out, 0, 4000)), 1e-4f) << "nothing before the echo";
        level[boost ? 1 : 0] = rms(slice(out, 44100, 44100));
    }
    // Makes sure there is an echo at all, because the ratio below would mean nothing between two
    // silent runs.
    EXPECT_GT(level[0], 0.02f);
    EXPECT_NEAR(decibels(level[1], level[0]), 12.0, 0.5);
}

TEST(ProDelay, MetersAndTheEnvelopeAreReadAsOneFloat)
{
    Q7EffectBench bench;
    bench.create<ProDelay>();
    bench.run(sine(8192, 440.0, 44100.0, 0.5f));
    const auto first = bench.readValue<float>(kxFourCC("omtl"));
    const auto second = bench.readValue<float>(kxFourCC("omtl"));
    ASSERT_TRUE(first && second);
    EXPECT_GT(*first, 0.9f) << "about -6 dB reads 0.94";
    // Half the peak is 6.02 dB less, and the reading moves by 0.01 per decibel: 0.94 is followed
    // by about 0.88.
    EXPECT_NEAR(*first - *second, 0.0602f, 0.001f) << "each read halves the held peak";
    EXPECT_TRUE(bench.readValue<float>(kxFourCC("envF")));
    EXPECT_TRUE(bench.readData(kxFourCC("xxxx")).empty());
}
