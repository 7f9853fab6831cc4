// The chorus family that shares the chorus's silence rule and block smoothing:
// dimension chorus, ensemble, multi-voice chorus and vintage chorus.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/modulation/DimensionChorus.h"
#include "dsplib/effects/modulation/Ensemble.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/VintageChorus.h"

using namespace Fenn::Q7M;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

TEST(DimensionChorus, HalfSpreadCarriesOnlyTapBOnTheLeftAndOnlyTapAOnTheRight)
{
    Q7EffectBench bench;
    bench.create<DimensionChorus>();
    // Taps still near the centre: A about 5 ms back, B half a millisecond further.
    bench.setParameter("Speed", 0.0f);
    bench.setParameter("Depth", 0.0f);
    bench.setParameter("Intensity", 0.0f);
    bench.setParameter("Spread", 0.5f);
    bench.setParameter("Mix", 1.0f);
    // Preparing resets the effect, which starts the LFO from its centre with the chosen parameters
    // already in place.
    bench.prepare();
    // With the impulse at sample 0, an output index is the delay itself, so each tap can be looked
    // for in its own window.
    const auto result = bench.run(impulse(512, 0));
    const auto& left = result.output.channel(0);
    const auto& right = result.output.channel(1);
    // Tap A lies about 219.5 samples back, tap B 22 samples further (the high-pass tail stays below 0.01).
    EXPECT_LT(peak(slice(left, 214, 12)), 0.01f) << "no tap A on the left";
    // The windows cover samples 214 to 225 and 236 to 247, around the taps at about 219.5 and
    // 241.5, and do not overlap, so energy in one cannot be mistaken for the other tap.
    EXPECT_GT(peak(slice(right, 214, 12)), 0.2f);
    EXPECT_GT(peak(slice(left, 236, 12)), 0.2f);
    EXPECT_LT(peak(slice(right, 236, 12)), 0.01f) << "no tap B on the right";
}

TEST(DimensionChorus, AfterAResetTheLfoStartsCentredAndMovesUp)
{
    Q7EffectBench bench;
    auto& dimension = bench.create<DimensionChorus>();
    bench.setParameter("Speed", 1.0f); // one sweep per second
    bench.run(noise(44100, 0.5f, 1));
    // An ASSERT, because the checks that follow mean something only if the slope was negative
    // before the reset.
    ASSERT_LT(dimension.lfoSlope(), 0.0f) << "after 1 s the sweep runs down";
    bench.prepare();
    EXPECT_EQ(dimension.lfoValue(), 0.0f);
    EXPECT_GT(dimension.lfoSlope(), 0.0f);

    // The reset turned the slope upward, so another second is run to bring it down again before
    // the speed is changed.
    bench.run(noise(44100, 0.5f, 1));
    ASSERT_LT(dimension.lfoSlope(), 0.0f);
    bench.setParameter("Speed", 0.5f);
    EXPECT_GT(dimension.lfoSlope(), 0.0f) << "a new speed turns the sweep upward at once";
}

TEST(DimensionChorus, WithoutMixAndInMonoModeTheChannelsAreWhatTheOwnerExpects)
{
    Q7EffectBench bench;
    bench.create<DimensionChorus>();
    bench.setParameter("Mix", 0.0f);
    bench.prepare();
    const auto input = noise(8192, 0.5f, 2);
    EXPECT_EQ(bench.run(input).output.channel(0), input) << "Mix 0: the dry input";

    // Mono mode reads the left output buffer in place and ignores the inputs.
    bench.setParameter("MonoMode", 1.0f);
    // With separate buffers the output would not hold the input beforehand. In place, the left
    // output buffer already carries it, and mono mode copies it to both sides.
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    const auto mono = bench.run(input, inPlace);
    EXPECT_EQ(mono.output.channel(0), input);
    EXPECT_EQ(mono.output.channel(1), input);
}

TEST(Ensemble, WithoutMixTheOutputIsTheDryInput)
{
    Q7EffectBench bench;
    bench.create<Ensemble>();
    bench.setParameter("Mix", 0.0f);
    bench.prepare();
    // This fills the delay lines with different noise (seed 1 against 2), so any wet signal
    // leaking through would show up as a difference from the input.
    bench.run(noise(44100, 0.5f, 1));
    const auto input = noise(8192, 0.5f, 2);
    const auto result = bench.run(input);
    // The line keeps only its anti-denormal bias, a few times 1e-8.
    EXPECT_LT(maxAbsDifference(result.output.channel(0), input), 1e-6f);
    EXPECT_LT(maxAbsDifference(result.output.channel(1), input), 1e-6f);
}

TEST(Ensemble, WithoutWidthBothSidesCarryTheSameWetSignal)
{
    Q7EffectBench bench;
    bench.create<Ensemble>();
    bench.setParameter("Width", 0.0f);
    bench.prepare();
    const auto result = bench.run(noise(22050, 0.5f, 3));
    EXPECT_EQ(result.output.channel(0), result.output.channel(1));
    // The same noise is used again, so the difference between the sides comes from Width and not
    // from the material.
    bench.setParameter("Width", 1.0f);
    const auto wide = bench.run(noise(22050, 0.5f, 3));
    EXPECT_GT(maxAbsDifference(wide.output.channel(0), wide.output.channel(1)), 0.05f);
}

TEST(MultiChorus, TheWetSignalFadesInAfterAResetAndAfterAVoiceCountChange)
{
    Q7EffectBench bench;
    auto& chorus = bench.create<MultiChorus>();
    // The output is then the wet signal alone, which makes the fade directly visible: nearly
    // silent over the first 64 samples, at full strength in the second quarter of a second.
    bench.setParameter("Mix", 1.0f); // no dry signal
    bench.prepare();
    const auto first = bench.run(noise(22050, 0.5f, 1));
    EXPECT_LT(peak(slice(first.output.channel(0), 0, 64)), 0.01f) << "from silence";
    EXPECT_GT(rms(slice(first.output.channel(0), 11025, 11025)), 0.1f);

    bench.setParameter("Mode", 1.0f);
    Q7RunOptions small;
    // Blocks of 32 make the first 32 samples exactly one block, so the check below sees the level
    // right after the voice count changed.
    small.blockSize = 32;
    const auto changed = bench.run(noise(22050, 0.5f, 2), small);
    EXPECT_LT(chorus.currentWet(), chorus.currentFade());
    EXPECT_LT(peak(slice(changed.output.channel(0), 0, 32)), 0.05f) << "six voices fade in again";
    EXPECT_GT(rms(slice(changed.output.channel(0), 11025, 11025)), 0.1f);
}

TEST(MultiChorus, WithoutMixTheInputPasses)
{
    Q7EffectBench bench;
    bench.create<MultiChorus>();
    bench.setParameter("Mix", 0.0f);
    // The low cut splits the signal even when nothing wet is mixed in, so this also tests that the
    // two parts add up to the input again.
    bench.setParameter("LowCut", 1.0f);
    bench.prepare();
    const auto input = noise(8192, 0.5f, 2);
    const auto result = bench.run(input);
    // The low part is added back after the high part: at most a rounding apart.
    EXPECT_LT(maxAbsDifference(result.output.channel(0), input), 1e-6f);
    EXPECT_LT(maxAbsDifference(result.output.channel(1), input), 1e-6f);
}

TEST(MultiChorus, ThePreDelayNeverFallsBelowOnePointZeroOneSamples)
{
    Q7EffectBench bench;
    auto& chorus = bench.create<MultiChorus>();
    bench.setParameter("PreDelay", 0.0f);
    // Targets are read straight after setParameter; no audio has to run first.
    EXPECT_FLOAT_EQ(chorus.targetPreDelay(), 1.01f);
    bench.setParameter("PreDelay", 0.01f);
    EXPECT_FLOAT_EQ(chorus.targetPreDelay(), 1.01f) << "0.0024 ms is a tenth of a sample";
    bench.setParameter("PreDelay", 0.5f);
    // Both settings fit 24 ms times the square of the parameter: 0.01 gives 0.0024 ms, or 0.1
    // samples, which is raised to 1.01, and 0.5 gives 6 ms, or 264.6 samples.
    EXPECT_FLOAT_EQ(chorus.targetPreDelay(), 0.006f * 44100.0f);
}

TEST(VintageChorus, FullFeedbackIsPointFourFourWithTheWetAtPointFiveSixOfItsLevel)
{
    Q7EffectBench bench;
    auto& chorus = bench.create<VintageChorus>();
    // Taken before Feedback is touched, as the reference for the reduced level.
    const float plainWet = chorus.targetWet();
    bench.setParameter("Feedback", 1.0f);
    EXPECT_FLOAT_EQ(chorus.targetFeedback(), 0.44f);
    // The factor is 1 - 0.44: the wet signal is turned down by as much as is fed back.
    EXPECT_FLOAT_EQ(chorus.targetWet(), 0.56f * plainWet);
}

TEST(VintageChorus, WithoutMixTheInputPasses)
{
    Q7EffectBench bench;
    bench.create<VintageChorus>();
    bench.setParameter("Mix", 0.0f);
    bench.prepare();
    const auto input = noise(8192, 0.5f, 2);
    // Exact equality is asked for here, where the ensemble and the multi-voice chorus are allowed
    // 1e-6.
    EXPECT_EQ(bench.run(input).output.channel(0), input);
}

TEST(VintageChorus, BelowTwentyTwoKilohertzTheInputFilterStaysStable)
{
    // By the law, 8000 Hz would give about 2.62 and 16000 Hz about 1.43, while 22050 Hz gives
    // 1.104. That last value is the bound for all three, so the lower rates must be held to it.
    for (const float rate : {8000.0f, 16000.0f, 22050.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = rate;
        Q7EffectBench bench(settings);
        auto& chorus = bench.create<VintageChorus>();
        // The coefficient law, 19051 / rate + 0.24, would pass 1.236 below about 19 kHz.
        EXPECT_LE(chorus.inputFilterCoefficient(), 19051.0f / 22050.0f + 0.24f + 1e-6f) << rate;
        const auto result = bench.run(noise(static_cast<std::int64_t>(rate) * 2, 0.5f, 3));
        // Only the second of the two seconds is measured, by which time an unstable filter would
        // have grown far beyond 2.
        EXPECT_LT(
            peak(slice(result.output.channel(0), static_cast<std::int64_t>(rate), static_cast<std::int64_t>(rate))),
            2.0f)
            << rate;
    }
}
