// AnaloguePoly: its parameter texts and mappings, the per-instance descriptors, the
// oscillators' sync, increment and edge rules, the voice path (EQ centre, slope 0,
// resonance 0, doubling), the control tick (envelope 3, LFO rates, drift) and the
// instrument's MIDI handling: timing, mono modes, the pedal, CC 121 and stealing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/analoguepoly/AnaloguePoly.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

using Poly = AnaloguePoly;
using Voice = AnaloguePolyVoice;
// ln 2 / 12: pitches in the settings are natural logarithms, so dividing a pitch difference by
// this gives semitones.
constexpr float semitone = 0.057762265f;
constexpr std::int32_t tick = 44; // control period at 44.1 kHz

// Asks the instance for its descriptor at each call, so a type swapped by an earlier setData or
// setParameter shows in the text.
std::string textOf(kxDSP& dsp, std::int64_t index, float x)
{
    char text[kxParameterTextSize] = {};
    dsp.getParameterInfo(index)->type->valueToText(x, text, sizeof text);
    return text;
}

struct AnaloguePolyTest : ::testing::Test
{
    AnaloguePolyTest() : bench("AnaloguePoly", benchFor(sizeof(Voice), 16)) {}

    Poly& poly() { return bench.as<Poly>(); }
    // The head of the voice list, null when nothing sounds. With several voices sounding, voiceFor
    // is the one that picks a definite note.
    Voice* voice() { return static_cast<Voice*>(poly().getFirstVoice()); }
    /** The voice playing key, or null. */
    Voice* voiceFor(std::int32_t key)
    {
        for (Q7Voice* v = poly().getFirstVoice(); v; v = v->nextInUser)
            if (static_cast<Voice*>(v)->note == key)
                return static_cast<Voice*>(v);
        return nullptr;
    }
    void set(std::int64_t index, float value) { poly().setParameter(index, value); }

    Q7InstrumentBench bench;
};

} // namespace

// --- Parameters

TEST_F(AnaloguePolyTest, ValveWaveTextsNameTheBottomSoundSawSquareAndPulse)
{
    struct Case
    {
        std::int64_t index;
        int b; // 300 v
        const char* text;
    };
    // Each third of the travel is one leg: bottom sound to saw, saw to square, then a pulse that
    // narrows. Position 150 is halfway along the second leg, hence "50% Square", and the end reads
    // 1% rather than 0. Oscillator 2 differs at the bottom, where it has noise instead of the
    // triangle.
    const Case cases[] = {
        {Poly::Osc1Shape, 0, "Tri"},      {Poly::SubOscShape, 0, "Tri"},       {Poly::Osc2Shape, 0, "Noise"},
        {Poly::Osc1Shape, 50, "50% Saw"}, {Poly::Osc1Shape, 100, "Saw"},       {Poly::Osc2Shape, 150, "50% Square"},
        {Poly::Osc1Shape, 200, "Square"}, {Poly::Osc1Shape, 250, "25% Pulse"}, {Poly::Osc2Shape, 300, "1% Pulse"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(poly(), c.index, static_cast<float>(c.b) / 300.0f), c.text) << c.index << " at " << c.b;
}

TEST_F(AnaloguePolyTest, AmpLevelShowsTwelveDecibelsMoreThanTheGainItApplies)
{
    for (const float v : {0.25f, 0.75f, 1.0f})
    {
        set(Poly::AmpLevel, v);
        EXPECT_FLOAT_EQ(poly().getSettings().ampLevel, v * v);
        char expected[32];
        // At v = 0.75 the gain is 0.5625, or -5.0 dB, and the text must read "+7.0"; full level
        // reads "+12.0". Zero is not among the values because its logarithm is not finite.
        std::snprintf(expected, sizeof expected, "%+.1f", 20.0 * std::log10(double(v) * v) + 12.0);
        EXPECT_EQ(textOf(poly(), Poly::AmpLevel, v), expected);
    }
}

TEST_F(AnaloguePolyTest, Osc1FineSpansSeventySemitonesInWideAndTwelveInCentsInAnOctaveRange)
{
    // Has to refer to the live settings, since it is read again after every later set call.
    const AnaloguePolySettings& s = poly().getSettings();
    set(Poly::Osc1Range, 0.0f); // "Wide"
    for (const float f : {0.0f, 1.0f})
    {
        set(Poly::Osc1Fine, f);
        // In the wide range the offset counts from middle C, while in an octave range, further
        // down, it counts from that octave's base.
        EXPECT_NEAR((s.osc1Pitch - s.lnMiddleC) / semitone, f > 0.5f ? 70.0f : -70.0f, 1e-3f);
        EXPECT_FLOAT_EQ(poly().getParameterInfo(Poly::Osc1Fine)->type->normalisedToValue(f), f > 0.5f ? 70.0f : -70.0f);
    }
    set(Poly::Osc1Range, 0.6f); // 8'
    set(Poly::Osc1Fine, 1.0f);
    EXPECT_NEAR((s.osc1Pitch - poly().getOsc1OctaveBase()) / semitone, 12.0f, 1e-4f);
    set(Poly::Osc1Fine, 0.5f + 0.5f * std::sqrt(1.0f / 1200.0f));
    // The knob is quadratic around its centre: its distance from there, scaled to -1..1, is
    // sqrt(1/1200), and 12 x 1/1200 is 0.01 semitone.
    EXPECT_NEAR((s.osc1Pitch - poly().getOsc1OctaveBase()) / semitone, 0.01f, 1e-5f) << "one cent";
    EXPECT_FLOAT_EQ(poly().getParameterInfo(Poly::Osc1Fine)->type->normalisedToValue(1.0f), 12.0f);
}

TEST_F(AnaloguePolyTest, VariableDescriptorsAreThisInstancesAndTheSharedTableStays)
{
    Q7InstrumentBench other("AnaloguePoly", benchFor(sizeof(Voice)));
    const kxParameterType* shared = Poly::parameterTable()[Poly::Polyphony].type;
    // The key alone switches the menu, without any data. An unknown key has to be refused, as the
    // next check shows.
    ASSERT_TRUE(poly().setData(Poly::TenVoicesKey, nullptr, 0));
    EXPECT_FALSE(poly().setData(0x12345678, nullptr, 0));
    EXPECT_EQ(textOf(poly(), Poly::Polyphony, 1.0f), "10 Voices");
    EXPECT_EQ(poly().getPolyphony(), 10);
    EXPECT_EQ(textOf(other.instrument(), Poly::Polyphony, 1.0f), "4 Voices") << "another instance keeps its menu";
    // Comparing the pointer shows that the instance took another type for itself and did not
    // replace the one in the shared table.
    EXPECT_EQ(Poly::parameterTable()[Poly::Polyphony].type, shared);

    set(Poly::ModLfoMode, 1.0f);
    EXPECT_EQ(textOf(poly(), Poly::ModLfoRate, 1.0f), "1/32");
    EXPECT_EQ(textOf(other.instrument(), Poly::ModLfoRate, 1.0f), "20.00");
    set(Poly::VeloDest, 0.5f); // "Osc 1 Shape": a bipolar depth
    EXPECT_EQ(textOf(poly(), Poly::VeloDepth, 0.0f), "-100");
    EXPECT_EQ(textOf(other.instrument(), Poly::VeloDepth, 0.0f), "0");
}

TEST_F(AnaloguePolyTest, SettingPolyphonyToItsValueReleasesNothingWhileAChangeReleasesAll)
{
    bench.noteOn(60, 100);
    bench.noteOn(64, 100);
    bench.render(1024);
    ASSERT_EQ(countVoices(poly()), 2);
    set(Poly::Polyphony, poly().getParameter(Poly::Polyphony));
    // Rendering after the repeated setting gives a release time to take effect, so the count of 2
    // is not just a voice list that has yet to be processed.
    bench.render(1024);
    EXPECT_EQ(countVoices(poly()), 2);
    set(Poly::Polyphony, 0.75f); // 3 voices
    bench.render(512);
    EXPECT_EQ(countVoices(poly()), 0);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(AnaloguePolyTest, ModDepthScalesByItsDestination)
{
    struct Case
    {
        float destination; // menu position of "Mod Dest"
        float scale;
        const char* why;
    };
    // Destinations are spaced in ninths of the travel. ln 1000 is 6.9077554, so on a logarithmic
    // pitch full depth multiplies the frequency by 1000, and twice that by a million.
    const Case cases[] = {
        {0.0f, 6.9077554f, "\"Pitch\" spans ln 1000"},
        {1.0f / 9.0f, 3.0f, "\"Osc 1 Shape\" spans the whole shape range"},
        {2.0f / 9.0f, 1.0f, "\"Osc 2 Shape\" has scale 1"},
        {5.0f / 9.0f, 2.0f * 6.9077554f, "\"LPF\" spans twice ln 1000"},
        {1.0f, 1.0f, "\"Ring Level\""},
    };
    set(Poly::Mod1Depth, 1.0f);
    // Only the destination changes in the loop while the depth stays at 1, so choosing a
    // destination must itself recompute modDepth.
    for (const Case& c : cases)
    {
        set(Poly::Mod1Dest, c.destination);
        EXPECT_NEAR(poly().getSettings().modDepth, c.scale, 1e-5f) << c.why;
    }
}

TEST_F(AnaloguePolyTest, Osc2InLfoRangeRunsAtAHundredthToTwentyHertzWhateverTheKey)
{
    const AnaloguePolySettings& s = poly().getSettings();
    set(Poly::Osc2Range, 0.0f); // "LFO"
    for (const float f : {0.0f, 1.0f})
    {
        set(Poly::Osc2Fine, f);
        // exp(osc2Pitch) is in cycles per sample, and the sample rate turns it into hertz. No note
        // is played, so the rate cannot depend on a key.
        EXPECT_NEAR(std::exp(s.osc2Pitch) * 44100.0f, f > 0.5f ? 20.0f : 0.01f, 1e-4f);
    }
    EXPECT_EQ(textOf(poly(), Poly::Osc2Fine, 1.0f), "20.00");
}

// --- Oscillators

TEST(AnaloguePolyOscillators, HardSyncKeepsOscillator2AwayFromOscillator1)
{
    struct Case
    {
        float ratio;
        float played;
        const char* why;
    };
    // Ratios are oscillator 2 over oscillator 1. Between 0.988 and 1.096824 none is played as
    // asked: 0.99 goes down to the lower edge, yet 1.0 already goes to the upper one.
    const Case cases[] = {
        {0.99f, 0.988f, "within 1.2 % below plays at the lower edge"},
        {1.0f, 1.096824f, "unison plays at the upper edge"},
        {1.09f, 1.096824f, "within 9.7 % above plays at the upper edge"},
        {0.98f, 0.98f, "further below is left alone"},
        {1.2f, 1.2f, "further above is left alone"},
    };
    const float f1 = 0.01f;
    for (const Case& c : cases)
        EXPECT_NEAR(AnaloguePolySyncOscillator::syncedIncrement(c.ratio * f1, f1) / f1, c.played, 1e-5f) << c.why;
}

TEST(AnaloguePolyOscillators, ASawAmountOfOneAddsNoPulseEdges)
{
    // The width decides where the edges go; with a saw amount of 1 they have no height.
    AnaloguePolyBlitOscillator a, b;
    a.setShape(0.0f);
    b.setShape(0.0f);
    a.width = 0.3f;
    b.width = 0.7f;
    float r = 0.0f;
    // Equality is exact on purpose: an edge of height 0 must add nothing at all, wherever the two
    // widths put it.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(a.process(0.013f, r), b.process(0.013f, r)) << i;
    AnaloguePolyBlitOscillator c;
    c.setShape(0.5f);
    c.width = 0.3f;
    float differs = 0.0f;
    for (int i = 0; i < 2000; ++i)
        differs = std::max(differs, std::fabs(c.process(0.013f, r) - a.process(0.013f, r)));
    EXPECT_GT(differs, 0.01f) << "with a pulse share the edges are heard";
}

TEST_F(AnaloguePolyTest, NoIncrementExceedsPointFifteen)
{
    set(Poly::Osc1Range, 1.0f); // 2'
    set(Poly::Osc1Fine, 1.0f);
    set(Poly::Osc2Range, 1.0f);
    set(Poly::Osc2Fine, 1.0f);
    set(Poly::Osc1Quad, 1.0f);
    set(Poly::Osc1QuadDetune, 1.0f);
    // Key 127 is about 12544 Hz, already 0.28 cycles per sample at 44.1 kHz, and the ranges and
    // fine tuning above push it to the top, so the limit is sure to act.
    bench.noteOn(127, 127);
    bench.render(2048);
    ASSERT_NE(voice(), nullptr);
    // Each copy must equal the limit exactly although quad detune is at full. A detune applied
    // after the limit would spread the increments around 0.15.
    for (float inc : voice()->increments1)
        EXPECT_EQ(inc, 0.15f);
    EXPECT_EQ(voice()->increment2, 0.15f);
}

// --- Signal path

TEST_F(AnaloguePolyTest, EqGainWithinTwoPercentOfTheCentreIsExactlyZeroDecibels)
{
    struct Case
    {
        float position;
        bool flat;
    };
    // Distances are measured on the 0..1 travel: 0.4805 lies 0.0195 from the centre and is flat,
    // 0.53 lies 0.03 away and is not.
    const Case cases[] = {{0.5f, true}, {0.51f, true}, {0.4805f, true}, {0.53f, false}, {0.0f, false}};
    for (const Case& c : cases)
    {
        set(Poly::VoiceEQGain, c.position);
        bench.noteOn(60, 100);
        bench.render(256);
        ASSERT_NE(voiceFor(60), nullptr);
        if (c.flat)
            EXPECT_EQ(voiceFor(60)->eqGainTarget, 1.0f) << c.position;
        else
            EXPECT_NE(voiceFor(60)->eqGainTarget, 1.0f) << c.position;
        // Controller 120 is All Sound Off. The old voice must be gone before the next case, or
        // voiceFor(60) could return it with the previous gain.
        bench.controller(120, 0);
        bench.render(2048);
    }
}

TEST_F(AnaloguePolyTest, ResonanceZeroGivesDampingOneAndAlmostNoBandPass)
{
    set(Poly::LpfReso, 0.0f);
    EXPECT_EQ(poly().getSettings().damping, 1.0f);
    bench.noteOn(60, 100);
    bench.render(256);
    // damping is a setting and can be read as soon as the parameter is set, but inputGain belongs
    // to the voice and needs a rendered note.
    EXPECT_NEAR(voice()->inputGain, 0.0105f, 1e-4f);
}

TEST_F(AnaloguePolyTest, SlopeZeroFeedsTheMixerStraightToTheResonanceStage)
{
    // Without one-pole stages the cutoff only moves the weak band-pass: the level stays.
    auto level = [&](float slope, float cutoff) {
        // A new bench for every measurement keeps tails and smoothed values of one setting out of
        // the next.
        Q7InstrumentBench b("AnaloguePoly", benchFor(sizeof(Voice)));
        b.instrument().setParameter(Poly::LpfSlope, slope);
        b.instrument().setParameter(Poly::LpfCutoff, cutoff);
        b.instrument().setParameter(Poly::Doubling, 0.0f);
        b.noteOn(48, 100);
        const auto run = b.render(8192);
        // Only the second half of the run is measured, past the start of the note.
        return TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(run.left, 4096, 4096));
    };
    EXPECT_NEAR(level(0.0f, 0.1f) / level(0.0f, 1.0f), 1.0f, 0.05f);
    // Key 48 is 130.8 Hz, 2.7 octaves above 20 Hz, where four one-pole stages alone take off about
    // 65 dB, so a tenth is a generous bound.
    EXPECT_LT(level(1.0f, 0.1f), 0.1f * level(1.0f, 1.0f)) << "four stages at 20 Hz leave little";
}

TEST_F(AnaloguePolyTest, DoublingDetuneZeroMakesTheCopyIdenticalToTheVoice)
{
    set(Poly::Doubling, 1.0f);
    set(Poly::Width, 1.0f);
    set(Poly::DoublingDetune, 0.0f);
    bench.noteOn(57, 100);
    auto run = bench.render(8192);
    // With the width at full, the channels can agree to the last bit only if the copy differs from
    // the voice in neither timing nor pitch.
    EXPECT_EQ(TestSupport::Q7Signals::maxAbsDifference(run.left, run.right), 0.0f);
    bench.controller(120, 0);
    bench.render(4096);
    set(Poly::DoublingDetune, 1.0f);
    bench.noteOn(57, 100);
    run = bench.render(8192);
    EXPECT_GT(TestSupport::Q7Signals::maxAbsDifference(run.left, run.right), 1e-3f) << "a detuned copy spreads";
}

TEST(AnaloguePolyDoubling, TheWindowSpansTwoPeriodsWithinTheRingAtEveryRate)
{
    struct Case
    {
        float note;
        float rate;
        float window;
        const char* why;
    };
    // For A4 two periods are 200.45 samples, and doubling twice gives 801.82. For A1 they are
    // 1603.64 and stay. Note 21 at 192 kHz would need 13963.6 samples and is held to 9998.
    const Case cases[] = {
        {69.0f, 44100.0f, 801.8182f, "two periods of A4 doubled twice into 500..4000"},
        {33.0f, 44100.0f, 1603.6364f, "A1: two periods in range as they are"},
        {21.0f, 192000.0f, 9998.0f, "a low note at 192 kHz is held inside the ring"},
    };
    for (const Case& c : cases)
    {
        float window = 0.0f, jump = 0.0f;
        AnaloguePolyVoice::doublingWindow(c.note, c.rate, window, jump);
        EXPECT_NEAR(window, c.window, 0.01f) << c.why;
        // The jump is a second result of doublingWindow and has to fit the ring just as the window
        // does.
        EXPECT_LE(jump, static_cast<float>(AnaloguePolyVoice::ringSize - 2)) << c.why;
        EXPECT_LE(window, static_cast<float>(AnaloguePolyVoice::ringSize - 2)) << c.why;
    }
}

// --- Control tick

TEST_F(AnaloguePolyTest, Envelope3WithStartTimeZeroStartsOnTheHoldSlope)
{
    set(Poly::Env3AttackTime, 0.0f);
    bench.noteOn(60, 100);
    bench.render(64);
    // Phase 0 is the start bump and phase 1 the hold slope, so a start time of 0 must skip phase 0
    // altogether.
    EXPECT_EQ(voice()->env3Phase, 1);
    set(Poly::Env3AttackTime, 0.1f);
    bench.noteOn(62, 100);
    bench.render(64);
    // Key 60 still sounds here, so the new voice is looked up by its note and not taken from the
    // head of the list.
    EXPECT_EQ(voiceFor(62)->env3Phase, 0) << "a start time plays the start bump first";
    // Set to 0 during the bump: the bump ends, the voice stays finite.
    set(Poly::Env3Dest, 0.1f);
    set(Poly::Env3StartLevel, 0.5f);
    set(Poly::Env3AttackTime, 0.0f);
    // The start time becomes 0 while voice 62 is inside that phase, where a division by the time
    // would send infinities or NaN into the sound.
    const auto run = bench.render(1024);
    EXPECT_EQ(voiceFor(62)->env3Phase, 1);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    // Silence would pass the finite check as well, so the level is tested too.
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-3f);
}

TEST_F(AnaloguePolyTest, RawMidiNotesSoundAtUnitGain)
{
    // Status 0x90 is a note-on on the first MIDI channel. A record made this way must still play
    // at gain 1, since a gain left at 0 would make the note silent.
    bench.send(Q7InstrumentBench::record(0x90, 69, 100));
    const auto run = bench.render(8192);
    EXPECT_GT(TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(run.left, 4096, 4096)), 1e-2f);
    EXPECT_EQ(voice()->noteGain, 1.0f);
}

TEST_F(AnaloguePolyTest, Envelope3HoldSlopeHoldsAtTheCentreAndTakesAHundredTicksAtItsEnds)
{
    struct Case
    {
        float slope;
        float after101Ticks;
        const char* why;
    };
    // About 0.1289, the value a slope at either end must reach, with the sign giving the
    // direction.
    const float e = 0.075f * (std::exp(1.0f) - 1.0f);
    const Case cases[] = {
        {0.5f, 0.0f, "the centre holds"},
        {0.505f, 0.0f, "within 1 % of the centre holds"},
        {1.0f, e, "rising over a period of 100 ticks"},
        {0.0f, -e, "falling over a period of 100 ticks"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench b("AnaloguePoly", benchFor(sizeof(Voice)));
        b.instrument().setParameter(Poly::Env3Slope1, c.slope);
        b.instrument().setParameter(Poly::Env3Dest, 0.1f); // "Pitch"
        b.noteOn(60, 100);
        // With a first tick at sample 1 and one every 44 samples, the 101st falls on sample 4401,
        // so 4402 samples just include it. One sample fewer would stop at 100 ticks.
        b.render(1 + 100 * tick + 1); // the start delay, then 101 ticks
        const auto* v = static_cast<const Voice*>(b.as<Poly>().getFirstVoice());
        EXPECT_NEAR(v->env3Value, c.after101Ticks, 1e-4f) << c.why;
    }
}

TEST_F(AnaloguePolyTest, AnUnsyncedLfoRunsFromAHundredthOfAHertzToTwentyHertz)
{
    set(Poly::ModLfoShape, 0.5f); // "Saw Down": the phase is plain to read
    for (const float rate : {0.0f, 1.0f})
    {
        set(Poly::ModLfoRate, rate);
        // The phase advances by 2 per cycle, so rate x 44100 / 2 is the frequency in hertz.
        EXPECT_NEAR(poly().getSettings().lfoRate[0] * 44100.0f / 2.0f, rate > 0.5f ? 20.0f : 0.01f, 1e-5f);
        bench.noteOn(60, 100);
        bench.render(64);
        // A copy, because the voice goes on changing its LFO during the next render.
        const Voice::Lfo start = voice()->lfos[0];
        bench.render(44100);
        // One second has passed, so the cycles counted below equal hertz. The position wraps at
        // 512, and adding 512 keeps the difference positive: from 510 to 18 gives 20. The phase
        // difference adds the unfinished part of a cycle, which is all there is to see at 0.01 Hz.
        const Voice::Lfo end = voice()->lfos[0];
        // One cycle is a phase of 2 and one step of the S&H position.
        const float cycles = static_cast<float>((end.sampleAndHold - start.sampleAndHold + 512) % 512) +
                             (end.phase - start.phase) / 2.0f;
        EXPECT_NEAR(cycles, rate > 0.5f ? 20.0f : 0.01f, rate > 0.5f ? 0.05f : 1e-3f) << "rate " << rate;
        bench.controller(120, 0);
        bench.render(4096);
    }
}

TEST_F(AnaloguePolyTest, DriftRetargetsEveryTwentyToFiveHundredTwentyTicks)
{
    // The span runs from 20 ticks at full rate to 20 + 500 at rate 0.
    EXPECT_EQ(AnaloguePolyVoice::driftTicks(1.0f, 500.0f), 20);
    EXPECT_EQ(AnaloguePolyVoice::driftTicks(0.0f, 500.0f), 520);
    set(Poly::ModLfoShape, 1.0f); // "Drift"
    set(Poly::ModLfoRate, 1.0f);
    bench.noteOn(60, 100);
    // One sample is enough to start the voice, so the seed read next is its starting value.
    bench.render(1);
    const float seed = voice()->lfos[0].driftSeed;
    bench.render(200 * tick);
    // 200 ticks at 20 per target make 10 targets, each moving the seed by 1. The tolerance of 1
    // allows for where the first interval begins.
    EXPECT_NEAR(voice()->lfos[0].driftSeed - seed, 10.0f, 1.0f) << "a new target every 20 ticks";
    // Steps the seed from 0 to 994 to check that targets stay within 0..1 well beyond the seeds a
    // short note reaches.
    for (float s = 0.0f; s < 1000.0f; s += 7.0f)
    {
        const float t = AnaloguePolyVoice::driftTarget(s);
        ASSERT_TRUE(t >= 0.0f && t <= 1.0f) << s;
    }
}

// --- Instrument

TEST_F(AnaloguePolyTest, ANoteReceivedBeforeProcessSoundsOneSampleIntoTheBlockAfterItsOffset)
{
    for (const std::int32_t offset : {0, 100})
    {
        Q7InstrumentBench b("AnaloguePoly", benchFor(sizeof(Voice)));
        auto on = Q7InstrumentBench::noteOnRecord(60, 100);
        on.time = offset;
        b.send(on);
        const auto run = b.render(512);
        // A threshold of 0 finds the first sample that is not silent, so the timing is checked
        // exactly: offset 100 must give index 101.
        EXPECT_EQ(TestSupport::Q7Signals::firstAbove(run.left, 0.0f), offset + 1) << offset;
    }
}

TEST_F(AnaloguePolyTest, MonoRetriggerRestartsTheEnvelopesAndLegatoGlides)
{
    struct Case
    {
        float polyphony;
        bool restarts;
    };
    // Polyphony 0 is the legato mode and 0.25 the retriggering one. Both keep a single voice, so
    // what differs is how the second key treats it.
    for (const Case c : {Case{0.0f, false}, Case{0.25f, true}})
    {
        Q7InstrumentBench b("AnaloguePoly", benchFor(sizeof(Voice)));
        b.instrument().setParameter(Poly::Polyphony, c.polyphony);
        b.instrument().setParameter(Poly::Env1Dec, 0.0f); // the filter envelope falls to its sustain 0 at once
        b.render(16);
        b.noteOn(60, 100);
        // Long enough for the filter envelope to fall to 0, so that a restart stands out clearly
        // from an envelope that goes on.
        b.render(4096);
        b.noteOn(67, 100);
        // Three samples only: a longer run would let the restarted envelope decay again and the
        // legato glide reach its target, hiding both differences.
        b.render(3);
        auto& p = b.as<Poly>();
        ASSERT_EQ(countVoices(p), 1);
        const auto* v = static_cast<const Voice*>(p.getFirstVoice());
        EXPECT_EQ(v->note, 67);
        if (c.restarts)
            EXPECT_GT(v->filterEnvelope.level, 0.5f) << "the envelopes start again";
        else
            EXPECT_LT(v->filterEnvelope.level, 0.01f) << "the envelopes go on";
        if (c.restarts)
            EXPECT_EQ(v->glidePitch, v->pitchTarget) << "the pitch jumps with a restart";
        else
            EXPECT_LT(v->glidePitch, v->pitchTarget - 0.1f) << "legato glides";
        // Key 60 was never released, so the voice returns to it and stays held instead of entering
        // its release. The pointer v remains usable because the same voice plays on.
        b.noteOff(67);
        b.render(3);
        EXPECT_EQ(v->note, 60) << "releasing the key falls back to the held one";
        EXPECT_EQ(v->state, Voice::stateHeld);
        EXPECT_EQ(b.allocations(), 0u);
    }
}

TEST_F(AnaloguePolyTest, WithThePedalDownNoteOffsSustainAndPedalUpReleasesExactlyThose)
{
    bench.noteOn(60, 100);
    bench.noteOn(64, 100);
    bench.render(512);
    // Controller 64 is the sustain pedal. Key 64 stays pressed throughout, so lifting the pedal
    // must release key 60 alone.
    bench.controller(64, 127);
    bench.noteOff(60);
    bench.render(512);
    EXPECT_EQ(voiceFor(60)->state, Voice::stateSustained);
    EXPECT_EQ(voiceFor(64)->state, Voice::stateHeld);
    bench.controller(64, 0);
    // No render comes between the controller and this check, so the pedal must act when the
    // message arrives and not at the next block.
    EXPECT_EQ(voiceFor(60)->state, Voice::stateReleased);
    EXPECT_EQ(voiceFor(64)->state, Voice::stateHeld);
}

TEST_F(AnaloguePolyTest, Controller121RestoresVolumeOneAndLiftsThePedal)
{
    bench.controller(7, 64);
    bench.controller(64, 127);
    // The controller value is scaled linearly: 64 / 127 = 0.504.
    EXPECT_NEAR(poly().getVolume(), 0.504f, 1e-3f);
    EXPECT_TRUE(poly().isSustainOn());
    bench.controller(121, 0);
    EXPECT_EQ(poly().getVolume(), 1.0f);
    // volumeLevel has to be refreshed by the reset itself; otherwise the settings would keep the
    // level of the old volume until another change.
    EXPECT_EQ(poly().getSettings().volumeLevel, poly().getSettings().ampLevel);
    EXPECT_FALSE(poly().isSustainOn());
}

TEST_F(AnaloguePolyTest, AtFourVoicesAFifthNoteStealsTheQuietestWithADeclickResidual)
{
    ASSERT_EQ(poly().getPolyphony(), 4);
    set(Poly::Env2Rel, 0.5f);
    for (const int key : {60, 62, 64, 65})
        bench.noteOn(key, 100);
    bench.render(2048);
    bench.noteOff(62);
    bench.render(2048);
    // Voice 62 must have begun to fade yet still exist, which is why the release is set to 0.5
    // above. If it had ended, the new note would find room and steal nothing.
    ASSERT_LT(voiceFor(62)->level, 1.0f);
    bench.noteOn(67, 100);
    // The theft happens as the note arrives, before any rendering.
    EXPECT_EQ(voiceFor(62), nullptr) << "the releasing voice is the quietest";
    EXPECT_EQ(countVoices(poly()), 4);
    // Read before the next render, because the residual is the stolen voice's last output and
    // fades as blocks are rendered.
    const Q7VoiceResidual& residual = poly().getResidual();
    EXPECT_NE(std::fabs(residual.left) + std::fabs(residual.right), 0.0f) << "its last output fades out";
    bench.render(512);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(AnaloguePolyTest, QuadAndDoublingSoundA440)
{
    set(Poly::Osc1Quad, 1.0f);
    set(Poly::Doubling, 1.0f);
    bench.noteOn(69, 100);
    const auto run = bench.render(22050);
    // Skips the first 0.1 s and keeps 0.4 s, which holds exactly 176 cycles of 440 Hz.
    const auto tail = TestSupport::Q7Signals::slice(run.left, 4410, 17640);
    // The strongest tone must be 440 itself: the quad copies and the doubled voice may spread
    // around the pitch but must not shift it.
    EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, 44100.0), 440.0);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.right));
    EXPECT_EQ(bench.allocations(), 0u);
}
