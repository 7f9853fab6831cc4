// The MiniClone's building blocks: the envelope's segments and stages, the oscillator
// bank's per-sample step and the LFO's shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/instruments/miniclone/MiniCloneEnvelope.h"
#include "dsplib/instruments/miniclone/MiniCloneLfo.h"
#include "dspblocks/oscillators/MiniCloneOscillators.h"
#include "dspblocks/tests/MiniCloneReference.h"

using Fenn::Q7M::MiniCloneEnvelope;
using Fenn::Q7M::MiniCloneEnvelopeSettings;
using Fenn::Q7M::MiniCloneLfo;
using Fenn::Q7M::MiniCloneOscillators;

namespace {

// The -7 fill lies outside the 0 to 1 these tests expect, so a sample the envelope failed to write
// would show. Rendering also advances the envelope: a second call carries on where the first
// stopped.
std::vector<float> render(MiniCloneEnvelope& envelope, std::int64_t n)
{
    std::vector<float> out(static_cast<std::size_t>(n), -7.0f);
    envelope.render(out.data(), n);
    return out;
}

/** An envelope between stages (sustain), at level. */
MiniCloneEnvelope heldAt(float level)
{
    MiniCloneEnvelope envelope;
    envelope.stage = MiniCloneEnvelope::Sustain;
    envelope.level = level;
    envelope.sustain = level;
    return envelope;
}

} // namespace

TEST(MiniCloneEnvelopeTest, LongStagesBendAsMuchOverallAsAHundredSampleOne)
{
    struct Case
    {
        std::int64_t samples;
        float curve;
        const char* why;
    };
    const Case cases[] = {
        {0, 0.95f, "no samples: the constant"},
        {100, 0.95f, "up to 100 samples: the constant"},
        {200, 0.975f, "twice as long: half as steep per sample"},
        {1000, 0.995f, "ten times as long"},
    };
    // Above 100 samples the curve's distance from 1 shrinks by 100 / samples: for 200 samples 1 -
    // 0.05 x 100 / 200 = 0.975, for 1000 samples 1 - 0.05 x 0.1 = 0.995.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MiniCloneEnvelope::curveFor(c.samples, 0.95f), c.curve) << c.why;
    // Compared exactly, where the table above allows a few units in the last place; the expected
    // value repeats the float arithmetic.
    EXPECT_EQ(MiniCloneEnvelope::curveFor(200, 0.95f), 1.0f - 0.5f * 0.050000012f)
        << "1 - 0.95 is the float 0.050000012";
}

TEST(MiniCloneEnvelopeTest, ASegmentOfNSamplesWritesNPlusOneValuesEndingExactlyOnItsTarget)
{
    struct Case
    {
        float from;
        float to;
        float curve;
        const char* why;
    };
    const Case cases[] = {
        {0.2f, 0.8f, 1.0f, "a straight rise"},
        {0.2f, 0.8f, 0.95f, "a bent rise"},
        {0.9f, 0.1f, 0.95f, "a bent fall"},
        {0.5f, 0.5f, 0.95f, "no distance"},
    };
    for (const Case& c : cases)
    {
        MiniCloneEnvelope envelope = heldAt(c.from);
        // Ten samples are ten steps between eleven points: index 0 is the starting level, index 10
        // the target.
        envelope.setSegment(c.to, 10, c.curve);
        const auto out = render(envelope, 11);
        EXPECT_NEAR(out[0], c.from, 1e-6f) << c.why << ": starts from the level";
        EXPECT_EQ(out[10], c.to) << c.why << ": the eleventh value is the target itself";
        EXPECT_EQ(envelope.level, c.to) << c.why;
        if (c.curve == 1.0f)
        {
            EXPECT_NEAR(out[5], 0.5f * (c.from + c.to), 1e-6f) << c.why << ": half way at the middle";
        }
        else if (c.from != c.to)
        {
            // For the fall from 0.9 to 0.1 more than 0.4 must be gone by sample 5, so out[5] lies
            // below 0.5. The row without distance is kept out because 0 > 0 would fail.
            EXPECT_GT(std::fabs(out[5] - c.from), 0.5f * std::fabs(c.to - c.from))
                << c.why << ": a bent segment is past half way at its middle";
        }
    }
}

TEST(MiniCloneEnvelopeTest, StagesOfNoLengthJumpAndTheSustainHolds)
{
    MiniCloneEnvelopeSettings settings;
    settings.attack = 0.0f;
    settings.decay = 0.0f;
    settings.sustain = 0.5f;
    settings.release = 0.01f;
    MiniCloneEnvelope envelope;
    // At 1000 samples a second attack and decay come to 0 samples and the release to 10. The
    // envelope needs no separate start call: configure() opens the gate and sets the level.
    envelope.configure(settings, 1000.0f);
    EXPECT_TRUE(envelope.gate);
    EXPECT_EQ(envelope.level, 1.0f) << "an attack of 0 samples starts at 1";
    // A segment of 0 samples still writes one value: the first is the end of the attack, the
    // second the end of the decay.
    const auto out = render(envelope, 4);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 0.5f, 0.5f, 0.5f})) << "straight to the decay, which jumps to the sustain";
    EXPECT_EQ(envelope.stage, MiniCloneEnvelope::Sustain);

    envelope.setSustainLevel(0.25f);
    // The 64-sample segment writes 65 values, with the target at index 64. Index 32 rules out a
    // jump: the level is still on its way down from 0.5.
    const auto moved = render(envelope, 65);
    EXPECT_EQ(moved[64], 0.25f) << "a new sustain level is reached in 64 samples";
    EXPECT_GT(moved[32], 0.25f);
}

TEST(MiniCloneEnvelopeTest, AReleaseEndingAboveSilenceIsClosedBySixtyFourSamplesBeforeItFinishes)
{
    MiniCloneEnvelope envelope = heldAt(1.0f);
    // Stage and segment are set by hand so that the release ends at 0.5 instead of at silence.
    envelope.stage = MiniCloneEnvelope::Release;
    envelope.setSegment(0.5f, 10, 1.0f);
    render(envelope, 11);
    EXPECT_EQ(envelope.level, 0.5f);
    EXPECT_FALSE(envelope.finished) << "0.5 is not silence";
    // The closing segment from 0.5 to 0 has 65 values. These 64 leave one over, so finished has to
    // wait for the next render, whose first value is the 0.
    const auto closing = render(envelope, 64);
    EXPECT_FALSE(envelope.finished) << "one value of the closing segment is left";
    EXPECT_GT(closing[63], 0.0f);
    const auto last = render(envelope, 3);
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_TRUE(envelope.finished) << "finished at the end of the 64-sample segment";
    EXPECT_EQ(last, (std::vector<float>{0.0f, 0.0f, 0.0f})) << "then only zeros";
}

TEST(MiniCloneEnvelopeTest, ANewLengthReAimsTheRunningStageOverWhatIsLeftOfIt)
{
    MiniCloneEnvelopeSettings settings;
    settings.attack = 0.1f;
    settings.decay = 0.1f;
    settings.sustain = 0.5f;
    MiniCloneEnvelope envelope;
    envelope.configure(settings, 1000.0f);
    ASSERT_EQ(envelope.stageLength[MiniCloneEnvelope::Attack], 100);
    render(envelope, 50);
    // The time already spent counts, not the share of the stage: 50 samples are played, so a
    // length of 60 leaves 60 - 50 = 10. Scaling the rest in proportion would give 30.
    envelope.setStageLength(MiniCloneEnvelope::Attack, 60);
    EXPECT_EQ(envelope.remaining, 10) << "50 left of 100 become 10 left of 60";
    const auto out = render(envelope, 11);
    EXPECT_EQ(out[10], 1.0f) << "the attack still ends on 1";
    // The attack has just ended and the decay is running, so this length waits until release() is
    // called below.
    envelope.setStageLength(MiniCloneEnvelope::Release, 5);
    EXPECT_EQ(envelope.stageLength[MiniCloneEnvelope::Release], 5) << "another stage only stores its length";
    EXPECT_EQ(envelope.stage, MiniCloneEnvelope::Decay);

    envelope.release();
    EXPECT_FALSE(envelope.gate);
    render(envelope, 6);
    EXPECT_TRUE(envelope.finished) << "a release to 0 ends below 1e-4 and finishes at once";
}

TEST(MiniCloneOscillatorsTest, AStepPlaysTheChosenWaveformsAndAdvancesThePhases)
{
    MiniCloneOscillators bank;
    // One case per lane: a plain advance, a wrap (0.95 + 0.1 = 1.05 becomes 0.05), a large step
    // and a standstill.
    bank.phase = MiniCloneOscillators::Lanes(0.1f, 0.95f, 0.5f, 0.0f);
    bank.waveIndex = {MiniCloneOscillators::Triangle, MiniCloneOscillators::RisingSaw, MiniCloneOscillators::Pulse,
                      MiniCloneOscillators::FallingSaw};
    const MiniCloneOscillators::Lanes w(0.01f, 0.1f, 0.25f, 0.0f);
    // step() overwrites phase, while its output belongs to the phase before the advance, so the
    // reference needs this copy.
    const auto before = bank.phase;
    const auto out = bank.step(w);
    for (std::size_t lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(out[lane], MiniCloneReference::wave(bank.waveIndex[lane], before[lane], w[lane], bank.shape[lane]),
                    2e-6f)
            << "lane " << lane;
    EXPECT_NEAR(bank.phase[0], 0.11f, 1e-6f);
    EXPECT_NEAR(bank.phase[1], 0.05f, 1e-6f) << "wrapped once";
    EXPECT_FLOAT_EQ(bank.phase[2], 0.75f);
    EXPECT_EQ(bank.phase[3], 0.0f) << "a row at increment 0 stands still";
}

TEST(MiniCloneLfoTest, EveryShapeHasItsValueAtItsPhase)
{
    struct Case
    {
        std::int32_t shape;
        // Runs from -1 to 1, so the fraction of the cycle is (phase + 1) / 2: phase 0.5 lies at
        // 0.75, which is the value of the rising ramp and falls in the last third for Steps7.
        float phase;
        float value;
        const char* why;
    };
    const Case cases[] = {
        {MiniCloneLfo::RampUp, -1.0f, 0.0f, "ramp up starts at 0"},
        {MiniCloneLfo::RampUp, 0.5f, 0.75f, "and rises"},
        {MiniCloneLfo::RampDown, -1.0f, 1.0f, "ramp down starts at 1"},
        {MiniCloneLfo::Triangle, 0.0f, 0.0f, "the triangle's trough at the middle"},
        {MiniCloneLfo::Triangle, -1.0f, 1.0f, "its peak at the ends"},
        {MiniCloneLfo::Sine, 0.5f, 1.0f, "the sine's peak a quarter past the middle"},
        {MiniCloneLfo::Sine, -0.5f, 0.0f, "its trough a quarter before"},
        {MiniCloneLfo::Square, -0.1f, 0.0f, "the square's low half"},
        {MiniCloneLfo::Square, 0.0f, 1.0f, "its high half"},
        {MiniCloneLfo::Steps1, -0.75f, 0.0f, "Steps1, first quarter"},
        {MiniCloneLfo::Steps1, 0.25f, 1.0f, "Steps1, third quarter"},
        {MiniCloneLfo::Steps1 + 5, 0.25f, 2.0f / 3.0f, "Steps6, third quarter"},
        {MiniCloneLfo::Steps7, 0.5f, 1.0f, "Steps7, last third"},
        {MiniCloneLfo::Steps7 + 3, -0.5f, 5.0f / 12.0f, "Steps10, first third"},
        {MiniCloneLfo::NumShapes, 0.3f, 0.5f, "an unknown shape rests in the middle"},
    };
    for (const Case& c : cases)
    {
        MiniCloneLfo lfo;
        lfo.shape = c.shape;
        EXPECT_FLOAT_EQ(lfo.shapeAt(c.phase), c.value) << c.why;
    }
}

TEST(MiniCloneLfoTest, TheRandomShapesDrawANewValueEachCycleAndTheDepthScalesAroundTheMiddle)
{
    MiniCloneLfo lfo;
    lfo.shape = MiniCloneLfo::Random1;
    lfo.random = 0.3f;
    lfo.phase = 0.95f;
    lfo.increment = 0.1f;
    lfo.depth = 0.5f;
    EXPECT_FLOAT_EQ(lfo.tick(), 0.4f) << "(0.3 - 0.5) x 0.5 + 0.5, before the wrap";
    // Two ticks with one wrap give 0.95 + 0.1 + 0.1 - 2 = -0.85. If a second draw had happened,
    // previousRandom would no longer hold 0.3.
    lfo.tick();
    EXPECT_EQ(lfo.previousRandom, 0.3f) << "the wrap keeps the old value";
    EXPECT_GE(lfo.random, 0.0f);
    EXPECT_LT(lfo.random, 1.0f);
    EXPECT_NEAR(lfo.phase, -0.85f, 1e-6f) << "the wrap took 2 off the phase";
}
