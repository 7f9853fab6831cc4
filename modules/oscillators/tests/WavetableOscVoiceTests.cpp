/*
 * Plays notes on the wavetable oscillator and checks the sound together with the voice's inner
 * state: its rows, crossfade counters, table reader and lane gains. The fixture provides a sine
 * file and a cosine file of equal shape, and its helpers start a note or pass one parameter change
 * through a control tick. An index change reaches the voice as a row request, which a crossfade
 * carries out; a new set is taken over in the voice's next render. Order matters throughout:
 * settings, then file, then note.
 */
#include "modules/oscillators/WavetableOsc.h"
#include "modules/oscillators/WavetableOscVoice.h"
#include "modules/oscillators/tests/OscillatorTestRack.h"
#include "tests/support/AllocationCounter.h"

using namespace OscillatorTests;
using Znt::Osc::WavetableOsc;
using WavetableVoice = WavetableOsc::Voice;

namespace {

std::string cosineRows(int rows, int length)
{
    SampleFixtures::WavOptions mono;
    mono.channels = 1;
    return SampleFixtures::makeWav(
        wavetableRows(rows, length, [](int, double phase) { return std::cos(2.0 * std::numbers::pi * phase); }), mono);
}

// Covers the half-open range from..to. The range must not be empty, since the sum is divided by
// its length.
double rms(const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// A wavetable oscillator whose set holds 16 rows of sine cycles (row r at level (r + 1) / 16).
class WavetableVoiceTest : public OscillatorFixture
{
protected:
    // This override replaces the base SetUp, so the base has to be called explicitly, and before
    // the project is loaded into the fixture.
    void SetUp() override
    {
        OscillatorFixture::SetUp();
        loadProject({}, {{"sines.wav", sineWavetable(16, 512)}, {"cosines.wav", cosineRows(16, 512)}});
    }

    // The settings come first because they give the shape the file is built in, and the file comes
    // before the note so that the voice starts with a set. Note 69 is the 440 Hz A.
    WavetableOsc* playing(const std::string& settings = smallWavetableSettings, int note = 69)
    {
        auto* osc = add<WavetableOsc>("@WTOSC");
        applySettings(*osc, settings);
        osc->selectWavetable("sines.wav");
        osc->noteOn(0, note, 100);
        return osc;
    }

    // Runs a control tick right after the change, so a test can look at the voice's reaction
    // before any audio is rendered.
    static void set(WavetableOsc& osc, int index, float value)
    {
        osc.setParameter(index, value);
        osc.controlBlockTick();
    }
};

} // namespace

TEST_F(WavetableVoiceTest, DetuneSpansTheRatiosFromTheLowestToTheHighestUnisonLane)
{
    auto* osc = playing();
    WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
    ASSERT_NE(voice, nullptr);
    struct Case
    {
        float value;
        float ratio;
    };
    // The ends are not symmetric: 1.0253125 is 0.0253125 above 1 and 0.9753125 only 0.0246875
    // below. A straight line between them would give 1.0003125 at 0.5, so the middle is a case of
    // its own. It comes last, which leaves each lane at 0.5.
    for (int lane = 0; lane < WavetableOsc::numLanes; ++lane)
        for (const Case c : {Case{0.0f, 0.9753125f}, Case{1.0f, 1.0253125f}, Case{0.5f, 1.0f}})
        {
            set(*osc, WavetableOsc::Detune1 + lane, c.value);
            EXPECT_FLOAT_EQ(voice->getDetuneRatio(lane), c.ratio) << "lane " << lane << " at " << c.value;
        }
    // Lane 0 still has the 0.5 from the loop. The loop's comparison allows a few rounding steps;
    // this one allows none.
    EXPECT_EQ(voice->getDetuneRatio(0), 1.0f) << "the middle is exactly 1";
}

TEST_F(WavetableVoiceTest, SingleCycleSinesAtNote69Play440HzAtEveryFactorAndInterpolation)
{
    for (int interpolation = 0; interpolation < 3; ++interpolation)
        for (int amount = 0; amount < 3; ++amount)
        {
            SCOPED_TRACE("interpolation " + std::to_string(interpolation) + ", oversampling amount " +
                         std::to_string(amount));
            auto* osc =
                playing(R"({"numWavetablesIdx":0,"wavetableLengthIdx":0,"tablesPerOctave":0,"interpolation":)" +
                        std::to_string(interpolation) + R"(,"oversampleAmount":)" + std::to_string(amount) + "}");
            WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
            ASSERT_NE(voice, nullptr);
            // Amounts 0, 1 and 2 stand for factors 1, 2 and 4.
            EXPECT_EQ(voice->getOversampleFactor(), 1 << amount);
            Block out(44100);
            render(*osc, out, 44100);
            // Measuring starts after 4410 samples, 0.1 s, to leave out the start of the note.
            EXPECT_NEAR(measureFrequency(out.left, 4410, 44100.0), 440.0, 0.05);
            EXPECT_GT(rms(out.left, 4410, 44100), 0.01) << "the note sounds";
        }
}

TEST_F(WavetableVoiceTest, ThreeIndexMovesDuringOneCrossfadeGiveTwoCrossfades)
{
    auto* osc = playing();
    WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
    set(*osc, WavetableOsc::XFade, 1.0f);
    // XFade 1.0 is 0.1 s, and 0.1 × 44100 = 4410 samples.
    ASSERT_EQ(voice->getCrossfadeLength(), 4410);
    Block out(32);
    render(*osc, out, 32);

    set(*osc, WavetableOsc::Index, 5.0f / 15.0f);
    // With 16 rows the index covers 0 to 15, so 5 / 15 is row 5. The current row is the target of
    // the fade from its first sample on.
    EXPECT_EQ(voice->getCurrentRow(), 5);
    EXPECT_EQ(voice->getCrossfadeRemaining(), 4410);
    set(*osc, WavetableOsc::Index, 8.0f / 15.0f);
    set(*osc, WavetableOsc::Index, 12.0f / 15.0f);
    EXPECT_EQ(voice->getCurrentRow(), 5) << "requests wait for the running crossfade";
    EXPECT_EQ(voice->getRequestedRow(), 12);

    // The crossfade to row 5 is already running, so it is counted before the loop.
    int crossfades = 1;
    int previous = voice->getCrossfadeRemaining();
    // 400 blocks of 32 are 12800 samples, enough for two crossfades of 4410 one after the other.
    for (int block = 0; block < 400; ++block)
    {
        out.clear();
        render(*osc, out, 32);
        const int remaining = voice->getCrossfadeRemaining();
        // The counter only falls during a crossfade, so a rise means that a new one began.
        if (remaining > previous)
            ++crossfades;
        previous = remaining;
    }
    EXPECT_EQ(crossfades, 2) << "one to the first new row, one to the last requested row; row 8 is skipped";
    EXPECT_EQ(voice->getCurrentRow(), 12);
    EXPECT_EQ(voice->getCrossfadeRemaining(), 0);
}

TEST_F(WavetableVoiceTest, ACrossfadeLastsAtLeastOneMillisecondAndKeepsTheOutputContinuous)
{
    auto* osc = playing();
    WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
    set(*osc, WavetableOsc::XFade, 0.0f);
    // The parameter value 0 would give no fade at all, so the minimum applies: 0.001 × 44100 =
    // 44.1, cut to 44 samples.
    EXPECT_EQ(voice->getCrossfadeLength(), 44) << "0.001 s at 44.1 kHz";
    Block out(2048);
    render(*osc, out, 1024);
    set(*osc, WavetableOsc::Index, 1.0f);
    // The second half is rendered into the same buffer from sample 1024 on, so the step across the
    // row change is measured too. The 44-sample fade runs over into the second block of 32.
    for (int start = 1024; start < 2048; start += 32)
    {
        osc->controlBlockTick();
        osc->renderReplacing(out.channels(), out.channels(), start, 32);
    }
    // At 440 Hz a sine moves at most 2π × 440 / 44100 = 0.063 times its amplitude per sample, so
    // 0.016 belongs to an amplitude of about 0.25. The limit is nearly twice that.
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < out.left.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(out.left[i] - out.left[i - 1]));
    // A 440 Hz sine of this level moves at most about 0.016 per sample: no click at the row change.
    EXPECT_LT(largestStep, 0.03f);
}

TEST_F(WavetableVoiceTest, AnIndexModulatedAtTheNotesStartBeginsTheNoteOnThatRow)
{
    auto* osc = playing();
    WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
    // The value goes straight to the voice, as a modulation would, and bypasses the oscillator's
    // own parameter.
    voice->setParameter(WavetableOsc::Index, 1.0f, 0.0f);
    ASSERT_GT(voice->getCrossfadeRemaining(), 0) << "the modulation started a crossfade";
    // Ends the fade at once, so the note begins on row 15 and row 0 is not heard first.
    voice->applyInitialModulations();
    EXPECT_EQ(voice->getCrossfadeRemaining(), 0);
    EXPECT_EQ(voice->getCurrentRow(), 15);
    ASSERT_NE(osc->getWavetableSet(), nullptr);
    EXPECT_EQ(voice->currentReader().definition, (*osc->getWavetableSet())[15].get());
}

TEST_F(WavetableVoiceTest, ANewSetIsTakenOverAtTheNextRenderWithoutACrossfade)
{
    auto* osc = playing();
    set(*osc, WavetableOsc::Index, 3.0f / 15.0f);
    WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
    Block out(256);
    // The default crossfade is 10 ms, about 441 samples, so after 256 samples the move to row 3 is
    // still under way when the new set arrives. Taking over the set has to end that fade, hence
    // the 0 remaining below.
    render(*osc, out, 256);
    const auto* before = voice->getAdoptedSet();
    osc->selectWavetable("cosines.wav");
    EXPECT_EQ(voice->getAdoptedSet(), before) << "the voice has not rendered since";
    out.clear();
    // No control tick comes before this call, so it is the render itself that takes over the set.
    osc->renderReplacing(out.channels(), out.channels(), 0, 32);
    EXPECT_EQ(voice->getAdoptedSet(), osc->getWavetableSet().get());
    EXPECT_EQ(voice->getCrossfadeRemaining(), 0);
    EXPECT_EQ(voice->getCurrentRow(), 3) << "the same row of the new set";
    EXPECT_EQ(voice->currentReader().definition, (*osc->getWavetableSet())[3].get());
    // The phases restart at 0: the cosine begins at its peak, times lane 1's gain (level 0.5,
    // centre pan twice, volume 0.25).
    EXPECT_NEAR(out.left[0], 0.5f * 0.70710677f * 0.70710677f * 0.25f, 1e-3f);
}

TEST_F(WavetableVoiceTest, TheGlobalVoicesNoteReadsTheTableOfNote127)
{
    auto* osc = add<WavetableOsc>("@WTOSC");
    applySettings(*osc, smallWavetableSettings);
    osc->selectWavetable("sines.wav");
    // startVoice returns a more general type. The cast gives null for any other kind of voice,
    // which the ASSERT catches.
    auto* voice = dynamic_cast<WavetableVoice*>(osc->startVoice(255, 127, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    Block out(64);
    render(*osc, out, 64);
    EXPECT_EQ(voice->currentReader().note, 127);
    for (float sample : out.left)
        EXPECT_TRUE(std::isfinite(sample));
}

TEST_F(WavetableVoiceTest, ARowBeyondTheInstalledSetPlaysItsLastRow)
{
    auto* osc = playing();
    // The set was built with 16 rows and stays installed, while the settings now count 64, so
    // index 1.0 asks for row 63.
    applySettings(*osc, R"({"numWavetablesIdx":2,"wavetableLengthIdx":0,"tablesPerOctave":0})");
    set(*osc, WavetableOsc::Index, 1.0f);
    osc->noteOn(0, 60, 100);
    WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
    // The voice keeps the row number as requested; only the lookup of the table is limited to row
    // 15.
    EXPECT_EQ(voice->getCurrentRow(), 63);
    EXPECT_EQ(voice->currentReader().definition, (*osc->getWavetableSet())[15].get());
    Block out(64);
    render(*osc, out, 64);
    EXPECT_GT(rms(out.left, 0, 64), 0.0);
}

TEST_F(WavetableVoiceTest, LaneGainsStartAtTheirTargetsAndWithoutDezipJumpInOneStep)
{
    struct Case
    {
        const char* settings;
        bool settledAfterOneSample;
    };
    const Case cases[] = {
        {R"({"numWavetablesIdx":0,"wavetableLengthIdx":0,"tablesPerOctave":0,"levelsDezipTimeMillis":0.0})", true},
        {smallWavetableSettings, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        auto* osc = playing(c.settings);
        WavetableVoice* voice = newestVoice<WavetableVoice>(*osc);
        // Settled means that the gains have reached their targets, which must hold before the
        // first sample is rendered.
        EXPECT_TRUE(voice->currentGainsLeft().settled) << "a note never fades its lanes in";
        EXPECT_EQ(voice->currentGainsLeft().value()[0], voice->currentGainsLeft().target[0]);
        set(*osc, WavetableOsc::Volume1 + 1, 1.0f);
        Block out(1);
        // One sample tells the cases apart: with a time of 0 the gain is at its new target after
        // it, otherwise it is still on its way.
        osc->renderReplacing(out.channels(), out.channels(), 0, 1);
        EXPECT_EQ(voice->currentGainsLeft().settled, c.settledAfterOneSample);
    }
}

TEST_F(WavetableVoiceTest, TheFadeParameterFadesTheNoteIn)
{
    auto* osc = add<WavetableOsc>("@WTOSC");
    applySettings(*osc, smallWavetableSettings);
    osc->selectWavetable("sines.wav");
    // Set before noteOn, so that the note starts with this fade.
    osc->setParameter(Znt::ZntOsc::Fade, 1.0f); // 0.1 s
    osc->noteOn(0, 69, 100);
    Block out(8820);
    render(*osc, out, 8820);
    // The first 441 samples cover a tenth of the 4410-sample fade. On a straight ramp their level
    // is about 0.06 of the full one, well under the limit of 0.2. The comparison range starts
    // where the fade has ended.
    EXPECT_LT(rms(out.left, 0, 441), 0.2 * rms(out.left, 4410, 8820));
}

TEST_F(WavetableVoiceTest, RenderingWithCrossfadesOversamplingAndNewSetsAllocatesNothing)
{
    auto* osc = playing(R"({"numWavetablesIdx":0,"wavetableLengthIdx":0,"tablesPerOctave":0,"oversampleAmount":2,
                           "interpolation":1})");
    osc->noteOn(0, 72, 100);
    Block out(32);
    // Counting starts after the voices, the set and the buffer exist, so only the work done in the
    // loop is measured.
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        // The index moves every 20 blocks, 640 samples, which leaves time for a default crossfade
        // of about 441 samples to finish. Block 20 gives 6 / 7, row 13, and block 40 gives 5 / 7,
        // row 11.
        if (block % 20 == 0)
            osc->setParameter(WavetableOsc::Index, static_cast<float>(block % 7) / 7.0f);
        if (block % 30 == 0)
            osc->setParameter(WavetableOsc::Phase1, static_cast<float>(block % 5) / 5.0f);
        out.clear();
        osc->controlBlockTick();
        osc->renderReplacing(out.channels(), out.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
