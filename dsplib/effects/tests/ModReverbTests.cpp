// The modulated reverb's granular layer: its grains' pitch and window, the Once and
// Infinite modes, and the bound that keeps the self-feeding cloud from running away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/reverb/GrainLayer.h"
#include "dsplib/effects/reverb/ModReverb.h"

using Fenn::Q7M::GrainLayer;
using Fenn::Q7M::ModReverb;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using TestSupport::rate;
using namespace TestSupport::Q7Signals;

namespace {

/** Grain Pitch's normalised value for a transposition in semitones. */
float pitchAt(float semitones)
{
    // Maps -24..24 semitones onto 0..1: -24 gives 0, 0 gives 0.5, 12 gives 0.75 and 24 gives 1.
    // Nothing is clamped, so callers must stay within two octaves.
    return (semitones + 24.0f) / 48.0f;
}

/** A reverb heard wet, its grains alone, in a mode, set up. */
ModReverb& grainsOnly(Q7EffectBench& bench, bool infinite)
{
    // The bench creates the effect and the caller gets a reference to it, so the bench must
    // outlive its use. The settings are in place before prepare; tests that then set Decay,
    // GrainPitch or others change an effect that is already prepared.
    auto& reverb = bench.create<ModReverb>();
    reverb.setParameter(ModReverb::DryWetMix, 1.0f);
    reverb.setParameter(ModReverb::BaseGranularMix, 1.0f);
    reverb.setParameter(ModReverb::GranularMode, infinite ? 1.0f : 0.0f);
    // Without modulation the tank does not spread the tone, which the pitch comparison relies on.
    reverb.setParameter(ModReverb::ModAmount, 0.0f);
    reverb.setParameter(ModReverb::PreDelay, 0.0f);
    bench.prepare();
    return reverb;
}

/** The reverb as a state that once sang from silence sets it: the grains alone, wet
    alone, Infinite at the feedback given, the rest at their defaults. */
ModReverb& infiniteCloud(Q7EffectBench& bench, float feedback)
{
    // Unlike grainsOnly, this does not call prepare: the caller sets what else it needs and
    // prepares the bench itself. Modulation and pre-delay keep their defaults here.
    auto& reverb = bench.create<ModReverb>();
    reverb.setParameter(ModReverb::BaseGranularMix, 1.0f);
    reverb.setParameter(ModReverb::GranularMode, 1.0f);
    reverb.setParameter(ModReverb::GranularFeedback, feedback);
    reverb.setParameter(ModReverb::DryWetMix, 1.0f);
    return reverb;
}

} // namespace

TEST(ModReverb, TheGrainsTransposeTheTankByTheirPitch)
{
    struct Case
    {
        float semitones;
        double heard;
        const char* why;
    };
    // The expected frequencies are 440 x 2^(semitones / 12); for 7 semitones that is 659.26 Hz.
    const Case cases[] = {
        {12.0f, 880.0, "an octave up"},
        {-12.0f, 220.0, "an octave down"},
        {7.0f, 659.26, "a fifth up"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& reverb = grainsOnly(bench, false);
        reverb.setParameter(ModReverb::GrainPitch, pitchAt(c.semitones));
        reverb.setParameter(ModReverb::Decay, 0.7f);
        const auto output = bench.run(sine(static_cast<std::int64_t>(rate * 2.0f), 440.0, rate)).output.channel(0);
        // Only the second of the two seconds is measured, once tank and grains have filled. As the
        // mix is fully wet, 440 Hz here can come only from the reverb itself, and the transposed
        // tone must be over twice as strong.
        const auto held = slice(output, static_cast<std::int64_t>(rate), static_cast<std::int64_t>(rate));
        EXPECT_GT(toneAmplitude(held, c.heard, rate), 2.0f * toneAmplitude(held, 440.0, rate)) << c.why;
    }
}

TEST(ModReverb, OnceFadesWithTheTankAndInfiniteSustainsTheCloud)
{
    // Filled in loop order: index 0 is Once, index 1 is Infinite. The checks at the end depend on
    // that order.
    std::vector<float> remaining;
    for (const bool infinite : {false, true})
    {
        Q7EffectBench bench;
        auto& reverb = grainsOnly(bench, infinite);
        // A short tank makes the two modes differ: whatever is left seconds later must come from
        // the grains and not from a long decay.
        reverb.setParameter(ModReverb::Decay, 0.1f); // 0.5 s
        reverb.setParameter(ModReverb::GranularFeedback, 1.0f);
        reverb.setParameter(ModReverb::GrainPitch, pitchAt(0.0f));
        bench.run(noise(static_cast<std::int64_t>(rate), 0.5f, 41));
        const auto after = bench.run(silence(static_cast<std::int64_t>(rate * 3.0f))).output.channel(0);
        // Measures from two to three seconds after the noise has stopped, about four or more of
        // the tank's half-second decays.
        remaining.push_back(rms(slice(after, static_cast<std::int64_t>(rate * 2.0f), static_cast<std::int64_t>(rate))));
    }
    EXPECT_LT(remaining[0], 1e-4f) << "Once: the grains die with the half-second tank";
    // The added 1e-5 sets a floor: if Once has died to exactly zero, a hundred times it is still
    // zero, and the faintest residue would otherwise count as sustained.
    EXPECT_GT(remaining[1], 100.0f * remaining[0] + 1e-5f) << "Infinite: the grains feed themselves";
}

TEST(ModReverb, InfiniteModeAtFullFeedbackStaysBoundedAtEveryPitch)
{
    // Covers both ends of the pitch range, no transposition and one octave up, since transposed
    // grains feed the loop differently from untransposed ones.
    for (const float semitones : {-24.0f, 0.0f, 12.0f, 24.0f})
    {
        SCOPED_TRACE(semitones);
        Q7EffectBench bench;
        auto& reverb = grainsOnly(bench, true);
        reverb.setParameter(ModReverb::GranularFeedback, 1.0f);
        reverb.setParameter(ModReverb::GrainPitch, pitchAt(semitones));
        reverb.setParameter(ModReverb::Decay, 1.0f); // 30 s
        reverb.setParameter(ModReverb::GrainLength, 1.0f);
        reverb.setParameter(ModReverb::GrainShape, 0.0f); // the flattest window, the most overlap
        // Full-scale noise goes in for all six seconds, so the loop is fed the whole time while
        // its feedback, decay and grain length are at their highest.
        const auto result = bench.run(noise(static_cast<std::int64_t>(rate * 6.0f), 1.0f, 42));
        EXPECT_EQ(result.allocations, 0u);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE(allFinite(result.output.channel(c)));
            const float first = peak(slice(result.output.channel(c), 0, static_cast<std::int64_t>(rate * 2.0f)));
            const float last = peak(slice(result.output.channel(c), static_cast<std::int64_t>(rate * 4.0f),
                                          static_cast<std::int64_t>(rate * 2.0f)));
            // Compares the last two seconds with the first two. The added 1 leaves room when the
            // opening is quiet: a first peak of 0.5 allows a last one just under 2.
            EXPECT_LT(last, 2.0f * first + 1.0f) << "the cloud settles instead of growing";
        }
        EXPECT_LE(reverb.grainLayer().activeGrains(), GrainLayer::numGrains);
    }
}

TEST(ModReverb, TheWindowsShapeAndSkewMoveItsPeak)
{
    // The layer is used on its own, without a reverb or a prepare, because only its window is
    // evaluated.
    GrainLayer layer;
    struct Case
    {
        float shape;
        float skew;
        float peakAt;
        const char* why;
    };
    // Skews of -1, 0 and 1 put the peak at 0.05, 0.5 and 0.95. The extremes stop short of the
    // ends, which leaves room for the window to rise from zero and fall back to it.
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f, "a sine arch peaks in the middle"},
        {0.5f, -1.0f, 0.05f, "skewed early: a sharp attack, a long fade"},
        {0.5f, 1.0f, 0.95f, "skewed late: a swell and a sudden end"},
    };
    for (const Case& c : cases)
    {
        // windowAt answers for the shape and skew set last, so setWindow has to come first for
        // each case.
        layer.setWindow(c.shape, c.skew);
        EXPECT_NEAR(layer.windowAt(c.peakAt), 1.0f, 1e-3f) << c.why;
        EXPECT_NEAR(layer.windowAt(0.0f), 0.0f, 1e-6f) << c.why;
        EXPECT_NEAR(layer.windowAt(1.0f), 0.0f, 1e-6f) << c.why;
    }
    // The shape narrows the window: at a quarter of the way, flat-topped is highest.
    std::vector<float> quarter;
    for (const float shape : {0.0f, 0.5f, 1.0f})
    {
        layer.setWindow(shape, 0.0f);
        quarter.push_back(layer.windowAt(0.25f));
    }
    // The values are in the order of the shapes 0, 0.5 and 1, so the two comparisons together
    // demand a strictly falling level at the quarter point.
    EXPECT_GT(quarter[0], quarter[1]);
    EXPECT_GT(quarter[1], quarter[2]);
}

TEST(ModReverb, TheModulationAmountSpreadsAToneOffItsPitch)
{
    // The tank reads its lines at their lengths plus the swing: swinging, a steady tone
    // through it comes out spread around its pitch, still, it stays on it.
    std::vector<float> onPitch;
    // The still tank comes first and serves as the reference for the swinging one. Grains are
    // mixed out so that only the tank's own movement is measured.
    for (const float amount : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& reverb = bench.create<ModReverb>();
        reverb.setParameter(ModReverb::ModAmount, amount);
        reverb.setParameter(ModReverb::ModSpeed, 1.0f);
        reverb.setParameter(ModReverb::DryWetMix, 1.0f);
        reverb.setParameter(ModReverb::BaseGranularMix, 0.0f);
        bench.prepare();
        const auto output = bench.run(sine(static_cast<std::int64_t>(rate * 2.0f), 1000.0, rate)).output.channel(0);
        const auto held = slice(output, static_cast<std::int64_t>(rate), static_cast<std::int64_t>(rate));
        // Dividing by the RMS removes the overall level, so a quieter output does not count as
        // spread. A pure sine gives about 1.41, and energy at other frequencies lowers it. The
        // small floor avoids dividing by zero on silent output.
        onPitch.push_back(toneAmplitude(held, 1000.0, rate) / std::max(1e-9f, rms(held)));
    }
    EXPECT_LT(onPitch[1], 0.9f * onPitch[0]);
}

TEST(ModReverb, InfiniteModeGrowsNothingFromDigitalSilence)
{
    // At these feedbacks the loop's gain on small signals is above 1: its own floor (the
    // silence offset through the tank, near 1e-19) must not become a tone.
    struct Case
    {
        float feedback;
        float semitones;
        bool flagged;
        const char* why;
    };
    const Case cases[] = {
        {0.7f, 12.0f, false, "the lowest feedback whose loop gains"},
        {1.0f, 12.0f, false, "full feedback, grains an octave up (the default)"},
        {1.0f, 0.0f, false, "full feedback, grains untransposed"},
        {1.0f, -24.0f, false, "full feedback, grains two octaves down"},
        {1.0f, 12.0f, true, "flagged silence: the reverb comes to rest"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& reverb = infiniteCloud(bench, c.feedback);
        reverb.setParameter(ModReverb::GrainPitch, pitchAt(c.semitones));
        // Prepares only now, after the pitch is set, because infiniteCloud leaves that to its
        // caller.
        bench.prepare();
        Q7RunOptions options;
        // The input samples are zero in every case; the flag decides whether the effect is also
        // told so. Unflagged, it has to keep the loop quiet by itself.
        options.flagSilentInput = c.flagged;
        const auto quiet = bench.run(silence(static_cast<std::int64_t>(rate * 4.0f)), options);
        EXPECT_EQ(quiet.allocations, 0u);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The limit lies about seven decades above the 1e-19 floor, so the floor itself
            // passes, while a tone building up over four seconds would cross it.
            EXPECT_LT(peak(quiet.output.channel(ch)), 1e-12f) << "nothing grows, channel " << ch;
            if (c.flagged)
            {
                const auto last = slice(quiet.output.channel(ch), static_cast<std::int64_t>(rate * 3.0f),
                                        static_cast<std::int64_t>(rate));
                // Exactly zero is required, but only in the last of the four seconds, which gives
                // the reverb three seconds to come to rest.
                EXPECT_EQ(peak(last), 0.0f) << "at rest, digital silence out";
            }
        }
        if (c.flagged)
        {
            // Looks at the last block's flags, as the reverb need not report silence from the
            // first block on.
            EXPECT_TRUE(quiet.reportedSilent(quiet.blockFlags.size() - 1));
        }
    }
}

TEST(ModReverb, InfiniteModeHoldsASoundNearItsOwnLevelAndGrowsItNoFurther)
{
    struct Case
    {
        float amplitude;
        const char* why;
    };
    // The amplitudes differ by a factor of 100, or 40 dB. Both cases use limits relative to their
    // own burst, so a loop that pulled each sound to one fixed level would fail at least one of
    // them.
    const Case cases[] = {
        {0.5f, "a loud burst is held near its level, not above it"},
        {0.005f, "a burst 40 dB quieter is held 40 dB quieter, not grown to the same tone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        infiniteCloud(bench, 1.0f);
        bench.prepare();
        const auto burst = bench.run(noise(static_cast<std::int64_t>(0.5f * rate), c.amplitude, 43)).output.channel(0);
        const auto after = bench.run(silence(static_cast<std::int64_t>(rate * 6.0f))).output.channel(0);
        // The burst and the silence are separate runs of the same prepared reverb, so the cloud
        // carries over. This slice covers the sixth second after the burst ended.
        const auto last = slice(after, static_cast<std::int64_t>(rate * 5.0f), static_cast<std::int64_t>(rate));
        // A quarter of the burst's RMS allows a loss of about 12 dB. The peak limit that follows
        // bounds the other side, so the sound may neither fade away nor build up.
        EXPECT_GT(rms(last), 0.25f * rms(burst)) << "still held after six seconds";
        EXPECT_LT(peak(last), 1.5f * peak(burst)) << "never grown past the sound it holds";
    }
}
