/*
 * Checks VireoOsc from its parameter texts and JSON settings through its voices, filters and noise
 * to its waveform display, then the tanh and the vector generator pair on their own. A VireoTest
 * case makes a module with settings, changes parameters, and then either plays a note into a fresh
 * block or inspects the newest voice. Many checks compare two runs that differ in one parameter
 * instead of relying on stored samples. The pair is held against two scalar generators, which
 * serve as the reference for its results.
 */
#include "modules/oscillators/VireoOsc.h"
#include "modules/oscillators/tests/OscillatorTestRack.h"
#include "modules/oscillators/vireo/VireoGeneratorPair.h"
#include "modules/oscillators/vireo/VireoTanh.h"

#include "dspblocks/random/RandomState.h"
#include "framework/tuning/TuningScale.h"

#include <set>

using namespace OscillatorTests;
using Znt::Osc::VireoGenerator;
using Znt::Osc::VireoNoise;
using Znt::Osc::VireoOsc;
using VireoVoice = VireoOsc::Voice;

namespace {

class VireoTest : public OscillatorFixture
{
protected:
    // The settings are applied before any note starts. The default "{}" is loaded as well, and
    // missing keys then take their default values.
    VireoOsc* vireo(const std::string& settings = "{}")
    {
        auto* osc = add<VireoOsc>("@Vireo");
        applySettings(*osc, settings);
        return osc;
    }

    // No tick is included here: a change made during a note needs a render() or a tick before the
    // voice is checked.
    static void set(VireoOsc& osc, int index, float value) { osc.setParameter(index, value); }

    /** Every waveform level of both oscillators to 0. */
    static void silenceWaveforms(VireoOsc& osc)
    {
        // Relies on the waveform levels of an oscillator being contiguous, from its square to its
        // sine; a parameter inserted between them would be set to 0 too.
        for (int i = VireoOsc::SquareLevel1; i <= VireoOsc::SineLevel1; ++i)
            set(osc, i, 0.0f);
        for (int i = VireoOsc::SquareLevel2; i <= VireoOsc::SineLevel2; ++i)
            set(osc, i, 0.0f);
    }

    // Starts one note and returns the left channel from its first sample on. The parameters have
    // to be set before the call.
    static std::vector<float> play(VireoOsc& osc, int frames, int note = 69)
    {
        osc.noteOn(0, note, 100);
        Block out(frames);
        render(osc, out, frames);
        return out.left;
    }

    // Skipping the first samples keeps the onset out of the measure. The index from must be
    // smaller than the signal's size, since the mean divides by the number of samples left.
    static double rms(const std::vector<float>& signal, std::size_t from)
    {
        double sum = 0.0;
        for (std::size_t i = from; i < signal.size(); ++i)
            sum += static_cast<double>(signal[i]) * signal[i];
        return std::sqrt(sum / static_cast<double>(signal.size() - from));
    }
};

} // namespace

TEST_F(VireoTest, ParameterTextsFollowTheirRoundingsAndSwitches)
{
    auto* osc = vireo();
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Values are scaled, then rounded with halves going to the even number: a noise colour of 0.25
    // becomes 0.5 and then 0, 0.5 becomes 1, and 1.0 becomes 2. A switch at exactly 0.5 is still
    // off.
    const Case cases[] = {
        {VireoOsc::Semitones2, 0.5f, "0"},
        {VireoOsc::Semitones1, 0.0f, "-60"},
        {VireoOsc::Semitones1, 60.5f / 120.0f, "0"}, // 60.5 rounds to the even 60
        {VireoOsc::Cents1, 1.0f, "100"},
        {VireoOsc::Fine2, 0.0f, "-100"},
        {VireoOsc::LinearFm, 0.5f, "OFF"},
        {VireoOsc::Fixed1, 1.0f, "ON"},
        {VireoOsc::NegSaw2, 0.6f, "ON"},
        {VireoOsc::NoiseColor, 1.0f, "Red"},
        {VireoOsc::NoiseColor, 0.25f, "White"}, // 0.5 rounds to the even 0
        {VireoOsc::NoiseColor, 0.5f, "Pink"},
        {VireoOsc::Cutoff1, 1.0f, "100 %"},
        {VireoOsc::Res2, 0.25f, "25 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
    EXPECT_EQ(osc->getParameterName(VireoOsc::Semitones2), "Semitones2");
    EXPECT_EQ(osc->getParameterName(VireoOsc::NoiseColor), "Noise Color");
    EXPECT_EQ(osc->getParameterName(VireoOsc::Fm), "OSC2->OSC1 FM");
    std::set<std::string> names;
    for (int i = VireoOsc::Semitones1; i < VireoOsc::NumParameters; ++i)
    {
        EXPECT_FALSE(osc->getParameterName(i).empty()) << i;
        names.insert(osc->getParameterName(i));
    }
    // The set drops duplicates, so two parameters sharing a name would lower this count.
    EXPECT_EQ(names.size(), 43u);
    // The bipolar ranges are written as plain indices, with 11 the first index after the base's
    // parameters; moving a parameter means changing them here.
    for (int i = VireoOsc::Semitones1; i < VireoOsc::NumParameters; ++i)
        EXPECT_EQ(osc->isParameterBipolar(i), (i >= 11 && i <= 13) || (i >= 19 && i <= 21)) << i;
}

TEST_F(VireoTest, TheFeedbackCoefficientIsItsConstantAt44100AndFollowsTheRate)
{
    auto* osc = vireo();
    osc->noteOn(0, 60, 100);
    // Voice and display use different feedback constants, each tied to 44100 Hz, so the two
    // expected values are not interchangeable.
    EXPECT_FLOAT_EQ(newestVoice<VireoVoice>(*osc)->getFeedbackCoefficient(), 0.374277979f);
    EXPECT_FLOAT_EQ(VireoGenerator::feedbackCoefficient(44100.0f, VireoGenerator::displayFeedback), 0.314083755f);
    const float at96k = VireoGenerator::feedbackCoefficient(96000.0f, VireoGenerator::voiceFeedback);
    EXPECT_LT(at96k, 0.374277979f) << "a higher rate feeds back less per sample";
    EXPECT_GT(at96k, 0.0f);
}

TEST_F(VireoTest, WithEveryLevelAtZeroThePreFilterSineTapsAreStillHeard)
{
    auto* silent = vireo();
    silenceWaveforms(*silent);
    EXPECT_LT(rms(play(*silent, 4096), 1024), 1e-6) << "no waveform, no sine tap: silence";

    auto* sines = vireo();
    silenceWaveforms(*sines);
    set(*sines, VireoOsc::PreFilterSine1, 1.0f);
    set(*sines, VireoOsc::PreFilterSine2, 1.0f);
    EXPECT_GT(rms(play(*sines, 4096), 1024), 0.05) << "the plain sines bypass the levels";
}

TEST_F(VireoTest, EachDoublingOfTheOversamplingRaisesTheNoteByAnOctave)
{
    double previous = 0.0;
    // Amounts 0, 1 and 2 stand for factors 1, 2 and 4, so note 69 is expected at 110, 220 and 440
    // Hz. With the waveforms silenced and one sine tap open, the zero crossings belong to a single
    // plain tone.
    for (int amount = 0; amount < 3; ++amount)
    {
        SCOPED_TRACE(amount);
        auto* osc = vireo(R"({"oversampleAmount":)" + std::to_string(amount) + "}");
        silenceWaveforms(*osc);
        set(*osc, VireoOsc::PreFilterSine1, 1.0f);
        const double frequency = measureFrequency(play(*osc, 44100), 441, 44100.0);
        // The sine's increment is half the note's: at factor 1 it sounds two octaves below.
        EXPECT_NEAR(frequency, 110.0 * (1 << amount), 0.05);
        // The first pass has no earlier frequency to compare with, so the octave ratio is checked
        // from the second pass on.
        if (previous > 0.0)
        {
            EXPECT_NEAR(frequency / previous, 2.0, 1e-3);
        }
        previous = frequency;
    }
}

TEST_F(VireoTest, TheSawSignFlipsTheWholeOutputAndBandpassInvertFlipsOnlyTheOutputTerm)
{
    // The square is turned off so that the saw is the only source whose sign changes; any other
    // waveform left sounding would keep its sign and spoil the mirror image.
    auto playSaw = [this](float negSaw) {
        auto* osc = vireo();
        set(*osc, VireoOsc::SquareLevel1, 0.0f);
        set(*osc, VireoOsc::SawLevel1, 1.0f);
        set(*osc, VireoOsc::NegSaw1, negSaw);
        return play(*osc, 512);
    };
    const auto off = playSaw(0.0f), on = playSaw(1.0f);
    for (std::size_t i = 0; i < off.size(); ++i)
        ASSERT_NEAR(on[i], -off[i], 1e-6f) << "every stage is odd-symmetric: " << i;

    // Routes the band-pass of the first filter both to the output and into the second filter,
    // whose other input is closed. The ladder argument sets how much of the second filter is
    // heard: at 0 the band-pass output term remains alone and has to flip completely.
    auto playBandpass = [this](float invert, float ladder) {
        auto* osc = vireo();
        set(*osc, VireoOsc::Lowpass1Out, 0.0f);
        set(*osc, VireoOsc::Bandpass1Out, 1.0f);
        set(*osc, VireoOsc::BandpassInvert, invert);
        set(*osc, VireoOsc::Filter2PreMixIn, 0.0f);
        set(*osc, VireoOsc::Filter2BandPassIn, 1.0f);
        set(*osc, VireoOsc::Lowpass2Out, ladder);
        return play(*osc, 512);
    };
    const auto plain = playBandpass(0.0f, 0.0f), inverted = playBandpass(1.0f, 0.0f);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(inverted[i], -plain[i], 1e-6f) << i;
    const auto withLadder = playBandpass(0.0f, 1.0f), invertedWithLadder = playBandpass(1.0f, 1.0f);
    // If the inversion also reached the ladder's input, the two runs would be mirror images and
    // each sum would stay near 0. A clear total shows a part that both runs have with the same
    // sign.
    double ladderPart = 0.0;
    for (std::size_t i = 0; i < withLadder.size(); ++i)
        ladderPart += std::fabs(withLadder[i] + invertedWithLadder[i]);
    EXPECT_GT(ladderPart, 1.0) << "the band-pass feed into the ladder keeps its sign";
}

TEST_F(VireoTest, NoiseColoursDrawOneOrFourValuesPerSampleAndTheRedWalkIsReflected)
{
    struct Case
    {
        float value;
        std::int32_t colour;
        int drawsPerSample;
    };
    // The colour is the doubled value rounded to even on halves: 0.25 gives 0, 0.5 gives 1, and
    // 0.75 gives 1.5 and so 2.
    for (const Case c :
         {Case{0.25f, VireoNoise::White, 1}, Case{0.5f, VireoNoise::Pink, 4}, Case{0.75f, VireoNoise::Red, 1}})
    {
        SCOPED_TRACE(c.value);
        auto* osc = vireo();
        set(*osc, VireoOsc::NoiseColor, c.value);
        osc->noteOn(0, 60, 100);
        osc->controlBlockTick();
        EXPECT_EQ(newestVoice<VireoVoice>(*osc)->getNoiseColour(), c.colour);
        // The random state is shared by the whole program, so it is read after the note start and
        // the tick, directly before the render. Stepping a copy 32 times for white or red and 128
        // times for pink then predicts where the render must leave it.
        std::uint64_t expected = Tamber::randomState.load();
        for (int i = 0; i < 32 * c.drawsPerSample; ++i)
            expected = Tamber::nextRandomState(expected);
        Block out(32);
        osc->renderReplacing(out.channels(), out.channels(), 0, 32);
        EXPECT_EQ(Tamber::randomState.load(), expected);
    }
    VireoNoise noise;
    noise.walk = 0.95f;
    // 0.95 + 0.08 would be 1.03, so the step is subtracted instead: 0.95 - 0.08 = 0.87. Below,
    // -0.99 - 0.05 passes -1 and becomes -0.94 in the same way.
    EXPECT_FLOAT_EQ(noise.stepWalk(0.08f), 0.87f) << "a step past +1 goes the other way";
    noise.walk = -0.99f;
    EXPECT_FLOAT_EQ(noise.stepWalk(-0.05f), -0.94f);
    EXPECT_EQ(noise.sample(3), 0.0f) << "an unknown colour is silent";
}

TEST_F(VireoTest, TheFifthOrderSinePeaksLowerThanTheThirdOrderOne)
{
    float third = 0.0f, fifth = 0.0f;
    // Scans one full cycle from -1 to 1 in steps of 0.001 and keeps the highest value of each
    // form.
    for (int i = -1000; i <= 1000; ++i)
    {
        const float x = static_cast<float>(i) / 1000.0f;
        third = std::max(third, VireoGenerator::sine<false>(x));
        fifth = std::max(fifth, VireoGenerator::sine<true>(x));
    }
    EXPECT_NEAR(third, 1.0f, 1e-5f);
    EXPECT_NEAR(fifth, 0.853f, 1e-3f);
    // Phases live on a cycle of length 2, so wrapping moves by multiples of 2: 2.5 becomes 0.5 and
    // -1.25 becomes 0.75.
    EXPECT_EQ(VireoGenerator::wrap(2.5f), 0.5f);
    EXPECT_EQ(VireoGenerator::wrap(-1.25f), 0.75f);
    EXPECT_EQ(VireoGenerator::wrap(std::numeric_limits<float>::infinity()), 0.0f) << "no endless wrap";
}

TEST_F(VireoTest, LevelsStartAtTheirTargetsAndGlideOnlyWithASmoothingTime)
{
    struct Case
    {
        const char* settings;
        bool doneAfterOneBlock;
    };
    for (const Case c : {Case{R"({"levelSmoothingTimeMs":0.0})", true}, Case{"{}", false}})
    {
        SCOPED_TRACE(c.settings);
        auto* osc = vireo(c.settings);
        osc->noteOn(0, 60, 100);
        VireoVoice* voice = newestVoice<VireoVoice>(*osc);
        // Both rows leave the frequency smoothing time at its default 0, so the frequency
        // smoothers have finished here as well as the levels.
        for (int i = 0; i < VireoVoice::NumSmoothers; ++i)
            EXPECT_TRUE(voice->getSmoother(i).done) << "a note never fades its levels in: " << i;
        set(*osc, VireoOsc::SawLevel1, 1.0f);
        Block out(32);
        render(*osc, out, 32);
        // The level smoothers follow the order of the waveforms, with the saw one after the
        // square. The reference stays tied to the voice, so the checks after the loop see its
        // later state.
        const auto& saw = voice->getSmoother(VireoVoice::FirstLevel + 1);
        EXPECT_EQ(saw.done, c.doneAfterOneBlock);
        // 44100 * 3 / 100 / 32 is 41 blocks, about 30 ms, which is longer than the default
        // smoothing time of 20 ms.
        for (int block = 0; block < 44100 * 3 / 100 / 32; ++block)
            render(*osc, out, 32);
        EXPECT_TRUE(saw.done) << "settled within about the smoothing time";
        EXPECT_EQ(saw.current, 1.0f) << "and snapped to the target";
    }
}

TEST_F(VireoTest, AFrequencySmoothingTimeGlidesFromThePreviousNoteAndTheFirstNoteFromZero)
{
    auto* osc = vireo(R"({"frequencySmoothingTimeMs":50.0})");
    osc->noteOn(0, 60, 100);
    VireoVoice* voice = newestVoice<VireoVoice>(*osc);
    Block out(32);
    render(*osc, out, 32);
    const auto& frequency = voice->getSmoother(VireoVoice::Frequency1);
    // One block of 32 samples lasts about 0.7 ms of the 50 ms smoothing time, so a glide from 0 is
    // still far from its target.
    EXPECT_LT(frequency.current, 0.5f * frequency.target) << "the first note glides up from 0";
    // Half a second, ten times the smoothing time, lets the first glide settle before its end
    // value is taken as the start of the next.
    for (int block = 0; block < 44100 / 2 / 32; ++block)
        render(*osc, out, 32);
    const float settled = frequency.current;
    // The note goes straight to the same voice, so its smoother carries on from the settled
    // frequency; a note through the module would leave the choice of voice to the module.
    voice->noteOn(0, 72, 100);
    voice->updateNoteFrequency(72.0f);
    render(*osc, out, 32);
    EXPECT_GT(frequency.current, settled);
    EXPECT_LT(frequency.current, frequency.target) << "on its way up an octave";
}

TEST_F(VireoTest, TheDisplayShowsOneOscillatorsCyclesAndRedrawsForWaveformChangesOnly)
{
    auto* osc = vireo();
    EXPECT_EQ(osc->getWaveformProvider(0, 0, 4)->getNumSamples(), 0u);

    set(*osc, VireoOsc::SquareLevel1, 0.0f);
    set(*osc, VireoOsc::SawLevel1, 1.0f);
    auto saw = osc->getWaveformProvider(0, 256, 4);
    ASSERT_EQ(saw->getNumSamples(), 256u);
    // Four cycles of the saw: a period of 64 points, and no shorter one of 32.
    double shifted64 = 0.0, shifted32 = 0.0;
    // The bound 192 keeps p + 64 inside the 256 points. The second shift rules out eight cycles,
    // which would also repeat after 64 points.
    for (std::uint64_t p = 0; p < 192; ++p)
    {
        shifted64 = std::max(shifted64, static_cast<double>(std::fabs(saw->getSample(p) - saw->getSample(p + 64))));
        shifted32 = std::max(shifted32, static_cast<double>(std::fabs(saw->getSample(p) - saw->getSample(p + 32))));
    }
    EXPECT_LT(shifted64, 1e-3);
    EXPECT_GT(shifted32, 0.5);

    set(*osc, VireoOsc::SawLevel1, 0.0f);
    set(*osc, VireoOsc::SineLevel1, 1.0f);
    auto sine = osc->getWaveformProvider(0, 256, 4);
    // Four requested cycles appear as two of the sine, hence two rising crossings over the whole
    // picture.
    int rising = 0;
    for (std::uint64_t p = 1; p < 256; ++p)
        if (sine->getSample(p - 1) < 0.0f && sine->getSample(p) >= 0.0f)
            ++rising;
    EXPECT_EQ(rising, 2) << "the sine runs at half the rate";

    const std::int32_t version = osc->getDataVersion();
    set(*osc, VireoOsc::Cutoff1, 0.3f);
    EXPECT_EQ(osc->getDataVersion(), version);
    set(*osc, VireoOsc::PW1, 0.3f);
    // The pulse width counts as a waveform change even now, when the sine is the only waveform of
    // the first oscillator with its level raised by this test; the cutoff does not, since the
    // picture excludes the filters.
    EXPECT_EQ(osc->getDataVersion(), version + 1);
    EXPECT_THROW(sine->getSample(256), std::out_of_range);
    EXPECT_EQ(osc->getNumWaveforms(), 1);
    EXPECT_EQ(osc->getWaveformName(0), osc->getProgramName());
}

TEST_F(VireoTest, SettingsTakeTheirDefaultsForMissingKeysAndClampTheOversampling)
{
    auto* osc = vireo(R"({"levelSmoothingTimeMs":3.0,"hiq":true,"oversampleAmount":9})");
    EXPECT_EQ(osc->vireoSettings().levelSmoothingTimeMs, 3.0f);
    EXPECT_TRUE(osc->vireoSettings().hiq);
    EXPECT_EQ(osc->vireoSettings().oversampleAmount, 2) << "the voice renders at 1, 2 and 4 times only";
    // A second load replaces the settings instead of merging with them: the smoothing time returns
    // from 3 to 20 ms and the oversampling from 2 to 0, although the new text names neither.
    applySettings(*osc, R"({"hiq":false})");
    EXPECT_EQ(osc->vireoSettings().levelSmoothingTimeMs, 20.0f);
    EXPECT_EQ(osc->vireoSettings().oversampleAmount, 0);
    EXPECT_EQ(osc->vireoSettings().frequencySmoothingTimeMs, 0.0f);
}

TEST_F(VireoTest, RenderingAddsToTheBuffersAndCutoffsStayBelowNyquistAtLowRates)
{
    auto* osc = vireo();
    set(*osc, Znt::ZntOsc::Level, 0.0f);
    osc->noteOn(0, 60, 100);
    Block out(32);
    // With the module's level at 0 the voice adds nothing, so a buffer prefilled with 1 shows
    // whether rendering overwrites or clears what is there.
    std::fill(out.left.begin(), out.left.end(), 1.0f);
    osc->controlBlockTick();
    osc->renderReplacing(out.channels(), out.channels(), 0, 32);
    for (float s : out.left)
        EXPECT_EQ(s, 1.0f) << "the buffers are never cleared";

    EXPECT_NEAR(osc->cutoffForValue(1.0f), Tamber::TuningScale::defaultScale().noteToFrequency(127.0f), 1e-3);
    // Note 127 is about 12544 Hz and half of 22050 Hz is 11025, so the cutoff has to be limited at
    // this rate. The middle value lies below both limits and must not depend on the rate.
    EXPECT_LT(VireoOsc::cutoffFor(1.0f, 22050.0f), 11025.0) << "note 127 lies above Nyquist at 22.05 kHz";
    EXPECT_EQ(VireoOsc::cutoffFor(0.5f, 22050.0f), VireoOsc::cutoffFor(0.5f, 44100.0f)) << "lower notes stay";
}

TEST(VireoTanh, FollowsTanhOnBothSidesOfItsRationalRange)
{
    // Inside |x| <= 3 the rational, beyond it the exponential form; odd on both sides.
    for (double x : {0.0, 1e-300, 1e-8, 0.1, 0.5, 1.0, 1.7, 2.5, 2.999, 3.0, 3.001, 5.0, 19.0, 40.0, 1e300})
    {
        // The tolerance is scaled by the result, which makes it a relative error: tiny inputs are
        // held to the same precision as large ones, and 0 must give exactly 0. The points around 3
        // check that the two forms meet without a step.
        EXPECT_NEAR(Znt::Osc::vireoTanh(x), std::tanh(x), 6e-15 * std::tanh(x)) << x;
        EXPECT_EQ(Znt::Osc::vireoTanh(-x), -Znt::Osc::vireoTanh(x)) << x;
    }
    EXPECT_TRUE(std::isnan(Znt::Osc::vireoTanh(std::nan(""))));
}

// The voice steps its two oscillators' six generators together in vector lanes (the pair);
// the frame form is VireoGenerator::step of each. With phase and frequency modulation of the
// first by the second, far-off phases that the lanes hand to the scalar wrap, and both sine
// orders, each step of the pair gives what the two generators' steps give, to the bit, and
// stores back the states they reach.
namespace {

template <bool FifthOrder>
void expectThePairToStepAsTwoGenerators()
{
    using Znt::Osc::VireoGeneratorPair;
    VireoGenerator first, second;
    first.setFrequency(0.013f);
    second.setFrequency(0.0071f);
    float triangle1 = 0.0f, triangle2 = 0.0f;
    const VireoGenerator::Levels levels1{0.5f, -0.7f, 0.6f, 0.3f}, levels2{0.2f, 0.4f, -0.3f, 0.9f};
    // The pair is built after the frequencies are set and before any step, so it starts from the
    // same state as the two scalar generators.
    VireoGeneratorPair pair(first, second, triangle1, triangle2);
    pair.setLevels(levels1, levels2);
    const float c = VireoGenerator::feedbackCoefficient(44100.0f, VireoGenerator::voiceFeedback);
    float osc2 = 0.0f;
    // The second oscillator's output modulates the first one on the following step. It is still 0
    // at n = 0, so the first large modulation comes at n = 997.
    for (int n = 0; n < 5000; ++n)
    {
        // Now and then a modulation large enough to leave [-1, 1] by more than one cycle.
        const float a = (n % 997 == 0 ? 7.0f : 0.8f) * osc2;
        const float b = 0.01f * osc2;
        const VireoGenerator::Output one = first.step<FifthOrder>(triangle1, a, b, c, levels1);
        const VireoGenerator::Output two = second.step<FifthOrder>(triangle2, 0.0f, 0.0f, c, levels2);
        const VireoGeneratorPair::Output both = pair.step<FifthOrder>(a, b, c);
        // Exact equality is intended: a rounding difference in one step would feed back into the
        // next ones. The assertion ends the run at the first step that differs.
        ASSERT_EQ(both.mixed1, one.mixed) << n;
        ASSERT_EQ(both.sine1, one.sine) << n;
        ASSERT_EQ(both.mixed2, two.mixed) << n;
        ASSERT_EQ(both.sine2, two.sine) << n;
        osc2 = two.mixed;
    }
    // Storing into fresh generators shows that the states come from the pair and were not already
    // there.
    VireoGenerator stored1, stored2;
    float storedTriangle1 = 0.0f, storedTriangle2 = 0.0f;
    pair.store(stored1, stored2, storedTriangle1, storedTriangle2);
    EXPECT_EQ(stored1.sawPhase, first.sawPhase);
    EXPECT_EQ(stored1.squareFeedback, first.squareFeedback);
    EXPECT_EQ(stored2.sinePhase, second.sinePhase);
    EXPECT_EQ(storedTriangle1, triangle1);
    EXPECT_EQ(storedTriangle2, triangle2);
}

} // namespace

TEST(VireoGeneratorPairTest, ThePairStepsBothOscillatorsAsTheirGeneratorsStepAlone)
{
    // The sine order is a template argument, so each form is separate code and needs a run of its
    // own.
    expectThePairToStepAsTwoGenerators<false>();
    expectThePairToStepAsTwoGenerators<true>();
}
