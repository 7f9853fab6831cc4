/*
 * Checks a spectral effect that works on frames of 2048 samples and keeps or drops single
 * frequency bins. Delay comes first: the reported latency, and wet and dry paths that are both
 * late by one frame. The remaining tests change a parameter or send a MIDI message, run noise
 * through the effect where needed, and then read from the engine of each channel which bins were
 * dropped or what gain they had. Noise is used there because it puts energy into bins across the
 * spectrum.
 */
#include "dsplib/effects/sieve/SoundSieve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Spectral;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

TEST(Spectral, TheLatencyIsReportedAsA4ByteIntegerOfOneFrame)
{
    Q7EffectBench bench;
    bench.create<Spectral>();
    EXPECT_EQ(bench.readData(Fenn::Q7M::kxFourCC("ltcy")).size(), 4u);
    // One frame of 2048 samples, the same delay the audio tests below measure.
    EXPECT_EQ(bench.readValue<std::int32_t>(Fenn::Q7M::kxFourCC("ltcy")), 2048);
    EXPECT_TRUE(bench.readData(Fenn::Q7M::kxFourCC("lfo ")).empty()) << "other keys give nothing";
}

TEST(Spectral, TheDefaultsGiveTheInputLateByOneFrame)
{
    Q7EffectBench bench;
    bench.create<Spectral>();
    // Quiet enough that no bin reaches the 0 dB power limit of Max Level.
    const auto input = sine(44100, 1000.0, 44100.0, 0.04f);
    const auto output = bench.run(input).output.channel(0);
    EXPECT_LT(peak(slice(output, 0, 682)), 1e-6f) << "nothing before the first frame is complete";
    // Wet only at the defaults: one frame late, at the engine's level of 2.25 x 0.5.
    const auto late = slice(output, 8192, 16384);
    // Starting 2048 samples earlier lines the input up with the output: late[0] is output sample
    // 8192 and early[0] is input sample 6144.
    const auto early = slice(input, 8192 - 2048, 16384);
    std::vector<float> scaled(early.size());
    for (std::size_t i = 0; i < early.size(); ++i)
        scaled[i] = 1.125f * early[i];
    // The scaled sine peaks at 0.045, so the tolerance is about 4 % of it.
    EXPECT_LT(maxAbsDifference(late, scaled), 0.002f);
}

TEST(Spectral, TheDryPathIsAsLateAsTheWetOne)
{
    Q7EffectBench bench;
    bench.create<Spectral>();
    bench.setParameter("Mix", 0.0f);
    bench.prepare();
    const auto input = noise(8192, 0.5f, 1);
    const auto output = bench.run(input).output.channel(0);
    // The tolerance is zero: the dry path is a pure delay, with no gain and no trace of the wet
    // signal.
    EXPECT_EQ(maxAbsDifference(slice(output, 2048, 6144), slice(input, 0, 6144)), 0.0f);
    EXPECT_EQ(peak(slice(output, 0, 2048)), 0.0f);
}

TEST(Spectral, DissolveAtFullDropsAlmostEveryBinAtEachReRoll)
{
    Q7EffectBench bench;
    auto& spectral = bench.create<Spectral>();
    bench.setParameter("Dissolve", 1.0f);
    bench.setParameter("Rate", 0.0f); // a re-roll every frame
    // exp(-6.9) is about 0.001, so the probability is 0.999.
    EXPECT_FLOAT_EQ(spectral.engine(0).getDissolveProbability(), 1.0f - std::exp(-6.9f));
    bench.run(noise(44100, 0.5f, 2));
    for (int c = 0; c < 2; ++c)
        EXPECT_GE(spectral.engine(c).droppedBins(), 1010) << "about 1 bin in 1000 survives";

    bench.setParameter("Dissolve", 0.0f);
    // The run is needed because the dropped set changes when frames are processed, not when the
    // parameter is set.
    bench.run(noise(8192, 0.5f, 3));
    EXPECT_EQ(spectral.engine(0).droppedBins(), 0);
}

TEST(Spectral, OnlyANoteOnWithAVelocitySetsTheFundamental)
{
    struct Case
    {
        std::uint8_t message[3];
        bool taken;
        float fundamental;
        const char* why;
    };
    // The upper half of the first byte is the message type and the lower half the channel, so 0x9F
    // is a note-on on the last channel. Each case gets a new effect, and a refused message leaves
    // the 220 Hz it starts with.
    const Case cases[] = {
        {{0x90, 57, 100}, true, 440.0f, "27.5 x 2^((57 - 9) / 12) Hz"},
        {{0x9F, 45, 1}, true, 220.0f, "any channel, the least velocity"},
        {{0x90, 60, 0}, false, 220.0f, "velocity 0 is a note-off"},
        {{0x80, 69, 100}, false, 220.0f, "a note-off"},
        {{0xB0, 1, 64}, false, 220.0f, "a controller"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& spectral = bench.create<Spectral>();
        // The answer tells whether the message was used; both engines have to follow it.
        EXPECT_EQ(spectral.midiEvent(c.message), c.taken) << c.why;
        EXPECT_NEAR(spectral.engine(0).getFundamental(), c.fundamental, 1e-3f) << c.why;
        EXPECT_NEAR(spectral.engine(1).getFundamental(), c.fundamental, 1e-3f) << c.why;
    }
}

TEST(Spectral, HarmonizeKeepsOnlyBinsNearTheHarmonicsOfTheNote)
{
    Q7EffectBench bench;
    auto& spectral = bench.create<Spectral>();
    bench.setParameter("HarmOn", 1.0f);
    bench.setParameter("Harm", 0.5f); // a threshold of 10000 x 0.5^3 = 1250
    // 27.5 x 2^((81 - 9) / 12) = 1760 Hz: harmonics every 4096 x 1760 / 44100 float indices.
    const std::uint8_t note[3] = {0x90, 81, 100};
    spectral.midiEvent(note);
    bench.run(noise(8192, 0.1f, 4));
    // 1760 x 4096 / 44100 = 163.5 float indices from one harmonic to the next.
    const float spacing = 1760.0f * 4096.0f / 44100.0f;
    int open = 0;
    for (int k = 1; k < 900; ++k)
    {
        // A gain of zero marks a closed bin, and the rule applies to the open ones.
        if (spectral.engine(0).appliedGain(k) == 0.0f)
            continue;
        ++open;
        // A bin takes two floats, so bin k starts at float index 2k.
        const float j = 2.0f * static_cast<float>(k);
        const float n = std::round(j / spacing);
        EXPECT_GE(n, 2.0f) << "the search starts at the second harmonic: bin " << k;
        // The distance is weighted by the index, so the openings narrow towards the top: near the
        // second harmonic, at 327, a bin may be 3.8 indices off, near 1798 less than 0.7.
        EXPECT_LT(std::abs(j - n * spacing) * j, 1250.0f) << "bin " << k;
    }
    // Without this count the loop would also pass if every bin were closed.
    EXPECT_GT(open, 10) << "bins on the harmonics stay open";
}

TEST(Spectral, SyncSwitchesTheRateBetweenATimeAndADivision)
{
    Q7EffectBench bench;
    auto& spectral = bench.create<Spectral>();
    // The same value of Rate is shown as a time or as a division depending on Sync, so its
    // parameter info cannot be cached as fixed.
    EXPECT_TRUE(spectral.isParameterInfoDynamic(Spectral::Rate));
    EXPECT_EQ(bench.displayText("Rate", 0.0f), "10.0 ms");
    bench.setParameter("Sync", 1.0f);
    EXPECT_EQ(bench.displayText("Rate", 0.0f), "Bar ");
}
