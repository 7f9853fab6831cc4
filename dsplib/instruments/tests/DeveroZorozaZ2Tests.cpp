// The DeveroZorozaZ2 instrument: its matrix curves and slots, the voice's filters and
// pan laws, the notes (bend, expression, glide, unison, pedal, controllers, MPE routes),
// the shell's keyed data (oscilloscope, display offsets, sequencer link), rates and
// click, and what it sounds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/synth/EnvelopeParams.h"
#include "dsplib/patch/midi/StepSequencerV2.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;
using M = DeveroZorozaZ2Matrix;
using Z2Synth = DeveroZorozaZ2;

namespace {

/** The normalised value that gives row index the menu item (or integer) wanted. */
float itemValue(std::int32_t index, std::int32_t wanted)
{
    // Tries the 10001 values 0.0000, 0.0001 ... 1.0000 in rising order and returns the first that
    // maps to the wanted item, so the answer is the low end of that item's range. The parameter's
    // own mapping decides, which keeps the tests free of assumptions about how a menu is divided.
    // A missing item records a failure but still returns 0, so the calling test runs on with the
    // row at its bottom value. The index is used unchecked and has to be a valid row.
    const kxParameterType* type = DeveroZorozaZ2Parameters::staticTable()[index].type;
    for (std::int32_t k = 0; k <= 10000; ++k)
    {
        const float v = static_cast<float>(k) / 10000.0f;
        if (type->normalisedToIndex(v) == wanted)
            return v;
    }
    ADD_FAILURE() << "row " << index << " has no item " << wanted;
    return 0.0f;
}

// Counts voices that are still held: a released voice has state 1 and is left out, while one held
// by the pedal has state 2 and counts. With unison one key can give several, so the result may
// exceed 1.
std::int32_t voicesWithNote(Z2Synth& synth, std::int32_t note)
{
    std::int32_t n = 0;
    for (Q7Voice* v = synth.getFirstVoice(); v; v = v->nextInUser)
        if (static_cast<Z2Synth::Voice*>(v)->note() == note && v->state > 1)
            ++n;
    return n;
}

// Takes the head of the voice list without a null check, so call it only while at least one voice
// is in the list. A reference kept across a render may point at a voice that has since been
// returned.
Z2Synth::Voice& firstVoice(Z2Synth& synth)
{
    return *static_cast<Z2Synth::Voice*>(synth.getFirstVoice());
}

// Unlike voicesWithNote this ignores the state, so it also finds a voice in its release. With
// several voices on one note it gives the first in the list, and nullptr when there is none.
Z2Synth::Voice* voiceWithNote(Z2Synth& synth, std::int32_t note)
{
    for (Q7Voice* v = synth.getFirstVoice(); v; v = v->nextInUser)
        if (static_cast<Z2Synth::Voice*>(v)->note() == note)
            return static_cast<Z2Synth::Voice*>(v);
    return nullptr;
}

// Reads one display offset through getData. The fallback -100 is far from the values the tests
// expect, so a key with no data fails the caller's comparison instead of dereferencing null.
float displayValue(Z2Synth& synth, std::uint32_t key)
{
    std::size_t size = 0;
    const auto* value = static_cast<const float*>(synth.getData(key, &size));
    EXPECT_EQ(size, 4u) << key;
    return value != nullptr ? *value : -100.0f;
}

/** RMS of note 69's sine (440 Hz) through filter 1 in a bell mode centred on it, filter 2 off. */
float bellOutput(std::int32_t mode, float resonance)
{
    // Every call builds a new bench, so two measurements share no filter state, envelope or
    // parameter and their ratio depends on mode and resonance alone.
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    synth.setParameter(Z2Synth::Shape1, itemValue(Z2Synth::Shape1, 8));
    synth.setParameter(Z2Synth::Filter1Input, itemValue(Z2Synth::Filter1Input, 5));
    synth.setParameter(Z2Synth::Filt2On, 0.0f);
    synth.setParameter(Z2Synth::Filter1Post, 0.7f);
    synth.setParameter(Z2Synth::Filter1Mode, itemValue(Z2Synth::Filter1Mode, mode));
    synth.setParameter(Z2Synth::Filter1Reso, resonance);
    // 20 Hz x 2000^knob = 440 Hz.
    synth.setParameter(Z2Synth::Filter1Cutoff, std::log(22.0f) / std::log(2000.0f));
    // The note starts after all parameters are set, so the voice runs with the final filter
    // settings from its first sample.
    bench.noteOn(69, 100);
    const auto run = bench.render(22050);
    // Checks the computed gain before the measured one. At resonance 1 mode 17 gives 1 / (1 + 8) =
    // 0.111 and mode 13 gives 1 + 2 = 3; at resonance 0 both formulas give 1. Mode 16 is covered
    // by the second formula because it is called at resonance 0 only.
    EXPECT_NEAR(firstVoice(synth).bellPeakGain(),
                mode == 17 ? 1.0f / (1.0f + 8.0f * resonance * resonance) : 1.0f + 2.0f * resonance * resonance, 1e-6f);
    EXPECT_EQ(bench.allocations(), 0u);
    // Measures the second half only, past the attack. 11025 samples are a quarter of a second at
    // 44.1 kHz, exactly 110 cycles of 440 Hz, so no partial cycle disturbs the RMS.
    return TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(run.left, 11025, 11025));
}

} // namespace

TEST(DeveroZorozaZ2MatrixTest, CurvesAndDepthsGiveTheirValues)
{
    // v, e and c go to modulationCurve in that order, followed by the curve number. The text is
    // printed on failure, since the numbers alone do not say which rule broke.
    struct Case
    {
        float v, e, c;
        std::int32_t type;
        float expected;
        const char* what;
    };
    const Case cases[] = {
        {0.3f, 1.0f, 0.5f, 8, 1.0f, "curve 8 at c 0.5 transposes nothing"},
        {0.3f, 1.0f, 1.0f, 8, std::pow(1.0594631f, 24.0f), "curve 8 at c 1, e 1: 24 semitones up"},
        {0.7f, -1.0f, 0.0f, 9, 1.0f, "curve 9, e -1, c 0: full right"},
        {0.7f, -1.0f, 1.0f, 9, 0.0f, "curve 9, e -1, c 1: full left"},
        {0.0f, 1.0f, 1.0f, 5, std::log(2000.0f), "curve 5 at full depth adds ln 2000"},
        {0.9f, 0.5f, 1.0f, 0, 1.0f, "curve 0 stops at 1"},
        {1.0f, 1.0f, -1.0f, 2, 1.0f / 16.0f, "curve 2: four octaves down"},
    };
    // The tolerance grows with the expected value but does not fall below 0.001: ln 2000 = 7.6 may
    // be off by 0.0076, while the 1/16 case is still held to 0.001.
    for (const Case& c : cases)
        EXPECT_NEAR(M::modulationCurve(c.v, c.e, c.c, c.type), c.expected, 1e-3f * std::max(1.0f, c.expected))
            << c.what;
    // The knob is bipolar around 0.5: 0.75 and 0.25 lie equally far from the centre and differ
    // only in sign. The size 0.1768 is 0.5 to the power 2.5, so a half turn from the centre gives
    // far less than half the depth.
    EXPECT_NEAR(M::depthOf(0.75f), 0.1768f, 1e-4f);
    EXPECT_NEAR(M::depthOf(0.25f), -0.1768f, 1e-4f);
}

// First checks that the curve follows from the source and destination pair, then fills all 40
// slots of both matrices and turns one group switch off to see exactly which slots drop out.
TEST(DeveroZorozaZ2MatrixTest, SlotsChooseCurvesAndGroupSwitchesTurnOffTheirSlotsOnly)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    // Slot 1 of matrix 1: LFO1 to "Amp" is curve 0; Macro1 to "Amp" is curve 7.
    synth.setParameter(Z2Synth::MMOn1to5 + 3 + 20, itemValue(Z2Synth::MMOn1to5 + 3 + 20, M::LFO1));
    synth.setParameter(Z2Synth::MMOn1to5 + 3 + 60, itemValue(Z2Synth::MMOn1to5 + 3 + 60, M::Amp));
    EXPECT_EQ(synth.matrix().slot(0).curve, 0);
    // Only the source changes here, the destination stays. The curve has to be chosen again when
    // either end of a slot changes, otherwise the slot would keep curve 0.
    synth.setParameter(Z2Synth::MMOn1to5 + 3 + 20, itemValue(Z2Synth::MMOn1to5 + 3 + 20, M::Macro1));
    EXPECT_EQ(synth.matrix().slot(0).curve, 7);

    for (std::int32_t k = 0; k < 40; ++k)
    {
        // Each matrix starts with three group switches, followed by blocks of 20 rows with one row
        // per slot: offset 20 holds the source, 40 the depth and 60 the destination. For k = 25
        // that is the second matrix, slot index 5.
        const std::int32_t first = k < 20 ? Z2Synth::MMOn1to5 : Z2Synth::MM2On1to5;
        const std::int32_t s = k % 20;
        synth.setParameter(first + 3 + s, 1.0f);
        synth.setParameter(first + 3 + 20 + s, itemValue(first + 3 + 20 + s, M::Velo));
        synth.setParameter(first + 3 + 60 + s, itemValue(first + 3 + 60 + s, M::Pan));
        // Setting the group switches again for every slot is harmless; what counts is that all six
        // are on before one is turned off below.
        for (std::int32_t g = 0; g < 3; ++g)
            synth.setParameter(first + g, 1.0f);
    }
    synth.setParameter(Z2Synth::MMOn1to5 + 1, 0.0f); // MMOn6to10
    // Slots count from 0 across both matrices, so "6 to 10" is index 5 to 9. Indices 20 to 39
    // belong to matrix 2 and have to stay active, which shows that its own 6 to 10 group is
    // independent.
    for (std::int32_t s = 0; s < 40; ++s)
        EXPECT_EQ(synth.matrix().isActive(s), s < 5 || s > 9) << "slot " << s;
}

TEST(DeveroZorozaZ2VoiceTest, PanLawsAndTheStateVariableFilterModes)
{
    float l = 0.0f, r = 0.0f;
    // This law leaves both sides at full gain in the centre and only lowers the far side. It
    // differs from the amplifier's pan, which gives each side half at the centre, so the two must
    // not be swapped.
    Z2Synth::Voice::panGains(0.5f, l, r);
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    Z2Synth::Voice::panGains(0.0f, l, r);
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_FLOAT_EQ(r, 0.0f);
    Z2Synth::Voice::panGains(1.0f, l, r);
    EXPECT_FLOAT_EQ(l, 0.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);

    // Mode 0 passes DC (low-pass), 1 blocks it (high-pass); 0.5 is the notch: it passes
    // both DC and the top of the band but not the cutoff.
    const auto gain = [](float mode, double cycles) {
        // Each measurement starts from a fresh filter and zeroed band and low, so no ringing
        // carries over from the previous frequency.
        Z2Synth::Voice::Svf svf;
        svf.design(0.05f, 0.0f);
        svf.mode = mode;
        float band = 0.0f, low = 0.0f, peak = 0.0f;
        for (std::int32_t i = 0; i < 8000; ++i)
        {
            // A cosine rather than a sine, so that 0 cycles per sample gives a constant 1, which
            // is the DC test signal.
            const float x = static_cast<float>(std::cos(2.0 * 3.14159265358979 * cycles * i));
            const float y = svf.process(x, band, low);
            // The first 6000 samples are left for the filter to settle; the peak is taken over the
            // rest, so the start-up transient does not count as gain.
            if (i > 6000)
                peak = std::max(peak, std::fabs(y));
        }
        return peak;
    };
    // Frequencies are in cycles per sample: 0.45 is close to the top of the band at 0.5, and 0.05
    // is the value given to design, hence the cutoff at which the notch has to dip.
    EXPECT_NEAR(gain(0.0f, 0.0), 1.0f, 0.02f);
    EXPECT_LT(gain(0.0f, 0.45), 0.05f);
    EXPECT_LT(gain(1.0f, 0.0), 0.02f);
    EXPECT_NEAR(gain(1.0f, 0.45), 1.0f, 0.1f);
    EXPECT_NEAR(gain(0.5f, 0.0), 1.0f, 0.05f);
    EXPECT_LT(gain(0.5f, 0.05), 0.2f);
}

TEST(DeveroZorozaZ2Test, Note69SoundsA440AtTheInternalRates)
{
    struct Rate
    {
        float host, internal;
        bool resampled;
    };
    // 88200 and 176400 both come down to 44100 and 96000 is halved to 48000, but 192000 runs
    // directly. A rule of "halve everything above 48000" would fail on the last row.
    const Rate rates[] = {{44100.0f, 44100.0f, false},
                          {88200.0f, 44100.0f, true},
                          {176400.0f, 44100.0f, true},
                          {96000.0f, 48000.0f, true},
                          {192000.0f, 192000.0f, false}};
    for (const Rate& r : rates)
    {
        auto settings = benchFor(sizeof(Z2Synth::Voice));
        settings.sampleRate = r.host;
        Q7InstrumentBench bench("DeveroZorozaZ2", settings);
        auto& synth = bench.as<Z2Synth>();
        EXPECT_EQ(synth.internalRate(), r.internal) << r.host;
        EXPECT_EQ(synth.isResampling(), r.resampled) << r.host;
        // All five rates have their internal rate checked; one direct and one resampled rate are
        // enough for the slower listening part.
        if (r.host != 44100.0f && r.host != 96000.0f)
            continue;
        // Both cutoffs are opened fully so that the filters let the note's 440 Hz through to the
        // measurement.
        synth.setParameter(Z2Synth::Filter1Cutoff, 1.0f);
        synth.setParameter(Z2Synth::Filter2Cutoff, 1.0f);
        ASSERT_TRUE(bench.noteOn(69, 100));
        // Half a second is rendered. The analysed part starts at a fifth of it, 0.1 s, and lasts
        // 0.2 s: at 44100 that is 8820 samples from sample 4410, or 88 cycles of the tone.
        const auto n = static_cast<std::int64_t>(r.host / 2.0f);
        const auto run = bench.render(n);
        const auto tail = TestSupport::Q7Signals::slice(run.left, n / 5, static_cast<std::size_t>(r.host * 0.2f));
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << r.host;
        // The analysis uses the host's rate. An oscillator tuned for 96000 but run at 48000 would
        // sound at 220 Hz here, so this catches a mix-up of the two rates that the level check
        // above misses.
        EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, r.host), 440.0) << r.host;
        EXPECT_TRUE(bench.noteOff(69));
        bench.render(4410);
        EXPECT_EQ(bench.allocations(), 0u) << r.host;
    }
}

TEST(DeveroZorozaZ2Test, AThirdNoteAtPolyphonyTwoStealsWithADeclick)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    synth.setParameter(Z2Synth::Polyphonie, itemValue(Z2Synth::Polyphonie, 2));
    ASSERT_EQ(synth.settings().voiceLimit, 2);
    bench.noteOn(60, 100);
    bench.noteOn(64, 100);
    // Lets the first two voices reach an audible level. A voice stolen at zero output would leave
    // nothing to fade.
    bench.render(2048);
    bench.noteOn(67, 100);
    // The new note has to get its voice at once without raising the count: two voices are held
    // before and after, and one of them now plays 67.
    EXPECT_EQ(synth.getHeldVoices(), 2);
    EXPECT_EQ(voicesWithNote(synth, 67), 1);
    // Looks for at least one residual slot that is not silent. It has to be read before the next
    // render, because the fade runs while audio is rendered.
    bool residual = false;
    for (std::int32_t s = 0; s < Z2Synth::numResidualSlots; ++s)
        residual = residual || !synth.residual(s).silent;
    EXPECT_TRUE(residual) << "the stolen voice's last output fades out";
    bench.render(2048);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, BendExpressionGlideAndSmartUnison)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice), 24));
    auto& synth = bench.as<Z2Synth>();
    // The last two arguments are the up and down ranges in semitones. Offsets are natural
    // logarithms of a frequency ratio, so a full bend over 12 semitones gives ln 2, and one
    // semitone is ln 2 / 12 = 0.05776.
    bench.pitchBend(1.0f, 12, 2);
    EXPECT_NEAR(synth.bendOffset, std::log(2.0f), 1e-5f);
    bench.controller(11, 64);
    // Expression follows a square law: 64 / 127 is 0.504, and its square about 0.254.
    EXPECT_NEAR(synth.target.expression, (64.0f / 127.0f) * (64.0f / 127.0f), 1e-6f);

    // Mono with glide on and a limit of 2: a jump of 7 jumps 5 and glides the last 2.
    synth.setParameter(Z2Synth::PolyMode, itemValue(Z2Synth::PolyMode, 0));
    synth.setParameter(Z2Synth::GlideMode, itemValue(Z2Synth::GlideMode, 3));
    synth.setParameter(Z2Synth::GlideMax, itemValue(Z2Synth::GlideMax, 1));
    ASSERT_EQ(synth.settings().glideMaxSemitones, 2);
    bench.render(64);
    bench.noteOn(60, 100);
    bench.render(64);
    // Pitch is on the same logarithmic scale as the bend, so a difference divided by 0.05776 is a
    // distance in semitones.
    const float before = firstVoice(synth).pitch(0);
    bench.noteOn(67, 100);
    // Read straight after the note-on, with no render between, so the glide has not moved yet. Of
    // the 7 semitones, 7 - 2 = 5 are jumped, a step of 0.2888; a render before this line would add
    // part of the glide.
    EXPECT_NEAR(firstVoice(synth).pitch(0) - before, 5.0f * 0.057762265f, 1e-4f);
    // Releases the notes and renders 2 s, so that no voice of the mono part is left to be counted
    // in the unison part.
    bench.controller(123, 0);
    bench.render(20 * 4410);

    // "Smart" unison at a limit of 10: the first note takes 10 voices, a second a share of 5.
    synth.setParameter(Z2Synth::PolyMode, itemValue(Z2Synth::PolyMode, 2));
    synth.setParameter(Z2Synth::Polyphonie, itemValue(Z2Synth::Polyphonie, 10));
    synth.setParameter(Z2Synth::UnisonVoices, 1.0f);
    synth.setParameter(Z2Synth::Unison, 1.0f);
    // The unison count of 11 has to be above the voice limit of 10, otherwise the 10 voices
    // counted below would not show that the limit is what caps the first note.
    ASSERT_EQ(synth.settings().unisonVoices, 11);
    ASSERT_EQ(synth.settings().voiceLimit, 10);
    bench.render(64);
    bench.noteOn(48, 100);
    EXPECT_EQ(voicesWithNote(synth, 48), 10);
    bench.noteOn(55, 100);
    // With two notes sounding the limit is divided between them: 10 / 2 = 5.
    EXPECT_EQ(voicesWithNote(synth, 55), 5);
    bench.render(1024);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, KeyedDataAnswersAndTheClickSoundsOnTheThirdOutput)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    std::size_t size = 0;
    // getData returns a pointer into the instrument and writes the size in bytes through the
    // second argument; the caller casts by key and frees nothing.
    auto* account = static_cast<std::int32_t*>(synth.getData(Z2Synth::AccountKey, &size));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*account, 1);
    auto* step = static_cast<std::int32_t*>(synth.getData(Z2Synth::StepIndexKey1, &size));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*step, 0);
    // No note has been played, so there is no voice to capture and the scope answers null rather
    // than an empty buffer.
    EXPECT_EQ(synth.getData(Z2Synth::ScopeKey1, &size), nullptr);
    // An unknown key has to write the size as well as return null. A size left over from an
    // earlier call would make a caller believe that there is data.
    EXPECT_EQ(synth.getData(0x12345678, &size), nullptr);
    EXPECT_EQ(size, 0u);

    // A click needs a third channel: with two nothing is written.
    const float values[2] = {1.0f, 1.0f};
    // Three real buffers are passed even while the stream reports two outputs. A click written to
    // the third channel by mistake then shows up in the buffer instead of hitting memory outside
    // it.
    std::vector<std::vector<float>> channels(3, std::vector<float>(4410, 0.0f));
    float* outputs[3] = {channels[0].data(), channels[1].data(), channels[2].data()};
    synth.setData(Z2Synth::ClickKey, values, sizeof values);
    std::uint64_t flags = 0;
    // process is called directly rather than through the bench, since the bench's render result is
    // read as left and right and the click goes to a third channel.
    synth.process(nullptr, outputs, 4410, &flags, 0);
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(channels[2], 0.0f)) << "two output channels";

    // The stream's channel count decides whether the click is written; the pointer array is the
    // same in both calls.
    bench.host().stream().numOutputs = 3;
    synth.setData(Z2Synth::ClickKey, values, sizeof values);
    synth.process(nullptr, outputs, 4410, &flags, 0);
    const auto& click = channels[2];
    // 2 kHz at 44.1 kHz: the sign changes about every 11 samples during the 0.05 s.
    std::int32_t changes = 0;
    // 2205 samples are 0.05 s at 44.1 kHz. 2 kHz makes 100 cycles in that time with two sign
    // changes each, hence about 200; the margin of 4 covers the edges.
    for (std::size_t i = 1; i < 2205; ++i)
        changes += (click[i] > 0.0f) != (click[i - 1] > 0.0f) ? 1 : 0;
    EXPECT_NEAR(changes, 200, 4);
    // Sample 1000 lies well inside the steady part and has the full level of 0.25 whatever its
    // sign.
    EXPECT_NEAR(std::fabs(click[1000]), 0.25f, 1e-6f);
    // Samples 2299 and 2300 lie after the 0.05 s, where the level falls by a factor of 0.99 each
    // sample. The absolute values remove a sign change that may fall between the two.
    EXPECT_NEAR(std::fabs(click[2300]) / std::fabs(click[2299]), 0.99f, 1e-3f) << "then -1 % per sample";
}

TEST(DeveroZorozaZ2VoiceTest, UnisonDelaySlopeAndTheFilterLimits)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();

    // Unison index 2 waits x * 0.5 * x * rate samples (x = 1) before its first tick.
    synth.setParameter(Z2Synth::UnisonVoices, itemValue(Z2Synth::UnisonVoices, 0));
    synth.setParameter(Z2Synth::UnisonDelay, 1.0f);
    synth.setParameter(Z2Synth::UniRandDelay, 0.0f);
    synth.setParameter(Z2Synth::Unison, 1.0f);
    bench.render(64);
    bench.noteOn(60, 100);
    ASSERT_EQ(synth.getHeldVoices(), 2);
    // At 44.1 kHz the wait is 1 * 0.5 * 1 * 44100 = 22050 samples. The count goes down by one per
    // rendered sample, so 1000 samples later 21050 are left, and the voice's output has to be
    // exactly 0 until the count runs out.
    EXPECT_EQ(firstVoice(synth).unisonDelayCount(), 22050);
    bench.render(1000);
    EXPECT_EQ(firstVoice(synth).unisonDelayCount(), 21050);
    EXPECT_EQ(firstVoice(synth).lastOutputLeft(), 0.0f);
    // Ends both unison voices, including the one still waiting, and renders 2 s before the next
    // part reads the first voice again.
    bench.controller(120, 0);
    bench.render(20 * 4410);
    synth.setParameter(Z2Synth::Unison, 0.0f);

    // Slope 1 at its centre never moves; the cutoffs stay below 0.49 of the rate and the
    // comb's delay within its line; the feedback stays within 0.1.
    synth.setParameter(Z2Synth::Slope1, 0.5f);
    synth.setParameter(Z2Synth::SlopeAtt, 0.0f);
    EXPECT_FLOAT_EQ(synth.settings().slope1Ms, 30100.0f);
    // Pushes everything towards the limits at once: cutoffs at the top, full key tracking, full
    // resonance and feedback, and then the highest note at the highest velocity. Without the
    // clamps these settings would ask for cutoffs above the usable band.
    synth.setParameter(Z2Synth::Filter1Cutoff, 1.0f);
    synth.setParameter(Z2Synth::Filter1KeyT, 1.0f);
    synth.setParameter(Z2Synth::Filter2Cutoff, 1.0f);
    synth.setParameter(Z2Synth::Filter2KeyT, 1.0f);
    synth.setParameter(Z2Synth::FiltFdbkOn, 1.0f);
    synth.setParameter(Z2Synth::FiltFdbk, 1.0f);
    synth.setParameter(Z2Synth::Filter1Reso, 1.0f);
    bench.render(64);
    bench.noteOn(127, 127);
    float feedback = 0.0f;
    // The feedback is read once per 64-sample block on both channels over 40 blocks, and the
    // largest magnitude is kept. It has to be read while the voice is alive.
    for (int block = 0; block < 40; ++block)
    {
        bench.render(64);
        feedback = std::max(
            {feedback, std::fabs(firstVoice(synth).feedbackSignal(0)), std::fabs(firstVoice(synth).feedbackSignal(1))});
    }
    EXPECT_LE(feedback, 0.1f);
    // Cutoffs are fractions of the internal rate: 0.49 keeps them just below half the rate, where
    // a digital filter design breaks down.
    EXPECT_FLOAT_EQ(firstVoice(synth).filter1Cutoff(), 0.49f);
    EXPECT_FLOAT_EQ(firstVoice(synth).filter2Cutoff(), 0.49f);
    EXPECT_EQ(firstVoice(synth).slopeValue(), 0.0f);
    bench.controller(120, 0);
    bench.render(20 * 4410);

    // Turns to the opposite extreme for the comb: the lowest cutoff and the lowest note, with key
    // tracking still at 1 from above. 20 Hz alone is a period of 2205 samples at 44.1 kHz, and the
    // delay has to stop at 3999 however low the pitch goes.
    synth.setParameter(Z2Synth::Filter1Mode, itemValue(Z2Synth::Filter1Mode, 11));
    synth.setParameter(Z2Synth::Filter1Cutoff, 0.0f);
    bench.render(64);
    bench.noteOn(0, 100);
    bench.render(256);
    EXPECT_FLOAT_EQ(firstVoice(synth).combDelay(), 3999.0f);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, HostBlocksLongerThanTheInternalBuffersRenderInChunks)
{
    // The host asks for 30000 frames in one block at 88200. The internal rate is half of that, so
    // 15000 internal samples have to be made in several passes.
    auto settings = benchFor(sizeof(Z2Synth::Voice), 16, 30000);
    settings.sampleRate = 88200.0f;
    Q7InstrumentBench bench("DeveroZorozaZ2", settings);
    bench.as<Z2Synth>().setParameter(Z2Synth::Filter1Cutoff, 1.0f);
    bench.as<Z2Synth>().setParameter(Z2Synth::Filter2Cutoff, 1.0f);
    ASSERT_TRUE(bench.noteOn(69, 100));
    const auto run = bench.render(30000);
    ASSERT_EQ(run.left.size(), 30000u);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    // Starts 0.1 s in and covers 17640 samples, 0.2 s. Oscillator phase has to carry on from chunk
    // to chunk for 440 Hz to remain the strongest tone.
    const auto tail = TestSupport::Q7Signals::slice(run.left, 8820, 17640);
    EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, 88200.0), 440.0);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2VoiceTest, BellModelsAreFlatAtResonanceZeroAndTheInvertedBellCutsToANinth)
{
    // The peak gain is 1 + G r^2 (G 2 for Bell Q1, 8 for Inv Bell, which inverts it),
    // measured on a sine at the bell's centre against the flat response.
    const float flat = bellOutput(13, 0.0f);
    // An assertion that stops the test, because every check below divides by this level.
    ASSERT_GT(flat, 1e-3f);
    // Ratios against the flat level cancel the note's own loudness, so the numbers are pure filter
    // gain. At resonance 0 the boost term G r^2 is 0 and even the inverted bell has to leave the
    // level alone.
    EXPECT_NEAR(bellOutput(17, 0.0f) / flat, 1.0f, 1e-3f) << "Inv Bell at resonance 0";
    EXPECT_NEAR(bellOutput(16, 0.0f) / flat, 1.0f, 1e-3f) << "Bell Q8 at resonance 0";
    EXPECT_NEAR(bellOutput(13, 1.0f) / flat, 3.0f, 0.05f) << "Bell Q1 at resonance 1";
    EXPECT_NEAR(bellOutput(17, 1.0f) / flat, 1.0f / 9.0f, 0.005f) << "Inv Bell at resonance 1";
}

TEST(DeveroZorozaZ2VoiceTest, TheAmplifierPanLawAndSlopeTwoAtItsCentre)
{
    // At sustain 1 and velocity amplitude 1 (VeloToAmp 0) the amplifier's A is 1: half of it
    // on each side at the centre, 0.7071 on one side at an edge (velocity moves "Pan" to 1).
    for (const bool edge : {false, true})
    {
        Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
        auto& synth = bench.as<Z2Synth>();
        // The first argument of envelopeRow counts envelopes from 0, so 1 is envelope 2; row 4 is
        // its sustain.
        synth.setParameter(Z2Synth::envelopeRow(1, 4), 1.0f);
        if (edge)
        {
            // Source, destination and full depth of slot 1. Velocity 100 / 127 = 0.79 added to the
            // centre 0.5 passes 1 and is held there, which puts the pan at its right edge.
            synth.setParameter(Z2Synth::MMOn1to5 + 3 + 20, itemValue(Z2Synth::MMOn1to5 + 3 + 20, M::Velo));
            synth.setParameter(Z2Synth::MMOn1to5 + 3 + 60, itemValue(Z2Synth::MMOn1to5 + 3 + 60, M::Pan));
            synth.setParameter(Z2Synth::MMOn1to5 + 3 + 40, 1.0f);
        }
        bench.noteOn(60, 100);
        // 4096 samples, about 93 ms, let the envelope arrive at its sustain before the gains are
        // read.
        bench.render(4096);
        const Z2Synth::Voice& voice = firstVoice(synth);
        ASSERT_NEAR(voice.velocityAmplitude(), 1.0f, 1e-3f);
        EXPECT_NEAR(voice.gainLeft(), edge ? 0.0f : 0.5f, 1e-3f) << "edge " << edge;
        EXPECT_NEAR(voice.gainRight(), edge ? 0.70711f : 0.5f, 1e-3f) << "edge " << edge;
    }

    // Slope 2 at its centre (10020 ms or more) holds the value the release found.
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    synth.setParameter(Z2Synth::SlopeInitLev, 1.0f);
    synth.setParameter(Z2Synth::SlopeAtt, 1.0f);
    synth.setParameter(Z2Synth::Slope2, 0.5f);
    EXPECT_FLOAT_EQ(synth.settings().slope2Ms, 10020.0f);
    bench.noteOn(60, 100);
    bench.render(4096);
    bench.noteOff(60);
    bench.render(64);
    // Taken one short block after the key went up, so the slope has already seen the release.
    // After 4160 samples, under 0.1 s of a 5 s attack, it is still close to its start at 1.
    const float released = firstVoice(synth).slopeValue();
    EXPECT_GT(released, 0.5f) << "still in its 5 s attack from 1";
    bench.render(4096);
    // Compared for exact equality: the centre position means hold, so even a very slow drift over
    // these 4096 samples is a failure.
    EXPECT_EQ(firstVoice(synth).slopeValue(), released);
}

TEST(DeveroZorozaZ2VoiceTest, RenderAnswersFalseOnceEnvelopeTwoEndsThoughEnvelopeOneStillReleases)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    synth.setParameter(Z2Synth::envelopeRow(1, 6), 0.0f); // Env2 release: none
    synth.setParameter(Z2Synth::envelopeRow(0, 6), 1.0f); // Env1 and Env3 release: 100 s
    synth.setParameter(Z2Synth::envelopeRow(2, 6), 1.0f);
    bench.noteOn(60, 100);
    bench.render(1024);
    ASSERT_EQ(synth.getHeldVoices(), 1);
    bench.noteOff(60);
    // Starts at a value that is no stage, so a loop that never runs cannot pass the last check.
    std::int32_t lastEnvelope1Stage = -1;
    std::int32_t blocks = 0;
    // The stage is read before each render, while the voice is known to be held; once the voice
    // has been returned firstVoice would have nothing to refer to. The bound of 100 blocks ends
    // the loop if the voice is kept.
    while (synth.getHeldVoices() > 0 && blocks < 100)
    {
        lastEnvelope1Stage = firstVoice(synth).envelopeStage(0);
        bench.render(64);
        ++blocks;
    }
    EXPECT_EQ(synth.getHeldVoices(), 0) << "the voice is returned when envelope 2 ends";
    // 20 blocks are 1280 samples, about 29 ms, against envelope 1's 100 s. The voice's life
    // therefore hangs on envelope 2 alone.
    EXPECT_LT(blocks, 20);
    EXPECT_EQ(lastEnvelope1Stage, EnvelopeParams::ReleaseStage) << "envelope 1 was still releasing";
}

TEST(DeveroZorozaZ2Test, TheSustainPedalHoldsNotesAndControllers120And123Release)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();

    // CC 64: a key let go under the pedal keeps sounding (state 2) until the pedal goes up.
    bench.noteOn(60, 100);
    bench.render(256);
    // The pedal has to go down before the key goes up; in the other order the note would already
    // be in its release.
    bench.controller(64, 127);
    bench.noteOff(60);
    ASSERT_NE(voiceWithNote(synth, 60), nullptr);
    EXPECT_EQ(voiceWithNote(synth, 60)->state, 2);
    // Stages are numbered in the order in which they are passed through, so "less than
    // ReleaseStage" means that the release has not begun.
    EXPECT_LT(voiceWithNote(synth, 60)->envelopeStage(1), EnvelopeParams::ReleaseStage);
    bench.render(256);
    // 63 is the highest value that still counts as pedal up, so this tests the threshold and not
    // just 0.
    bench.controller(64, 63);
    EXPECT_EQ(voiceWithNote(synth, 60)->state, 1);
    EXPECT_EQ(voiceWithNote(synth, 60)->envelopeStage(1), EnvelopeParams::ReleaseStage);
    // The 2 s are enough for the release to end, and the zero count makes sure the cases below see
    // only their own voices.
    bench.render(20 * 4410);
    ASSERT_EQ(synth.getHeldVoices(), 0);

    // CC 120 forces envelopes 2 and 3 into the fast release, CC 123 releases them normally;
    // envelope 1 is never forced.
    struct Case
    {
        std::int32_t controller, envelope2Stage;
    };
    for (const Case c : {Case{120, EnvelopeParams::FastReleaseStage}, Case{123, EnvelopeParams::ReleaseStage}})
    {
        bench.noteOn(62, 100);
        bench.noteOn(65, 100);
        bench.render(256);
        // The stages are read right after the controller, with no render between, because a fast
        // release could end within a short render and take the voices out of the list.
        bench.controller(c.controller, 0);
        for (Q7Voice* v = synth.getFirstVoice(); v; v = v->nextInUser)
        {
            const auto& voice = *static_cast<Z2Synth::Voice*>(v);
            EXPECT_EQ(voice.state, 1) << c.controller;
            EXPECT_EQ(voice.envelopeStage(0), EnvelopeParams::ReleaseStage) << c.controller;
            EXPECT_EQ(voice.envelopeStage(1), c.envelope2Stage) << c.controller;
            EXPECT_EQ(voice.envelopeStage(2), c.envelope2Stage) << c.controller;
        }
        bench.render(20 * 4410);
        EXPECT_EQ(synth.getHeldVoices(), 0) << c.controller;
    }
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, ARepeatedKeyOrAMonoNoteCutsEarlierReleasingVoicesShort)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    // The long release keeps the first voice in its normal release while the next note arrives;
    // with a short one it could be gone before it can be cut.
    synth.setParameter(Z2Synth::envelopeRow(1, 6), 0.8f); // a long release of envelope 2
    for (const std::int32_t mode : {2, 1})
    {
        synth.setParameter(Z2Synth::PolyMode, itemValue(Z2Synth::PolyMode, mode));
        bench.render(64);
        bench.noteOn(60, 100);
        bench.render(256);
        bench.noteOff(60);
        bench.render(256);
        // The pointer is taken before the second note. In mode 2 that note has the same key, so a
        // later search by note number could find the new voice instead of the old one.
        Z2Synth::Voice* earlier = voiceWithNote(synth, 60);
        ASSERT_NE(earlier, nullptr);
        ASSERT_EQ(earlier->envelopeStage(1), EnvelopeParams::ReleaseStage);
        // Mode 2 repeats the same key, while mode 1 plays another one: there any new note cuts the
        // releasing voice, whatever its key.
        bench.noteOn(mode == 2 ? 60 : 62, 100);
        EXPECT_EQ(earlier->envelopeStage(1), EnvelopeParams::FastReleaseStage) << "mode " << mode;
        EXPECT_EQ(earlier->envelopeStage(2), EnvelopeParams::FastReleaseStage) << "mode " << mode;
        bench.controller(120, 0);
        bench.render(20 * 4410);
    }
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, AVoiceOnTheInstrumentWideRandomModulatorModulatesThatOnesRate)
{
    for (const bool global : {true, false})
    {
        Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
        auto& synth = bench.as<Z2Synth>();
        // Row 7 of the first random modulator switches it between one shared by the instrument and
        // one per voice.
        synth.setParameter(Z2Synth::randRow(0, 7), global ? 1.0f : 0.0f);
        synth.setParameter(Z2Synth::MMOn1to5 + 3 + 20, itemValue(Z2Synth::MMOn1to5 + 3 + 20, M::Velo));
        synth.setParameter(Z2Synth::MMOn1to5 + 3 + 60, itemValue(Z2Synth::MMOn1to5 + 3 + 60, M::Rand1Rate));
        synth.setParameter(Z2Synth::MMOn1to5 + 3 + 40, 1.0f);
        bench.noteOn(60, 100);
        bench.render(256);
        // Compares two booleans: with the shared modulator the multiplier has to move away from 1,
        // with a modulator per voice the shared one must stay at exactly 1. The second modulator
        // has no route and stays at 1 in both cases.
        EXPECT_EQ(synth.randoms[0].rateMultiplier != 1.0f, global) << "global " << global;
        EXPECT_EQ(synth.randoms[1].rateMultiplier, 1.0f);
    }
}

TEST(DeveroZorozaZ2Test, MonoMovesItsVoiceLegatoAndBackToTheKeyStillHeld)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    synth.setParameter(Z2Synth::PolyMode, itemValue(Z2Synth::PolyMode, 0));
    bench.render(64);
    bench.noteOn(60, 100);
    bench.render(2048);
    // The envelope has to be past its attack at this point. A restart would put it back into the
    // attack, so comparing stages while still in the attack could not tell a restart from running
    // on.
    const std::int32_t stage = firstVoice(synth).envelopeStage(1);
    ASSERT_GT(stage, EnvelopeParams::AttackStage);
    bench.noteOn(64, 100);
    EXPECT_EQ(synth.getHeldVoices(), 1);
    EXPECT_EQ(firstVoice(synth).note(), 64);
    EXPECT_EQ(firstVoice(synth).envelopeStage(1), stage) << "the envelopes run on";
    bench.render(256);
    // Key 60 was never let go, so releasing 64 returns the same voice to 60 instead of releasing
    // it; state 4 shows that it counts as held by a key.
    bench.noteOff(64);
    EXPECT_EQ(synth.getHeldVoices(), 1);
    EXPECT_EQ(firstVoice(synth).note(), 60);
    EXPECT_EQ(firstVoice(synth).state, 4);

    // Bend -1 over a down range of 2: two semitones down.
    bench.pitchBend(-1.0f, 12, 2);
    EXPECT_NEAR(synth.bendOffset, -2.0f * 0.057762265f, 1e-6f);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, MpeRoutesActOnlyOnTheNoteThatReceivedTheirExpression)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    // Per-note pressure on "Volume" and the per-note control on "Pan", both at full depth.
    synth.setParameter(Z2Synth::MPEPressDest, itemValue(Z2Synth::MPEPressDest, 0));
    synth.setParameter(Z2Synth::MPEPressDepth, 1.0f);
    synth.setParameter(Z2Synth::MPECCDest, itemValue(Z2Synth::MPECCDest, 1));
    synth.setParameter(Z2Synth::MPECCDepth, 1.0f);
    bench.noteOn(60, 100);
    bench.noteOn(64, 100);
    bench.render(256);
    Z2Synth::Voice* low = voiceWithNote(synth, 60);
    Z2Synth::Voice* high = voiceWithNote(synth, 64);
    ASSERT_TRUE(low != nullptr && high != nullptr);
    // The level of the second note before any expression is the reference for showing that
    // pressure on the first note leaves it alone.
    const float amplitude = high->amplitude();
    ASSERT_GT(amplitude, 0.0f);
    EXPECT_NEAR(low->gainLeft(), low->gainRight(), 1e-6f) << "no expression yet: centred";

    // Each note gets a different kind of expression, so both directions are checked: 60 must not
    // pan and 64 must not lose its level. Sharing one value across voices would break both.
    Q7MidiRecord pressure = Q7InstrumentBench::record(Q7MidiRecord::NoteExpression, Q7MidiRecord::Pressure, 60);
    pressure.payload.expression.value = 0.0f;
    bench.send(pressure);
    Q7MidiRecord timbre = Q7InstrumentBench::record(Q7MidiRecord::NoteExpression, Q7MidiRecord::Timbre, 64);
    timbre.payload.expression.value = 0.0f;
    bench.send(timbre);
    // One second gives smoothed levels and pan time to arrive at their targets before they are
    // compared.
    bench.render(44100);
    EXPECT_NEAR(low->amplitude(), 0.0f, 1e-6f) << "pressure 0 on the volume route silences its note";
    EXPECT_GT(high->amplitude(), 0.5f * amplitude) << "the other note keeps its volume";
    EXPECT_LT(high->gainRight(), 0.02f * high->gainLeft()) << "control 0 on the pan route: left";
    EXPECT_NEAR(low->gainLeft(), low->gainRight(), 1e-6f) << "the pan route waits for its own expression";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, OscilloscopeCapturesAndDisplayOffsetsOfTheDisplayedVoice)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    std::size_t size = 0;
    EXPECT_EQ(synth.getData(Z2Synth::ScopeKey1, &size), nullptr);
    EXPECT_EQ(synth.getData(Z2Synth::ScopeKey2, &size), nullptr);
    // Without a voice the display offset is a valid 0 with its size set, unlike the scope, which
    // answers null.
    EXPECT_EQ(displayValue(synth, 1113), 0.0f);

    // Matrix 1 slot 1: velocity raises "Osc1 P2" at full depth (0.5 + 0.79, held at 1).
    synth.setParameter(Z2Synth::MMOn1to5 + 3 + 20, itemValue(Z2Synth::MMOn1to5 + 3 + 20, M::Velo));
    synth.setParameter(Z2Synth::MMOn1to5 + 3 + 60, itemValue(Z2Synth::MMOn1to5 + 3 + 60, M::Osc1P1 + 1));
    synth.setParameter(Z2Synth::MMOn1to5 + 3 + 40, 1.0f);
    bench.noteOn(69, 100);
    bench.render(4410);

    for (const std::uint32_t key : {Z2Synth::ScopeKey1, Z2Synth::ScopeKey2})
    {
        const auto* capture = static_cast<const float*>(synth.getData(key, &size));
        ASSERT_NE(capture, nullptr) << key;
        // The size is in bytes: 1600 / 4 = 400 floats for each capture.
        EXPECT_EQ(size, 1600u);
        float peak = 0.0f;
        for (std::int32_t i = 0; i < Z2Synth::scopeLength; ++i)
            peak = std::max(peak, std::fabs(capture[i]));
        EXPECT_GT(peak, 0.2f) << "a halved saw";
        EXPECT_LE(peak, 1.0f);
    }

    // Velocity 100 / 127 = 0.79 on top of 0.5 would be 1.29 and is held at 1. The offset is the
    // distance the control really moved, 1 - 0.5, not the 0.79 that was asked for.
    EXPECT_NEAR(displayValue(synth, 1113), 0.5f, 1e-5f) << "O1_P2: modulated 1 less knob 0.5";
    // Unmodulated controls show no offset, whatever their mapping (cutoff, square-law gains, tune).
    for (const std::uint32_t key : {1106u, 1110u, 1111u, 1112u, 1124u, 1128u, 1130u, 1131u, 1132u, 1139u, 1142u,
                                    1149u, 1150u, 1153u, 1155u, 1161u, 1167u, 1170u, 1172u, 1173u, 1174u})
        EXPECT_NEAR(displayValue(synth, key), 0.0f, 1e-3f) << key;
    // The step keys are consecutive, so the second sequencer's index is one above the first.
    std::int32_t* step = static_cast<std::int32_t*>(synth.getData(Z2Synth::StepIndexKey1 + 1, &size));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(size, 4u);

    bench.controller(120, 0);
    bench.render(20 * 4410);
    // The voice has to be gone before the next two checks, because captures and offsets are those
    // of a sounding voice.
    ASSERT_EQ(synth.getHeldVoices(), 0);
    EXPECT_EQ(synth.getData(Z2Synth::ScopeKey1, &size), nullptr) << "no voice, no capture";
    EXPECT_EQ(displayValue(synth, 1113), 0.0f);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2VoiceTest, OscillatorOnesBlocksAreFittedToOscillatorTwosFactor)
{
    struct Case
    {
        std::int32_t from, to;
        // Only the first "to" entries are compared; the rest of each row is filler. For 4 to 2 the
        // entries 1 and 3 count.
        std::array<float, 4> expected;
    };
    const float b[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const Case cases[] = {
        {1, 2, {1.0f, 1.0f, 0.0f, 0.0f}}, {1, 4, {1.0f, 1.0f, 1.0f, 1.0f}}, {2, 4, {1.0f, 1.0f, 2.0f, 2.0f}},
        {4, 2, {1.0f, 3.0f, 3.0f, 4.0f}}, {4, 1, {1.0f, 2.0f, 3.0f, 4.0f}}, {2, 1, {1.0f, 2.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        float fm[4], ring[4];
        // Going up repeats entries and going down picks them: entry i is b[i * from / to] in whole
        // numbers. For 2 to 4, i = 3 gives b[1] = 2; for 4 to 2, i = 1 gives b[2] = 3, where an
        // average would be 3.5. The same input goes in twice, so both outputs must agree.
        Z2Synth::Voice::fitBlocks(c.from, c.to, b, b, fm, ring);
        for (std::int32_t i = 0; i < c.to; ++i)
        {
            EXPECT_EQ(fm[i], c.expected[static_cast<std::size_t>(i)]) << c.from << " to " << c.to << " entry " << i;
            EXPECT_EQ(ring[i], c.expected[static_cast<std::size_t>(i)]) << c.from << " to " << c.to << " entry " << i;
        }
    }

    // A saw at 4x frequency-modulating and syncing "3 OP FM" at 2x and "Waveshaper" at 1x.
    for (const std::int32_t shape : {10, 9})
    {
        Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
        auto& synth = bench.as<Z2Synth>();
        synth.setParameter(Z2Synth::Shape2, itemValue(Z2Synth::Shape2, shape));
        // Frequency modulation, sync and ring modulation are all on, so oscillator 2 uses each
        // kind of data that oscillator 1 hands over.
        synth.setParameter(Z2Synth::FMOn2, 1.0f);
        synth.setParameter(Z2Synth::FM2, 1.0f);
        synth.setParameter(Z2Synth::Sync2, 1.0f);
        synth.setParameter(Z2Synth::RingMod, 1.0f);
        bench.noteOn(57, 100);
        const auto run = bench.render(8820);
        // Confirms that the factors really differ, 4 to 2 and 4 to 1. With equal factors the
        // render would not exercise the fitting.
        EXPECT_EQ(firstVoice(synth).oversamplingFactor(0), 4);
        EXPECT_EQ(firstVoice(synth).oversamplingFactor(1), shape == 10 ? 2 : 1);
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << shape;
        EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-3f) << shape;
        EXPECT_EQ(bench.allocations(), 0u);
    }
}

TEST(DeveroZorozaZ2Test, ARunningLinkedSequencerGivesTheSongPosition)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    bench.host().stream().songPosition = 100.0;
    EXPECT_EQ(synth.currentSongPosition(), 100.0);

    StepSequencerV2 sequencer(&bench.host(), &bench.host().stream());
    // The sequencer's own address is passed, and it is started only afterwards, yet its position
    // is followed below. The link therefore reads the live object, which has to outlive the link.
    synth.setData(Z2Synth::SequencerKey, &sequencer, sizeof sequencer);
    EXPECT_EQ(synth.currentSongPosition(), 100.0) << "a stopped sequencer leaves the stream's position";

    sequencer.setParameter(StepSequencerV2::SeqOn, 1.0f);
    sequencer.setParameter(StepSequencerV2::SeqPlay, 1.0f);
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    std::uint64_t flags = 0;
    // Runs the sequencer by itself for 2048 samples, so that it starts and its position moves away
    // from the stream's fixed 100.
    for (int block = 0; block < 4; ++block)
        sequencer.process(nullptr, outputs, 512, &flags, 0);
    ASSERT_TRUE(sequencer.isRunning());
    EXPECT_EQ(synth.currentSongPosition(), static_cast<double>(sequencer.getPosition()));
    // Without this the equality above could hold by chance, with both sources at 100.
    EXPECT_NE(synth.currentSongPosition(), 100.0);
    // A null pointer removes the link and the stream's position applies again. The sequencer is a
    // local declared after the bench, so it is destroyed first and the link must not remain.
    synth.setData(Z2Synth::SequencerKey, nullptr, 0);
    EXPECT_EQ(synth.currentSongPosition(), 100.0);
}

TEST(DeveroZorozaZ2Test, NoteOnsLeaveTheCallersRecordAsItWas)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2Synth::Voice)));
    auto& synth = bench.as<Z2Synth>();
    Q7MidiRecord patchNote = Q7InstrumentBench::noteOnRecord(60, 100, 0, 0.0f, 0.75f);
    // A plain MIDI note-on for key 64 at velocity 100 in a buffer of full record size. midiEvent
    // gets no length, and the comparison below reads a whole record.
    std::uint8_t raw[sizeof(Q7MidiRecord)] = {0x90, 64, 100};
    const float perNote = 0.25f;
    std::memcpy(raw + 16, &perNote, sizeof perNote);
    Q7MidiRecord patchOff = Q7InstrumentBench::noteOnRecord(67, 0);

    for (const void* event :
         {static_cast<const void*>(&patchNote), static_cast<const void*>(raw), static_cast<const void*>(&patchOff)})
    {
        // The copy is taken before each call and the whole record is compared afterwards, so a
        // change to any byte is found, including those behind the three MIDI bytes.
        std::uint8_t before[sizeof(Q7MidiRecord)];
        std::memcpy(before, event, sizeof before);
        EXPECT_TRUE(synth.midiEvent(event));
        EXPECT_EQ(std::memcmp(before, event, sizeof before), 0) << "the per-note value at byte 16 is kept";
    }
    EXPECT_EQ(voicesWithNote(synth, 60), 1);
    EXPECT_EQ(voicesWithNote(synth, 64), 1);
    // The record has the form of a note-on, and the event is accepted although key 67 was not
    // sounding; it must not start a voice.
    EXPECT_EQ(voicesWithNote(synth, 67), 0) << "velocity 0 is a note-off";
}
