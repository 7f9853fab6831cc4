/*
 * Plays BrevoOsc modules in the fixture's rack and checks their parameter texts, voice state,
 * rendered samples and waveform displays. Checks on sound render into a Block and compare the left
 * channel with MiniCloneReference::wave, scaled by the module's level of 0.5 and its centre pan
 * gain; checks on state read the newest voice directly. Where a sounding voice is to follow a
 * parameter change, a control block tick stands between the change and the check, through set(),
 * render() or by hand.
 */
#include "dspblocks/tests/MiniCloneReference.h"
#include "modules/oscillators/BrevoOsc.h"
#include "modules/oscillators/tests/OscillatorTestRack.h"

#include "framework/tuning/TuningScale.h"

using namespace OscillatorTests;
using Znt::Osc::BrevoOsc;
using Voice = BrevoOsc::Voice;

namespace {

class BrevoTest : public OscillatorFixture
{
protected:
    // Starts the note while the parameters still have their defaults, so a test sees its later
    // changes act on a voice that already exists. The default note 69 sounds at 440 Hz.
    BrevoOsc* playing(int note = 69)
    {
        auto* osc = add<BrevoOsc>("@BrevoOsc");
        osc->noteOn(0, note, 100);
        return osc;
    }

    // Callers read the voice right after this call, so the tick belongs to it: a tick without a
    // render leaves the phase free of any advance by playing.
    static void set(BrevoOsc& osc, int index, float value)
    {
        osc.setParameter(index, value);
        osc.controlBlockTick();
    }
};

} // namespace

TEST_F(BrevoTest, ParametersShowTheirShapesIntervalsAndPercentages)
{
    auto* osc = add<BrevoOsc>("@BrevoOsc");
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Shape texts follow int(5 * value + 0.5): 0.8 gives 4.5 and so entry 4, "Saw", while 0.4
    // gives 2.5 and so entry 2, "Half Tri/Saw". Transposes span 48 semitones around the middle, so
    // 0.5 shows 0.
    const Case cases[] = {
        {BrevoOsc::Transpose1, 1.0f, "24"},
        {BrevoOsc::Transpose1, 0.0f, "-24"},
        {BrevoOsc::Transpose1 + 3, 0.5f, "0"},
        {BrevoOsc::Fine1, 1.0f, "100"},
        {BrevoOsc::Fine1, 0.0f, "-100"},
        {BrevoOsc::Shape1, 1.0f, "Pulse"},
        {BrevoOsc::Shape1, 0.8f, "Saw"},
        {BrevoOsc::Shape1, 0.5f, "Ramp"},
        {BrevoOsc::Shape1, 0.4f, "Half Tri/Saw"},
        {BrevoOsc::Shape1 + 2, 0.2f, "Fat Triangle"},
        {BrevoOsc::Shape1, 0.0f, "Triangle"},
        {BrevoOsc::Level1, 1.0f, "100 %"},
        {BrevoOsc::PW1, 0.5f, "50 %"},
        {BrevoOsc::Phase1 + 3, 0.25f, "25 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
    // The 11 parameters of the oscillator base plus six groups of four: shape, level, transpose,
    // fine, pulse width and phase. Adding 0 to 3 to a group's first index selects the oscillator.
    EXPECT_EQ(osc->getNumParameters(), 35);
    EXPECT_EQ(osc->getParameterName(BrevoOsc::Shape1 + 2), "Shap3") << "the name states know";
    EXPECT_EQ(osc->getParameterName(BrevoOsc::Phase1 + 3), "Phase4");
    EXPECT_EQ(osc->getParameterDefaultValue(BrevoOsc::Level1), 1.0f);
    EXPECT_EQ(osc->getParameterDefaultValue(BrevoOsc::Level1 + 1), 0.0f);
    // Only the transposes and fines, which lie between Transpose1 and PW1, are bipolar; this range
    // check depends on the order of the groups.
    for (int i = BrevoOsc::Shape1; i < BrevoOsc::NumParameters; ++i)
        EXPECT_EQ(osc->isParameterBipolar(i), i >= BrevoOsc::Transpose1 && i < BrevoOsc::PW1) << i;
}

TEST_F(BrevoTest, ShapesSelectTheirWaveformAndTheSawMovesThePhaseByAQuarter)
{
    auto* osc = playing();
    Voice* voice = newestVoice<Voice>(*osc);
    ASSERT_NE(voice, nullptr);
    // No render runs in this test, so any later difference from this phase comes from the shape
    // changes alone.
    const float before = voice->getOscillators().phase[0];
    set(*osc, BrevoOsc::Shape1, 1.0f);
    EXPECT_EQ(voice->getOscillators().waveIndex[0], Fenn::Q7M::MiniCloneOscillators::Pulse);
    set(*osc, BrevoOsc::Shape1, 0.8f);
    EXPECT_EQ(voice->getOscillators().waveIndex[0], Fenn::Q7M::MiniCloneOscillators::FallingSaw);
    // The modulo keeps the expected phase below 1: a phase of 0.9 would move to 0.15.
    EXPECT_FLOAT_EQ(voice->getOscillators().phase[0], std::fmod(before + 0.25f, 1.0f));
    set(*osc, BrevoOsc::Shape1, 0.5f);
    // Leaving the saw has to take the quarter back; otherwise repeated shape changes would let the
    // phase drift.
    EXPECT_EQ(voice->getOscillators().waveIndex[0], Fenn::Q7M::MiniCloneOscillators::RisingSaw);
    EXPECT_NEAR(voice->getOscillators().phase[0], before, 1e-6f);
}

TEST_F(BrevoTest, PulseWidthsSpanFivePercentToNinetyFivePercent)
{
    auto* osc = playing();
    Voice* voice = newestVoice<Voice>(*osc);
    set(*osc, BrevoOsc::PW1, 0.0f);
    set(*osc, BrevoOsc::PW1 + 1, 1.0f);
    // The width is 0.9 * value + 0.05, so neither end reaches 0 or 1, where a pulse would be
    // constant.
    EXPECT_FLOAT_EQ(voice->getPulseWidths()[0], 0.05f);
    EXPECT_FLOAT_EQ(voice->getPulseWidths()[1], 0.95f);
    Block out(16);
    osc->renderReplacing(out.channels(), out.channels(), 0, 16);
    EXPECT_FLOAT_EQ(voice->getOscillators().shape[0], 0.05f) << "the bank plays the widths from the next render on";
}

TEST_F(BrevoTest, TransposeAndFineSetEachOscillatorsRatio)
{
    auto* osc = playing();
    Voice* voice = newestVoice<Voice>(*osc);
    const auto& scale = Tamber::TuningScale::defaultScale();
    set(*osc, BrevoOsc::Transpose1, 1.0f);
    set(*osc, BrevoOsc::Transpose1 + 1, 0.0f);
    set(*osc, BrevoOsc::Fine1 + 2, 1.0f);
    // Value 1 is 48 - 24 = 24 semitones up and value 0 is 24 down. Full fine is 100 cents, hence
    // one semitone for the third oscillator; the fourth is untouched and must keep a ratio of
    // exactly 1.
    EXPECT_FLOAT_EQ(voice->getRatios()[0], scale.semitonesToRatio(24.0f));
    EXPECT_FLOAT_EQ(voice->getRatios()[1], scale.semitonesToRatio(-24.0f));
    EXPECT_FLOAT_EQ(voice->getRatios()[2], scale.semitonesToRatio(1.0f));
    EXPECT_EQ(voice->getRatios()[3], 1.0f);
}

TEST_F(BrevoTest, TheDefaultsPlayOscillatorOneAloneAsATriangleAtTheNotesPitchFromPhaseOneHalf)
{
    auto* osc = playing();
    Block out(44100);
    render(*osc, out, 44100);
    float left = 0.0f, right = 0.0f;
    osc->computePanGains(0.5f, left, right);
    // Level 0.5 at the centre; the triangle is −1 at phase 0.5, less its corner's correction.
    const float dt = instrument->getTuningScale().noteToFrequency(69.0f) / 44100.0f;
    // The first sample is taken before the phase advances, so it shows the starting phase itself.
    // Only oscillator 1 is expected here because the levels of the others default to 0.
    EXPECT_NEAR(out.left[0], 0.5f * left * MiniCloneReference::wave(0, 0.5f, dt, 0.5f), 1e-6f);
    EXPECT_LT(out.left[0], -0.98f * 0.5f * left);
    EXPECT_NEAR(measureFrequency(out.left, 100, 44100.0), 440.0, 0.05);
    float peak = 0.0f;
    for (float s : out.left)
        peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.5f * left, 0.01f) << "one oscillator at full level";
}

TEST_F(BrevoTest, TheMixFollowsTheWaveformDefinitionsLaneByLaneAcrossAPhaseChange)
{
    // The shape values select types 0, 1, 2 and 5, and the transposes give 0, 12, -12 and 4
    // semitones. The last one checks truncation: 48 * 0.6 = 28.8 becomes 28, then 4. The saw, type
    // 4, is left out, so the reference loop needs no quarter shift of phase.
    auto* osc = add<BrevoOsc>("@BrevoOsc");
    const float shapes[] = {0.0f, 0.2f, 0.4f, 1.0f};
    const float levels[] = {0.7f, 0.5f, 0.3f, 0.9f};
    const float transposes[] = {0.5f, 0.75f, 0.25f, 0.6f};
    const float widths[] = {0.5f, 0.5f, 0.3f, 0.1f};
    for (int k = 0; k < 4; ++k)
    {
        osc->setParameter(BrevoOsc::Shape1 + k, shapes[k]);
        osc->setParameter(BrevoOsc::Level1 + k, levels[k]);
        osc->setParameter(BrevoOsc::Transpose1 + k, transposes[k]);
        osc->setParameter(BrevoOsc::PW1 + k, widths[k]);
        osc->setParameter(BrevoOsc::Phase1 + k, 0.1f * static_cast<float>(k));
    }
    osc->noteOn(0, 57, 100);
    Block out(64);
    osc->controlBlockTick();
    osc->renderReplacing(out.channels(), out.channels(), 0, 32);
    // The third oscillator goes from phase 0.2 to 0.55 between the two blocks while the other
    // three keep theirs, so a shift applied to the wrong lane shows up in the mix.
    osc->setParameter(BrevoOsc::Phase1 + 2, 0.55f);
    osc->controlBlockTick();
    osc->renderReplacing(out.channels(), out.channels(), 32, 32);

    const auto& scale = Tamber::TuningScale::defaultScale();
    float gainLeft = 0.0f, gainRight = 0.0f;
    osc->computePanGains(0.5f, gainLeft, gainRight);
    gainLeft *= 0.5f;
    const float f = instrument->getTuningScale().noteToFrequency(57.0f) / 44100.0f;
    // The model starts every phase and every last offset at 0, so the first block moves each
    // oscillator to its starting phase by the same rule that later applies a change.
    float phase[4] = {0, 0, 0, 0}, last[4] = {0, 0, 0, 0};
    for (int block = 0; block < 2; ++block)
    {
        float offsets[4];
        for (int k = 0; k < 4; ++k)
            offsets[k] = block == 1 && k == 2 ? 0.55f : 0.1f * static_cast<float>(k);
        for (int j = 0; j < 32; ++j)
        {
            float mix = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                const float semitones = static_cast<float>(static_cast<int>(48.0f * transposes[k]) - 24);
                const float dt = std::min(f * scale.semitonesToRatio(semitones), 0.5f);
                float t = phase[k];
                // A phase setting acts as a difference, added once at the first sample of a block.
                // For the third oscillator the second block adds 0.55 - 0.2 = 0.35; unchanged
                // settings add 0. One wrap in either direction suffices, as the difference stays
                // below one cycle.
                if (j == 0)
                {
                    t += offsets[k] - last[k];
                    if (t >= 1.0f)
                        t -= 1.0f;
                    if (t < 0.0f)
                        t += 1.0f;
                }
                const int type = static_cast<int>(5.0f * shapes[k] + 0.5f);
                // The sample is computed at phase t before the advance below; swapping the two
                // steps would shift the whole reference by one sample.
                mix += levels[k] * MiniCloneReference::wave(type, t, dt, 0.9f * widths[k] + 0.05f);
                phase[k] = t + dt >= 1.0f ? t + dt - 1.0f : t + dt;
            }
            EXPECT_NEAR(out.left[static_cast<std::size_t>(block * 32 + j)], gainLeft * mix, 2e-5f) << block << ":" << j;
        }
        for (int k = 0; k < 4; ++k)
            last[k] = offsets[k];
    }
}

TEST_F(BrevoTest, AnOscillatorAboveHalfTheSampleRatePlaysAtHalfTheSampleRate)
{
    auto* osc = add<BrevoOsc>("@BrevoOsc");
    osc->setParameter(BrevoOsc::Shape1, 0.5f);
    osc->setParameter(BrevoOsc::Transpose1, 1.0f);
    // Note 127 is about 12544 Hz, and 24 semitones up make it about 50 kHz, more than the whole
    // sample rate. Played at an increment of 0.5, the phase repeats every two samples, which is
    // what the loop compares.
    osc->noteOn(0, 127, 100);
    Block out(64);
    render(*osc, out, 64);
    EXPECT_EQ(newestVoice<Voice>(*osc)->getIncrements()[0] >= 0.5f, true);
    for (std::size_t i = 8; i + 2 < out.left.size(); ++i)
        EXPECT_FLOAT_EQ(out.left[i], out.left[i + 2]) << "a period of two samples: " << i;
}

TEST_F(BrevoTest, AboveHalfTheSampleRateTheShapesWithCornersOrAnUnevenPulseSoundThere)
{
    // At an increment of 0.5 the phase alternates between 0.5 (the default "Phase") and 0,
    // where the ramp and the saw are all zeros (the check above); these shapes keep a tone.
    struct Case
    {
        float shape;
        float pulseWidth;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.5f, "triangle: the corner corrections leave a third of full scale"},
        {0.2f, 0.5f, "fat triangle"},
        {0.4f, 1.0f, "half tri/saw, mostly fat triangle"},
        {1.0f, 0.25f, "pulse narrower than half: its two edges no longer cancel"},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        // Each row plays a module of its own into a fresh block, so no voice of an earlier row
        // adds to the samples checked here.
        auto* osc = add<BrevoOsc>("@BrevoOsc", "Row" + std::to_string(row++));
        float left = 0.0f, right = 0.0f;
        osc->computePanGains(0.5f, left, right);
        const float gain = 0.5f * left; // level 0.5 at the centre
        osc->setParameter(BrevoOsc::Shape1, c.shape);
        osc->setParameter(BrevoOsc::PW1, c.pulseWidth);
        osc->setParameter(BrevoOsc::Transpose1, 1.0f);
        osc->noteOn(0, 127, 100);
        Block out(64);
        render(*osc, out, 64);
        ASSERT_GE(newestVoice<Voice>(*osc)->getIncrements()[0], 0.5f) << c.why;
        // Type and width come from the module's own mappings, for example 0.9 * 0.25 + 0.05 =
        // 0.275 for the pulse, so the reference is given the values the voice plays.
        const int type = static_cast<int>(BrevoOsc::shapeForValue(c.shape));
        const float width = BrevoOsc::pulseWidthForValue(c.pulseWidth);
        float swing = 0.0f;
        for (std::size_t i = 0; i + 1 < out.left.size(); ++i)
        {
            // The note starts at the default phase 0.5, so even samples fall on 0.5 and odd ones
            // on 0.
            const float t = i % 2 == 0 ? 0.5f : 0.0f;
            ASSERT_TRUE(std::isfinite(out.left[i])) << c.why << " at " << i;
            EXPECT_LE(std::fabs(out.left[i]), 1.5f * gain) << c.why << " at " << i;
            EXPECT_NEAR(out.left[i], gain * MiniCloneReference::wave(type, t, 0.5f, width), 1e-6f)
                << c.why << " at " << i;
            // The signal alternates between two values, so the difference of neighbours is its
            // full swing; silence and a constant offset both give 0.
            swing = std::max(swing, std::fabs(out.left[i] - out.left[i + 1]));
        }
        EXPECT_GT(swing, 0.1f * gain) << c.why << ": a tone at half the sample rate, not silence or a constant";
    }
}

TEST_F(BrevoTest, APhaseChangeMovesTheRunningOscillatorOnceAtTheNextBlock)
{
    auto* osc = playing();
    Voice* voice = newestVoice<Voice>(*osc);
    Block out(32);
    render(*osc, out, 32);
    // Index 1 is the second oscillator, whose phase runs although its default level is 0. The
    // phase is read before the change, so the expected value is the default 0.5 to 0.75 step of
    // 0.25 plus 32 increments.
    const float dt = voice->getIncrements()[1];
    const float start = voice->getOscillators().phase[1];
    set(*osc, BrevoOsc::Phase1 + 1, 0.75f);
    osc->renderReplacing(out.channels(), out.channels(), 0, 32);
    EXPECT_NEAR(voice->getOscillators().phase[1], std::fmod(start + 0.25f + 32.0f * dt, 1.0f), 1e-4f);
    const float after = voice->getOscillators().phase[1];
    // A second tick with the setting unchanged must not add the 0.25 again: only the 32 increments
    // remain.
    osc->controlBlockTick();
    osc->renderReplacing(out.channels(), out.channels(), 0, 32);
    EXPECT_NEAR(voice->getOscillators().phase[1], std::fmod(after + 32.0f * dt, 1.0f), 1e-4f) << "and nothing after";
}

TEST_F(BrevoTest, TheDisplayShowsTwoPeriodsOfTheChosenOscillatorAtFullLevel)
{
    auto* osc = add<BrevoOsc>("@BrevoOsc");
    osc->setParameter(BrevoOsc::Shape1 + 1, 0.5f); // oscillator 2 plays the ramp, at level 0
    osc->setParameter(BrevoOsc::Phase1 + 1, 0.0f);
    auto display = osc->getWaveformProvider(1, 64, 1);
    ASSERT_EQ(display->getNumSamples(), 64u);
    float peak = 0.0f;
    for (std::uint64_t p = 0; p < 32; ++p)
    {
        EXPECT_NEAR(display->getSample(p), display->getSample(p + 32), 1e-5f) << "two periods: " << p;
        peak = std::max(peak, std::fabs(display->getSample(p)));
    }
    EXPECT_GT(peak, 0.9f) << "levels are not applied";
    // Two periods over 64 points give 32 points each, so point 16 lies at phase 0.5 when the
    // oscillator's phase setting is 0.
    EXPECT_NEAR(display->getSample(16), 0.0f, 1e-5f) << "the ramp crosses zero halfway through its period";
    const auto triangle = osc->getWaveformProvider(0, 64, 1);
    EXPECT_NEAR(triangle->getSample(0), MiniCloneReference::wave(0, 0.5f, 2.0f / 64.0f, 0.5f), 1e-6f)
        << "oscillator 1: the triangle from phase 0.5";

    const std::int32_t version = osc->getDataVersion();
    osc->setParameter(BrevoOsc::Shape1 + 1, 1.0f);
    EXPECT_GT(osc->getDataVersion(), version);
    osc->setParameter(BrevoOsc::Level1, 0.3f);
    const std::int32_t afterLevel = osc->getDataVersion();
    // One version step covers both changes above: the shape accounts for it and the level adds
    // none, so a display is not redrawn in vain.
    EXPECT_EQ(afterLevel, version + 1) << "levels do not change the picture";
    // The provider obtained before the shape change takes up the new picture here; it need not be
    // requested again.
    EXPECT_TRUE(display->updateDataVersion(afterLevel));
    EXPECT_NEAR(display->getSample(2), 1.0f, 1e-5f) << "now the pulse";
    EXPECT_THROW(display->getSample(64), std::out_of_range);
    EXPECT_EQ(osc->getNumWaveforms(), 4);
    EXPECT_EQ(osc->getWaveformName(3), osc->getProgramName());
}

TEST_F(BrevoTest, TheFadeParameterFadesTheNoteIn)
{
    auto* osc = add<BrevoOsc>("@BrevoOsc");
    osc->setParameter(Znt::ZntOsc::Fade, 1.0f);
    osc->noteOn(0, 69, 100);
    Block out(8820);
    render(*osc, out, 8820);
    float early = 0.0f, late = 0.0f;
    // The first 441 samples are 10 ms, over four cycles of 440 Hz, so their peak is a fair measure
    // of the level. It is compared with the second half of the 200 ms rendered.
    for (std::size_t i = 0; i < 441; ++i)
        early = std::max(early, std::fabs(out.left[i]));
    for (std::size_t i = 4410; i < 8820; ++i)
        late = std::max(late, std::fabs(out.left[i]));
    EXPECT_LT(early, 0.15f * late);
}
