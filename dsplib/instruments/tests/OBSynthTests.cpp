// The OBSynth on the bench's patch host with a granting listener: its parameter table and
// displays, what its parameters set (polyphony over unison stacks, oversampling, the
// sequencer's recording buttons), its voices' pitch, pan and detune, and the framework's
// note handling on its unison stacks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxParameterTypes.h"
#include "tests/support/Q7Signals.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/tests/OBSynthAutomationScript.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;

namespace {

using Stack = UnisonVoiceManager<64, 8>::UnisonVoice;

/** The OBSynth with the framework's switches a patch cannot reach: a voice limit and the
    repeated-note mode. */
class OpenOBSynth : public OBSynth
{
public:
    OpenOBSynth(kxDSP_Parent* parent, kxStreamInfo* info) : OBSynth(parent, info) {}
    // Writes the framework's limit directly. The Polyphony row shares 32 voices among the stacks,
    // so tests that need 64 notes, or more stacks than the pool can fill, go through here.
    void setLimit(std::int32_t n) { polyphony = n; }
    void setRetrigger() { repeatedNoteMode = Retrigger; }
};

void registerOpenSynth()
{
    // A function-local static runs its initialiser once per process, so the many rigs built by
    // these tests register the type a single time. The cast to void below keeps the otherwise
    // unread flag from raising a warning.
    static const bool registered = [] {
        InstrumentTests::registerInstruments();
        Q7Registry::shared().registerDSP("OpenOBSynth", &Q7Registry::create<OpenOBSynth>, Q7Registry::Instrument);
        return true;
    }();
    (void)registered;
}

// A fresh synth in its own bench. Tests that loop over cases build one per case, so voices, clocks
// and parameter values do not carry over from one case to the next.
struct Rig
{
    explicit Rig(float rate = 44100.0f, const char* type = "OBSynth")
        : bench(type, settings(rate)), synth(bench.as<OBSynth>())
    {
    }

    // Called while the bench's constructor arguments are evaluated, so the open type is registered
    // before the bench is given a type name to create.
    static TestSupport::Q7PatchBenchSettings settings(float rate)
    {
        registerOpenSynth();
        auto s = InstrumentTests::benchFor(256, 16, 512);
        s.sampleRate = rate;
        return s;
    }

    // Goes through the row's current type and value, so the text follows a type that changes with
    // another parameter, as the LFO speed does with its sync switch.
    std::string text(std::int64_t index)
    {
        char buffer[64] = {};
        synth.getParameterInfo(index)->type->valueToText(synth.getParameter(index), buffer, sizeof buffer);
        return buffer;
    }
    std::string unit(std::int64_t index)
    {
        char buffer[64] = {};
        synth.getParameterInfo(index)->type->getUnitText(synth.getParameter(index), buffer, sizeof buffer);
        return buffer;
    }
    // The index follows the type's own numbering, which need not start at 0: for UnisonVoices it
    // is the voice count, for the playback steps the number of steps.
    std::int32_t item(std::int64_t index)
    {
        return synth.getParameterInfo(index)->type->normalisedToIndex(synth.getParameter(index));
    }
    float normalised(std::int64_t index, std::int32_t i)
    {
        return synth.getParameterInfo(index)->type->indexToNormalised(i);
    }
    void set(std::int64_t index, float value) { synth.setParameter(index, value); }
    void setItem(std::int64_t index, std::int32_t i) { set(index, normalised(index, i)); }
    /** Minimal calibration spread and drift, so that pitches are exact. */
    void steady()
    {
        set(OBSynth::VoicesPitchCalibration, 1.0f);
        set(OBSynth::PitchStability, 1.0f);
    }
    // The cast is unchecked and relies on the synth's active voices being stacks of this exact
    // template instance. The index must be below getActiveVoiceCount(), and since stacks are
    // retired at block ends, fetch it again after rendering.
    Stack& stack(std::int32_t i) { return *static_cast<Stack*>(synth.getActiveVoice(i)); }
    // Position counts the voices inside one stack. Position 0 serves as the undetuned centre in
    // the detune test; the index must be below getSubVoiceCount().
    const OBSynthVoice& real(std::int32_t i, std::int32_t position)
    {
        return *static_cast<const OBSynthVoice*>(stack(i).getSubVoice(position));
    }

    // The bench must stay declared before the reference below: members are initialised in
    // declaration order, and synth refers to the instrument the bench holds.
    TestSupport::Q7InstrumentBench bench;
    OBSynth& synth;
};

// Positive when a is the higher pitch; a doubled increment gives 1200 and a semitone 100. Both
// arguments must be above zero for the logarithm to be finite.
double cents(float a, float b)
{
    return 1200.0 * std::log2(static_cast<double>(a) / static_cast<double>(b));
}

} // namespace

// --- The table

TEST(OBSynthTableTest, NamesFindTheirRowsAndFreshRowsReadTheirDefaults)
{
    Rig rig;
    EXPECT_EQ(rig.synth.findParameter("GlideTime", 0), 11);
    EXPECT_EQ(rig.synth.findParameter("300", 0), 300) << "generated rows are found by their decimal names";
    EXPECT_EQ(rig.synth.findParameter("StepSequencerLocked", 0), 718);
    struct Case
    {
        std::int32_t row;
        const char* text;
        const char* unit;
    };
    // The first rows of the generated ranges. Notes take 4 lanes x 32 steps from 288, so the next
    // range begins at 416 and the one after at 544. The latter has 32 rows, one per step, which
    // leaves 576 for the four lane transposes.
    const Case cases[] = {
        {288, "None", ""},
        {416, "127", ""},
        {544, "100", "%"},
        {576, "0", "Semis"},
        {586, "On", ""},
        {OBSynth::UnisonVoices, "Off", ""},
        {OBSynth::Polyphony, "Legato", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(rig.text(c.row), c.text) << "row " << c.row;
        EXPECT_EQ(rig.unit(c.row), c.unit) << "row " << c.row;
    }
    EXPECT_STREQ(rig.synth.getParameterInfo(288)->label, "[1] Note 1");
    EXPECT_STREQ(rig.synth.getParameterInfo(579)->label, "Lane 4 Transpose4");
    // Lane enables start at 586, lane by lane: 586 + 3 x 32 + 31 = 713 is lane 4, step 32.
    EXPECT_STREQ(rig.synth.getParameterInfo(713)->label, "Lane 4 Enable32");
    // Help may be a null pointer or an empty string, and the table uses both, so code that shows
    // help has to check for null before reading it.
    EXPECT_EQ(rig.synth.getParameterInfo(287)->help, nullptr);
    ASSERT_NE(rig.synth.getParameterInfo(288)->help, nullptr);
    EXPECT_STREQ(rig.synth.getParameterInfo(718)->help, "");
}

TEST(OBSynthTableTest, SpecialPositionsAndSyncedRatesReadAsWords)
{
    Rig rig;
    rig.set(544, 1.0f);
    EXPECT_EQ(rig.text(544), "Legato");
    struct Case
    {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "2 Poles"}, Case{1.0f, "4 Poles"}, Case{0.5f, "50"}})
    {
        rig.set(OBSynth::FltPoleXfade, c.value);
        EXPECT_EQ(rig.text(OBSynth::FltPoleXfade), c.text);
    }
    rig.set(OBSynth::UnisonVoices, 1.0f);
    EXPECT_EQ(rig.text(OBSynth::UnisonVoices), "8");
    rig.set(OBSynth::GlobalLfoSync, 1.0f);
    // With sync on, the speed row is a list with positions 0 to 17, and 10/17 lands on item 10,
    // "4". With sync off the same row is a frequency in Hz, so its type has to be asked for again
    // after the switch.
    rig.set(OBSynth::GlobalLfoSpeed, 10.0f / 17.0f);
    EXPECT_EQ(rig.text(OBSynth::GlobalLfoSpeed), "4");
    rig.set(OBSynth::GlobalLfoSync, 0.0f);
    EXPECT_EQ(rig.unit(OBSynth::GlobalLfoSpeed), "Hz");
}

TEST(OBSynthTableTest, TheInstrumentWritesItsSwitchesAndStepsItself)
{
    Rig rig;
    struct Case
    {
        std::int32_t row;
        bool self;
    };
    // The pairs at the range edges matter most: 575, the last step row of its range, is reported
    // while 576, the first lane transpose, is not. An offset slipped by one would show here.
    const Case cases[] = {{OBSynth::Polyphony, true},
                          {OBSynth::UnisonVoices, true},
                          {OBSynth::ArpeggiatorOn, true},
                          {OBSynth::StepSequencerCurrentStep, true},
                          {OBSynth::StepSequencerClear, true},
                          {288, true},
                          {575, true},
                          {586, true},
                          {713, true},
                          {576, false},
                          {OBSynth::StepSequencerTie, false},
                          {OBSynth::StepSequencerTimeShiftLeft, false},
                          {OBSynth::StepSequencerNumPlaybackSteps, false},
                          {OBSynth::FltCutoff, false}};
    for (const Case& c : cases)
        EXPECT_EQ(rig.synth.isSelfWrittenParameter(c.row), c.self) << "row " << c.row;
}

// --- What the parameters set

TEST(OBSynthParametersTest, PolyphonyCountsStacksOfTheUnisonSize)
{
    struct Case
    {
        std::int32_t polyphony; ///< item of "Legato|Retrigger|2|3|4|5|6|7|Poly"
        std::int32_t unison;
        std::int32_t limit;
        bool legato;
    };
    // The limit is the number of voices divided by the unison size, with 1 as the floor. "Poly"
    // gives 32 / 8 = 4 stacks or 32 / 1 = 32; item "3" with unison 4 would come to 0 and stays at
    // 1. Legato belongs to item 0 alone, but returning to a held key goes with any limit of 1.
    const Case cases[] = {{0, 4, 1, true}, {8, 8, 4, false}, {3, 4, 1, false}, {8, 1, 32, false}, {1, 1, 1, false}};
    for (const Case& c : cases)
    {
        Rig rig;
        rig.setItem(OBSynth::UnisonVoices, c.unison);
        rig.setItem(OBSynth::Polyphony, c.polyphony);
        EXPECT_EQ(rig.synth.getUnisonCount(), c.unison);
        EXPECT_EQ(rig.synth.getPolyphony(), c.limit) << "polyphony " << c.polyphony << ", unison " << c.unison;
        EXPECT_EQ(rig.synth.getLegato(), c.legato);
        EXPECT_EQ(rig.synth.getLegatoReturn(), c.limit == 1);
    }
}

TEST(OBSynthParametersTest, RoutingsFollowTheirSwitchAndTheCrossModulationAmount)
{
    using S = OBSynthSettings;
    Rig rig;
    // The routing amount is bipolar: 0.75 on the row becomes 2 x 0.75 - 1 = 0.5 once the switch is
    // on. The cross-modulation level further down arrives unscaled, 0.6 as 0.6.
    rig.set(OBSynth::GlobalLfoCutoffAmount, 0.75f);
    EXPECT_EQ(rig.synth.settings().routing[S::GlobalLfo][S::Cutoff], 0.0f) << "switched off";
    rig.set(OBSynth::GlobalLfoCutoffOnOff, 0.5f);
    EXPECT_FLOAT_EQ(rig.synth.settings().routing[S::GlobalLfo][S::Cutoff], 0.5f) << "a switch at exactly 0.5 is on";
    rig.set(OBSynth::Osc2XModTargetOsc1LevelOnOff, 1.0f);
    rig.set(OBSynth::Osc2XModTargetOsc1Level, 0.6f);
    EXPECT_FLOAT_EQ(rig.synth.settings().routing[S::Osc2Cross][S::Osc1Level], 0.6f);
    // The global amount scales the derived routing and leaves the row alone, so a saved patch
    // keeps the 0.6 that was set.
    rig.set(OBSynth::XModGlobalAmount, 0.0f);
    EXPECT_EQ(rig.synth.settings().routing[S::Osc2Cross][S::Osc1Level], 0.0f);
    EXPECT_FLOAT_EQ(rig.synth.getParameter(OBSynth::Osc2XModTargetOsc1Level), 0.6f) << "the row keeps its value";
    rig.set(OBSynth::Osc2LFO, 0.5f);
    EXPECT_FLOAT_EQ(rig.synth.settings().osc2Slow, 1.0f / 1024.0f);
}

TEST(OBSynthParametersTest, NotePrioritySetsTheHeldKeysModeOfAMonoVoice)
{
    Rig rig;
    // The default Polyphony is "Legato", a single voice, so the priority row reaches the held-key
    // stack directly.
    for (std::int32_t mode = 0; mode < 4; ++mode)
    {
        rig.setItem(OBSynth::NotePriority, mode);
        EXPECT_EQ(rig.synth.getNoteStack().getMode(), mode);
    }
    // Going to several voices overrides the mode without touching the NotePriority row. Back at
    // one voice, the mode is taken from that row again and is 3, the last one the loop set.
    rig.setItem(OBSynth::Polyphony, 8);
    EXPECT_EQ(rig.synth.getNoteStack().getMode(), NoteStack::Last) << "several voices take every key";
    rig.setItem(OBSynth::Polyphony, 1);
    EXPECT_EQ(rig.synth.getNoteStack().getMode(), 3);
}

TEST(OBSynthNotesTest, AMonoVoiceKeepsTheLowestKeyUnderLowPriority)
{
    Rig rig;
    // Item 2 is the lowest-key priority. Polyphony stays at its default single voice, so the three
    // keys compete for it: 67 loses to the held 60, then 55 takes over.
    rig.setItem(OBSynth::NotePriority, 2);
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(256);
    rig.bench.noteOn(67, 100);
    rig.bench.render(256);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 1);
    EXPECT_EQ(rig.real(0, 0).getNote(), 60) << "the higher key does not take the voice";
    rig.bench.noteOn(55, 100);
    rig.bench.render(256);
    EXPECT_EQ(rig.real(0, 0).getNote(), 55);
}

TEST(OBSynthParametersTest, OversamplingThereAndBackKeepsTheTimeStep)
{
    Rig rig;
    const float step = rig.synth.getTimeStep();
    // Item n means a factor of 2 to the power n, so item 1 halves the time step. Switching back
    // must restore the original step and not scale an already scaled one.
    rig.setItem(OBSynth::Oversampling, 1);
    EXPECT_FLOAT_EQ(rig.synth.getTimeStep(), step * 0.5f);
    rig.setItem(OBSynth::Oversampling, 0);
    EXPECT_FLOAT_EQ(rig.synth.getTimeStep(), step);
}

TEST(OBSynthParametersTest, TiesWhileRecordingFillTheLanesOfOneStep)
{
    Rig rig;
    rig.set(OBSynth::StepSequencerRecord, 1.0f);
    ASSERT_TRUE(rig.synth.getSequencer().recording);
    // The lane each tie lands in. The fifth wraps round to lane 0 of the same step, because no
    // block is rendered in this test and the chord window therefore cannot run out.
    const std::int32_t expected[5] = {0, 1, 2, 3, 0};
    for (std::int32_t k = 0; k < 5; ++k)
    {
        rig.set(OBSynth::StepSequencerTie, 1.0f);
        EXPECT_EQ(rig.synth.getSequencer().recordLane, expected[k]) << "tie " << k + 1;
        rig.synth.idle();
        EXPECT_EQ(rig.synth.getParameter(OBSynth::StepSequencerTie), 0.0f) << "idle lets the button go";
    }
    for (std::int32_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(rig.synth.getSequencer().lanes[static_cast<std::size_t>(lane)].steps[0].note,
                  OBSynth::Sequencer::tie);
        // The parameter row must show the tie as well as the sequencer's own lane; rows run 32 to
        // a lane.
        EXPECT_EQ(rig.text(OBSynth::StepNote + 32 * lane), "Tie");
    }
    EXPECT_EQ(rig.synth.getSequencer().currentStep, 0) << "the chord's step stays until its window has passed";
}

TEST(OBSynthParametersTest, RecordingFiveStepsAfterAClearPlaysFiveSteps)
{
    Rig rig;
    // Clearing first empties the default or earlier steps, and idle() runs before recording
    // begins.
    rig.set(OBSynth::StepSequencerClear, 1.0f);
    rig.synth.idle();
    rig.set(OBSynth::StepSequencerRecord, 1.0f);
    for (std::int32_t k = 0; k < 5; ++k)
    {
        ASSERT_TRUE(rig.bench.noteOn(60 + k, 100));
        // 3072 frames are about 70 ms at 44.1 kHz. Within the window the next key would join the
        // same step as a chord, on another lane, and the five keys would not make five steps.
        rig.bench.render(3072); // past the 50 ms chord window
        rig.bench.noteOff(60 + k);
        rig.bench.render(512);
    }
    // Steps count from 0, so after filling steps 0 to 4 the position is 5. The fifth key is 60 + 4
    // = 64, shown as E5.
    EXPECT_EQ(rig.synth.getSequencer().currentStep, 5);
    EXPECT_EQ(rig.text(OBSynth::StepNote + 4), "E5") << "the fifth step holds the fifth key";
    // After recording ends, the playback length is the number of recorded steps, both in the row
    // and in the sequencer.
    rig.set(OBSynth::StepSequencerRecord, 0.0f);
    EXPECT_EQ(rig.item(OBSynth::StepSequencerNumPlaybackSteps), 5);
    EXPECT_EQ(rig.synth.getSequencer().numSteps, 5);
}

TEST(OBSynthParametersTest, ShiftingLeftRotatesThePlayedStepsOnly)
{
    Rig rig;
    rig.setItem(OBSynth::StepSequencerNumPlaybackSteps, 4);
    for (std::int32_t s = 0; s < 6; ++s)
        rig.setItem(OBSynth::StepNote + s, 60 + s);
    rig.set(OBSynth::StepSequencerTimeShiftLeft, 1.0f);
    // Keys 60 to 65 go in. The first four rotate to 61, 62, 63, 60, while 64 and 65 lie beyond the
    // playback length of 4 and stay where they are.
    const char* expected[6] = {"C#5", "D5", "D#5", "C5", "E5", "F5"};
    for (std::int32_t s = 0; s < 6; ++s)
    {
        EXPECT_EQ(rig.text(OBSynth::StepNote + s), expected[s]) << "step " << s + 1;
        // The sequencer holds its own copy of the notes, so the rotation has to reach both that
        // copy and the rows.
        EXPECT_EQ(rig.synth.getSequencer().lanes[0].steps[static_cast<std::size_t>(s)].note,
                  rig.item(OBSynth::StepNote + s));
    }
}

TEST(OBSynthParametersTest, ALockedSequenceOutlivesALoadedPatch)
{
    Rig rig;
    rig.setItem(OBSynth::StepNote + 2, 64);
    rig.setItem(OBSynth::StepSequencerNumPlaybackSteps, 7);
    rig.set(OBSynth::StepSequencerLocked, 1.0f);
    // The two setData calls bracket a patch load, and the writes between them play the part of the
    // patch. The locked note and length go from 64 and 7 to 70 and 16, and are put back by the
    // closing call; the output volume is not part of the lock.
    rig.synth.setData(kxFourCC("opbs"), nullptr, 0);
    rig.setItem(OBSynth::StepNote + 2, 70);
    rig.setItem(OBSynth::StepSequencerNumPlaybackSteps, 16);
    rig.set(OBSynth::OutputVolume, 0.25f);
    rig.synth.setData(kxFourCC("opas"), nullptr, 0);
    EXPECT_EQ(rig.item(OBSynth::StepNote + 2), 64);
    EXPECT_EQ(rig.item(OBSynth::StepSequencerNumPlaybackSteps), 7);
    EXPECT_EQ(rig.synth.getSequencer().numSteps, 7);
    EXPECT_EQ(rig.synth.getParameter(OBSynth::OutputVolume), 0.25f) << "the rest of the patch loads";
}

TEST(OBSynthParametersTest, ArpeggiatorAndSequencerSwitchEachOtherOff)
{
    Rig rig;
    rig.set(OBSynth::ArpeggiatorOn, 1.0f);
    rig.set(OBSynth::StepSequencerOn, 1.0f);
    // Switching one on must write the other's parameter row as well as stop it, otherwise the
    // display would still show both as on.
    EXPECT_EQ(rig.synth.getParameter(OBSynth::ArpeggiatorOn), 0.0f);
    EXPECT_FALSE(rig.synth.getArp().enabled);
    rig.set(OBSynth::ArpeggiatorOn, 1.0f);
    EXPECT_EQ(rig.synth.getParameter(OBSynth::StepSequencerOn), 0.0f);
    EXPECT_FALSE(rig.synth.getSequencer().running);
}

TEST(OBSynthParametersTest, ASyncedTempoOfZeroKeepsTheClocksSteps)
{
    Rig rig;
    rig.bench.host().stream().setTempo(120.0);
    // beatsPerSample is derived from the tempo, so it has to be refreshed before the synth is told
    // of the change. At 120 beats a minute a beat lasts 0.5 s, or 22050 samples at 44.1 kHz.
    rig.bench.host().stream().updateDerived();
    rig.synth.tempoChanged(kxTempoChanged);
    rig.set(OBSynth::ArpeggiatorSpeed, 10.0f / 17.0f); // "4": one step per beat
    const std::int32_t beat = rig.synth.getSequencer().stepLength;
    EXPECT_EQ(beat, 22050);
    // Zero beats per sample gives no finite step length, so both clocks keep the last one that was
    // valid.
    rig.bench.host().stream().beatsPerSample = 0.0;
    rig.synth.tempoChanged(kxTempoChanged);
    EXPECT_EQ(rig.synth.getSequencer().stepLength, beat);
    EXPECT_EQ(rig.synth.getArp().stepLength, beat);
}

// --- The voices

TEST(OBSynthVoiceTest, OversampledSegmentsAddExactlyTheirFrames)
{
    for (std::int32_t factor : {0, 1, 2})
    {
        Rig rig(48000.0f);
        rig.setItem(OBSynth::Oversampling, factor);
        ASSERT_TRUE(rig.bench.noteOn(69, 100));
        // The 7.0 fill marks untouched samples, which zeros could not do: silence would look the
        // same as a sample nobody wrote.
        std::vector<float> left(700, 7.0f);
        std::vector<float> right(700, 7.0f);
        float* outputs[2] = {left.data(), right.data()};
        std::uint64_t flags = 0;
        // Renders 300 frames from offset 100, so samples 100 to 399 may change and those on both
        // sides must not. An oversampled voice that rounds its segment length up or down would
        // spill past an edge.
        rig.synth.process(outputs, outputs, 300, &flags, 100);
        for (std::size_t i = 0; i < 100; ++i)
            ASSERT_EQ(left[i], 7.0f) << "before the offset, factor item " << factor;
        for (std::size_t i = 400; i < 700; ++i)
            ASSERT_EQ(right[i], 7.0f) << "after the frames, factor item " << factor;
        float change = 0.0f;
        for (std::size_t i = 100; i < 400; ++i)
            change = std::max(change, std::fabs(left[i] - 7.0f));
        EXPECT_GT(change, 0.0f) << "the note sounds in the frames";
    }
}

TEST(OBSynthVoiceTest, EveryFactorAndFilterModelSoundsTheKeysPitch)
{
    struct Case
    {
        std::int32_t factor;
        float poles;
        float unison;
    };
    // The cases cover the three factors with the filter at 2 poles, 4 poles and halfway between
    // them. The unison column is a normalised value: 1.0 means eight voices, kept on one pitch by
    // the zero detune set below.
    const Case cases[] = {{0, 0.0f, 0.0f}, {1, 1.0f, 0.0f}, {2, 0.5f, 1.0f}, {2, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Rig rig;
        rig.steady();
        rig.setItem(OBSynth::Oversampling, c.factor);
        rig.set(OBSynth::FltPoleXfade, c.poles);
        rig.set(OBSynth::UnisonVoices, c.unison);
        rig.set(OBSynth::UnisonDetuneAmount, 0.0f);
        ASSERT_TRUE(rig.bench.noteOn(69, 100));
        const auto run = rig.bench.render(22050);
        // Leaves out the first 4410 frames, 0.1 s, so that the note's start does not colour the
        // measured pitch and level.
        const auto tail = TestSupport::Q7Signals::slice(run.left, 4410, 17640);
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << "factor item " << c.factor;
        // A loose ceiling, far above a normal level, that a filter running away at one of the
        // factors would break.
        EXPECT_LT(TestSupport::Q7Signals::peak(run.left), 4.0f) << "factor item " << c.factor;
        EXPECT_EQ(TestSupport::Q7InstrumentBench::strongestTone(tail, 440.0, 44100.0), 440.0)
            << "factor item " << c.factor;
    }
}

TEST(OBSynthVoiceTest, SlotsThirtyTwoApartShareTheirCalibration)
{
    Rig rig;
    // Calibration is looked up by slot modulo 32, so slots 3 and 35 agree in every one of the 21
    // rows, while the neighbours 3 and 4 differ.
    for (std::int32_t row = 0; row < 21; ++row)
    {
        EXPECT_EQ(rig.synth.getVoice(3).deviation(row), rig.synth.getVoice(35).deviation(row)) << "row " << row;
        EXPECT_LE(std::fabs(rig.synth.getVoice(3).deviation(row)), 0.9f);
    }
    EXPECT_NE(rig.synth.getVoice(3).deviation(0), rig.synth.getVoice(4).deviation(0));
    // Fixed figures from two places in the table show that the spread is the same on each run and
    // not drawn at random.
    EXPECT_FLOAT_EQ(rig.synth.getVoice(0).deviation(0), -0.111f);
    EXPECT_FLOAT_EQ(rig.synth.getVoice(2).deviation(20), 0.155f);
}

TEST(OBSynthVoiceTest, FixedTimeGlidesLastTheSameForEveryInterval)
{
    struct Case
    {
        std::int32_t timeMode; ///< 0 fixed rate, 1 fixed time
        std::int32_t interval;
        double seconds;
    };
    // Glide time 0.5: factor 0.25 x 0.99 + 0.01; 0.0605 s a semitone, or 2.6 s in all.
    const double factor = 0.2575;
    // In fixed-time mode both intervals take 0.2575 x 2.6 = 0.67 s. At a fixed rate the time grows
    // with the interval: about 0.187 s for 12 semitones and 0.047 s for 3.
    const Case cases[] = {{1, 12, factor * 2.6},
                          {1, 3, factor * 2.6},
                          {0, 12, factor * 0.060465112 * 12},
                          {0, 3, factor * 0.060465112 * 3}};
    for (const Case& c : cases)
    {
        Rig rig;
        // Brings the spread between voices' glide times down to its minimum; the check below
        // allows only 0.2 %.
        rig.set(OBSynth::VoicesPortamentoCalibration, 1.0f);
        // Several voices are needed so that the second key gets a stack of its own, read as stack
        // 1, while the first keeps sounding.
        rig.setItem(OBSynth::Polyphony, 8);
        rig.setItem(OBSynth::GlideMode, 2); // "All"
        rig.setItem(OBSynth::GlideTimeMode, c.timeMode);
        rig.set(OBSynth::GlideTime, 0.5f);
        ASSERT_TRUE(rig.bench.noteOn(60, 100));
        rig.bench.render(512);
        ASSERT_TRUE(rig.bench.noteOn(60 + c.interval, 100));
        // One frame starts the glide and uses up next to nothing of it: the shortest here lasts
        // about 2060 samples, so a frame is some 0.05 %, well inside the tolerance.
        rig.bench.render(1);
        ASSERT_EQ(rig.synth.getActiveVoiceCount(), 2);
        const double left = static_cast<double>(rig.real(1, 0).getGlideSamplesLeft());
        EXPECT_NEAR(left / 44100.0, c.seconds, c.seconds * 0.002)
            << "mode " << c.timeMode << ", interval " << c.interval;
    }
}

TEST(OBSynthVoiceTest, LeftCentreRightSpreadCyclesThroughItsPattern)
{
    Rig rig;
    rig.setItem(OBSynth::PanSpreadMode, 1);
    // Calling nextPanPosition() moves the pattern on, so the order and number of calls matter. The
    // fourth value starts the cycle of three again.
    const float expected[5] = {-1.0f, 0.0f, 1.0f, -1.0f, 0.0f};
    for (float e : expected)
        EXPECT_EQ(rig.synth.nextPanPosition(), e);
}

TEST(OBSynthVoiceTest, ANewSpreadMovesTheSoundingVoicesAndTheCutoffStopsAtItsEnds)
{
    Rig rig;
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(256);
    EXPECT_FLOAT_EQ(rig.real(0, 0).getPanTarget(), 0.5f) << "no spread: the centre";
    // The target runs from 0 at the left to 1 at the right. The pattern's first position, -1,
    // becomes (-1 + 1) / 2 = 0. The note was started before the change, so sounding voices have to
    // be updated too, not just new ones.
    rig.set(OBSynth::PanSpread, 1.0f);
    rig.bench.render(256);
    EXPECT_FLOAT_EQ(rig.real(0, 0).getPanTarget(), 0.0f) << "the first of \"L-R\" is the left";
    EXPECT_FLOAT_EQ(rig.real(0, 0).getSpreadPosition(), 0.0f) << "no ramp time: at once";
    // The curve is 40 x 500^x Hz: 40 at 0, 20000 at 1 and about 894 at 0.5. Modulation can push x
    // outside 0 to 1, and the result is then held at the nearer end.
    EXPECT_FLOAT_EQ(OBSynth::cutoffHz(1.5f), 20000.0f);
    EXPECT_FLOAT_EQ(OBSynth::cutoffHz(-0.5f), 40.0f);
    EXPECT_NEAR(OBSynth::cutoffHz(0.5f), 40.0f * std::sqrt(500.0f), 1.0f);
}

TEST(OBSynthVoiceTest, FullUnisonDetunePutsPositionThreeEightyCentsFlat)
{
    Rig rig;
    rig.steady();
    rig.set(OBSynth::UnisonVoices, 1.0f);
    rig.set(OBSynth::UnisonDetuneAmount, 1.0f);
    ASSERT_TRUE(rig.bench.noteOn(69, 100));
    rig.bench.render(256);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 1);
    ASSERT_EQ(rig.stack(0).getSubVoiceCount(), 8);
    const float centre = rig.real(0, 0).getOsc1Increment();
    // The increment is in cycles per sample, so multiplying by the sample rate gives Hz. The other
    // positions are measured against this undetuned centre.
    EXPECT_NEAR(centre * 44100.0f, 440.0f, 0.5f);
    EXPECT_NEAR(cents(rig.real(0, 3).getOsc1Increment(), centre), -80.0, 1.0);
    EXPECT_NEAR(cents(rig.real(0, 1).getOsc1Increment(), centre), 68.0, 1.0);
}

TEST(OBSynthVoiceTest, AFullBendIsAnOctaveAtEveryFactor)
{
    for (std::int32_t factor : {0, 1, 2})
    {
        Rig rig;
        rig.steady();
        rig.setItem(OBSynth::Oversampling, factor);
        ASSERT_TRUE(rig.bench.noteOn(69, 100));
        rig.bench.render(4096);
        const float plain = rig.real(0, 0).getOsc1Increment();
        // The oscillator runs at the oversampled rate, so its increment shrinks with the factor.
        // For item 2 it is 440 / (44100 x 4), and the shift by the factor item undoes that.
        EXPECT_NEAR(plain * 44100.0f * static_cast<float>(1 << factor), 440.0f, 0.5f) << "factor item " << factor;
        // Full deflection with a range of 12 semitones each way: 12 x 100 = 1200 cents, whatever
        // the oversampling.
        ASSERT_TRUE(rig.bench.pitchBend(1.0f, 12, 12));
        rig.bench.render(4096);
        EXPECT_NEAR(cents(rig.real(0, 0).getOsc1Increment(), plain), 1200.0, 1.0) << "factor item " << factor;
        ASSERT_TRUE(rig.bench.controller(121, 0));
        rig.bench.render(4096);
        EXPECT_NEAR(cents(rig.real(0, 0).getOsc1Increment(), plain), 0.0, 1.0) << "reset controllers: unbent";
    }
}

// --- Note handling on the unison stacks

TEST(OBSynthNotesTest, ANoteBeyondThePoolGetsAnEmptyStackRetiredAtTheBlockEnd)
{
    Rig rig(44100.0f, "OpenOBSynth");
    auto& open = static_cast<OpenOBSynth&>(rig.synth);
    rig.set(OBSynth::UnisonVoices, 1.0f);
    // Eight stacks of eight voices use up the pool of 64. With the limit raised to 64, the ninth
    // note is not answered by taking an older one, so it meets an empty pool.
    open.setLimit(64);
    for (std::int32_t k = 0; k < 8; ++k)
        ASSERT_TRUE(rig.bench.noteOn(60 + k, 100));
    rig.bench.render(64);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 8);
    for (std::int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(rig.stack(k).getSubVoiceCount(), 8) << "every note takes eight voices";
    const std::int32_t startedBefore = rig.bench.listener().started.load();
    ASSERT_TRUE(rig.bench.noteOn(70, 100));
    rig.bench.render(64);
    EXPECT_EQ(rig.synth.getActiveVoiceCount(), 8) << "the empty stack ended at once and was retired";
    // The ninth stack did start and was paid for, then gave its share back. The budget is charged
    // per stack, whether it holds eight voices or none.
    EXPECT_EQ(rig.bench.listener().started.load(), startedBefore + 1);
    EXPECT_EQ(rig.bench.listener().inUse.load(), 8 * OBSynth::voiceWeight) << "its grant came back";
}

TEST(OBSynthNotesTest, MonoLegatoMovesTheStackAndReturnsToTheHeldKey)
{
    Rig rig;
    rig.setItem(OBSynth::UnisonVoices, 3);
    rig.setItem(OBSynth::Polyphony, 0);
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(44100);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 1);
    // This reference is kept across the later renders, which is valid only because legato goes on
    // using the same stack and voice. The envelope checks below depend on that.
    const OBSynthVoice& first = rig.real(0, 0);
    ASSERT_EQ(first.getEnvelope(0).getStage(), OBSynthEnvelope::Sustain);
    ASSERT_TRUE(rig.bench.noteOn(64, 100));
    rig.bench.render(256);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 1) << "the same stack";
    ASSERT_EQ(rig.stack(0).getSubVoiceCount(), 3);
    for (std::int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(rig.real(0, p).getNote(), 64);
    EXPECT_EQ(first.getEnvelope(0).getStage(), OBSynthEnvelope::Sustain) << "no restart";
    // Key 60 was not released, so letting go of 64 returns the stack to it. The envelope must stay
    // in Sustain, since a restart would be heard as a new attack.
    ASSERT_TRUE(rig.bench.noteOff(64));
    rig.bench.render(256);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 1);
    EXPECT_EQ(rig.real(0, 0).getNote(), 60) << "back to the first key";
    EXPECT_EQ(first.getEnvelope(0).getStage(), OBSynthEnvelope::Sustain);
}

TEST(OBSynthNotesTest, KeysReachTheVoicesOrOnlyTheArpeggiator)
{
    struct Case
    {
        bool arpeggiator;
        std::int32_t stacks;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}})
    {
        Rig rig;
        rig.set(OBSynth::ArpeggiatorStepSeqSyncToDaw, 0.0f);
        rig.set(OBSynth::ArpeggiatorSync, 0.0f);
        rig.set(OBSynth::ArpeggiatorSpeed, 0.1f); // a slow step: no arpeggiated note yet
        rig.set(OBSynth::ArpeggiatorOn, c.arpeggiator ? 1.0f : 0.0f);
        rig.bench.render(64);
        rig.bench.noteOn(60, 100);
        // A single frame lets the synth take in the key and is far too short for the slow
        // arpeggiator to reach its next step.
        rig.bench.render(1);
        EXPECT_EQ(rig.synth.getArp().getHeldCount(), 1) << "the arpeggiator learns the key either way";
        if (!c.arpeggiator)
        {
            EXPECT_EQ(rig.synth.getActiveVoiceCount(), c.stacks) << "a key plays at once";
        }
    }
}

TEST(OBSynthNotesTest, TheArpeggiatorAndTheSequencerPlayThroughTheirOwnQueue)
{
    struct Case
    {
        bool arpeggiator;
        const char* why;
    };
    for (const Case c : {Case{true, "arpeggiator"}, Case{false, "sequencer"}})
    {
        Rig rig;
        rig.set(OBSynth::ArpeggiatorStepSeqSyncToDaw, 0.0f);
        rig.set(OBSynth::ArpeggiatorSync, 0.0f);
        rig.set(OBSynth::ArpeggiatorSpeed, 0.7f);
        for (std::int32_t s = 0; s < 4; ++s)
            rig.setItem(OBSynth::StepNote + s, 60 + 2 * s);
        rig.setItem(OBSynth::StepSequencerNumPlaybackSteps, 4);
        if (c.arpeggiator)
        {
            rig.set(OBSynth::ArpeggiatorOn, 1.0f);
            rig.bench.noteOn(60, 100);
            rig.bench.noteOn(64, 100);
        }
        else
        {
            // Playback alone is not enough in these tests: the sequencer is switched on and then
            // set playing.
            rig.set(OBSynth::StepSequencerOn, 1.0f);
            rig.set(OBSynth::StepSequencerPlayback, 1.0f);
        }
        // The count is taken after the keys are pressed. Two keys at most were played by hand, so
        // more than eight starts in the following second must come from the generated notes.
        const std::int32_t before = rig.bench.listener().started.load();
        const auto run = rig.bench.render(44100);
        EXPECT_GT(rig.bench.listener().started.load() - before, 8) << c.why << ": a note every step";
        EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-4f) << c.why;
    }
}

TEST(OBSynthNotesTest, ThePedalLatchesTheArpeggiatorInsteadOfHoldingVoices)
{
    Rig rig;
    rig.set(OBSynth::ArpeggiatorOn, 1.0f);
    // Controller 64 is the sustain pedal. While the arpeggiator is on, the pedal also moves the
    // ArpeggiatorHold row, so the display follows it.
    ASSERT_TRUE(rig.bench.controller(64, 127));
    rig.bench.render(64);
    EXPECT_EQ(rig.synth.getParameter(OBSynth::ArpeggiatorHold), 1.0f);
    EXPECT_TRUE(rig.synth.getArp().hold);
    EXPECT_FALSE(rig.synth.getSustain()) << "voices are not held while the arpeggiator plays";
    // No second pedal message is sent. The synth has to remember that the pedal is still down and
    // hand it over to the voices as soon as the arpeggiator goes off.
    rig.set(OBSynth::ArpeggiatorOn, 0.0f);
    EXPECT_TRUE(rig.synth.getSustain()) << "without it the pedal holds the voices";
}

TEST(OBSynthNotesTest, AllSoundOffSilencesEveryStackAtOnce)
{
    Rig rig;
    rig.set(OBSynth::UnisonVoices, 1.0f);
    // With eight voices to a stack the limit is 32 / 8 = 4, so the three keys fit without one
    // taking another's stack.
    rig.setItem(OBSynth::Polyphony, 8);
    for (std::int32_t k = 0; k < 3; ++k)
        ASSERT_TRUE(rig.bench.noteOn(60 + k, 100));
    rig.bench.render(2048);
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 3);
    // Controller 120 is All Sound Off: unlike a note-off it skips the release, so 16 frames later
    // the stacks are gone and their budget is returned.
    ASSERT_TRUE(rig.bench.controller(120, 0));
    rig.bench.render(16);
    EXPECT_EQ(rig.synth.getActiveVoiceCount(), 0) << "retired at the block end";
    EXPECT_EQ(rig.bench.listener().inUse.load(), 0);
    const auto after = rig.bench.render(512);
    EXPECT_LT(TestSupport::Q7Signals::peak(after.left), 1e-3f);
}

TEST(OBSynthNotesTest, ARawNoteOffEndsTheNote)
{
    Rig rig;
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(4096);
    // Status 0x80 is a MIDI note-off on the first channel, sent here as raw bytes for key 60 with
    // release velocity 64.
    ASSERT_TRUE(rig.bench.send(TestSupport::Q7InstrumentBench::record(0x80, 60, 64)));
    rig.bench.render(256);
    // Releasing the key closes the gate but keeps the stack active through its release. It is
    // retired some time within the next second.
    ASSERT_EQ(rig.synth.getActiveVoiceCount(), 1);
    EXPECT_FALSE(rig.stack(0).gate) << "the key is up";
    rig.bench.render(44100);
    EXPECT_EQ(rig.synth.getActiveVoiceCount(), 0);
}

TEST(OBSynthNotesTest, ANoteIntoSilenceRestartsTheGlobalLfo)
{
    Rig rig;
    rig.set(OBSynth::GlobalLfoSpeed, 0.5f);
    rig.bench.render(1000);
    EXPECT_NE(rig.synth.getGlobalLfo().phase, -1.0f);
    rig.bench.noteOn(60, 100);
    rig.bench.render(1);
    // A cycle starts at phase -1. After the restart and one rendered frame the phase is one
    // increment further on. Without a restart it would carry on from where the first 1000 frames
    // left it.
    EXPECT_NEAR(rig.synth.getGlobalLfo().phase, -1.0f + rig.synth.getGlobalLfo().increment, 1e-5f)
        << "the cycle began at the block's start";
}

TEST(OBSynthNotesTest, RetriggerModeKeepsOneStackForARepeatedKey)
{
    Rig rig(44100.0f, "OpenOBSynth");
    rig.setItem(OBSynth::UnisonVoices, 2);
    // Unison 2 leaves room for 32 / 2 = 16 stacks, so a single stack at the end comes from the
    // repeated-note mode and not from the limit.
    rig.setItem(OBSynth::Polyphony, 8);
    static_cast<OpenOBSynth&>(rig.synth).setRetrigger();
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(512);
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(512);
    EXPECT_EQ(rig.synth.getActiveVoiceCount(), 1);
    EXPECT_EQ(rig.stack(0).getSubVoiceCount(), 2);
}

TEST(OBSynthNotesTest, WithEveryVoiceHeldTheQuietestGoesTiesToTheOldest)
{
    struct Case
    {
        bool latestInAttack; ///< the last note still rising below the others' sustain
        const char* why;
    };
    const Case cases[] = {{false, "all sustained: the lowest sustain, the older of the two slots that share it"},
                          {true, "the one still in its attack, though newest"}};
    for (const Case& c : cases)
    {
        Rig rig(44100.0f, "OpenOBSynth");
        auto& open = static_cast<OpenOBSynth&>(rig.synth);
        open.setLimit(64);
        rig.set(OBSynth::Env1Attack, 0.3f);
        rig.set(OBSynth::Env1Decay, 0.0f);
        // With unison off each note takes one voice. Keys 30 to 92 fill 63 of them and key 93
        // takes the last, so key 20 below has to push one out.
        for (std::int32_t k = 0; k < 63; ++k)
            ASSERT_TRUE(rig.bench.noteOn(30 + k, 100));
        rig.bench.render(8192); // past the 0.1 s attack and the short decay
        ASSERT_TRUE(rig.bench.noteOn(30 + 63, 100));
        // After 16 frames the newest note is still near the bottom of its attack and is the
        // quietest. After 8192 it has settled at its sustain like the others.
        rig.bench.render(c.latestInAttack ? 16 : 8192);
        ASSERT_EQ(rig.synth.getActiveVoiceCount(), 64);
        // Note k plays on voice k; voices k and k + 32 share their calibration, so the
        // lowest sustain is held twice and the older note of the pair is the one to go.
        std::int32_t lowest = 0;
        // Row 15 of the calibration shifts the sustain level. Looking at voices 0 to 31 is enough,
        // as the upper half repeats them, and the strict comparison keeps the older note of a
        // pair.
        for (std::int32_t k = 1; k < 32; ++k)
            if (rig.synth.getVoice(k).deviation(15) < rig.synth.getVoice(lowest).deviation(15))
                lowest = k;
        ASSERT_LT(rig.synth.getVoice(lowest).deviation(15), 0.0f);
        const std::int32_t expected = c.latestInAttack ? 30 + 63 : 30 + lowest;
        ASSERT_TRUE(rig.bench.noteOn(20, 100));
        // One frame makes the synth choose its victim, while the victim is still in the active
        // list. Longer rendering could retire it before the loop below finds it by its released
        // flag.
        rig.bench.render(1);
        std::int32_t killed = 0;
        std::int32_t victim = -1;
        for (std::int32_t i = 0; i < rig.synth.getActiveVoiceCount(); ++i)
            if (rig.stack(i).released)
            {
                ++killed;
                victim = rig.stack(i).event.data1;
            }
        EXPECT_EQ(killed, 1) << c.why;
        EXPECT_EQ(victim, expected) << c.why;
    }
}

TEST(OBSynthNotesTest, PlayingWithFullUnisonArpeggiatorOrSequencerAllocatesNothing)
{
    struct Case
    {
        std::int32_t parameter;
        const char* why;
    };
    const Case cases[] = {
        {-1, "keys"}, {OBSynth::ArpeggiatorOn, "arpeggiator"}, {OBSynth::StepSequencerPlayback, "sequencer"}};
    for (const Case& c : cases)
    {
        Rig rig;
        rig.set(OBSynth::UnisonVoices, 1.0f);
        rig.setItem(OBSynth::Polyphony, 8);
        rig.set(OBSynth::ArpeggiatorStepSeqSyncToDaw, 0.0f);
        rig.set(OBSynth::ArpeggiatorSync, 0.0f);
        rig.set(OBSynth::ArpeggiatorSpeed, 0.7f);
        for (std::int32_t s = 0; s < 4; ++s)
            rig.set(OBSynth::StepNote + s, rig.normalised(OBSynth::StepNote + s, 60 + 2 * s));
        rig.setItem(OBSynth::StepSequencerNumPlaybackSteps, 4);
        // The keys case has -1 and sets no parameter, so the three keys go straight to the voices.
        if (c.parameter >= 0)
        {
            rig.set(c.parameter, 1.0f);
            if (c.parameter == OBSynth::StepSequencerPlayback)
                rig.set(OBSynth::StepSequencerOn, 1.0f);
        }
        rig.bench.render(512);
        for (std::int32_t k = 0; k < 3; ++k)
            rig.bench.noteOn(60 + 4 * k, 100);
        const auto run = rig.bench.render(22050);
        EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-4f) << c.why;
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << c.why;
        for (std::int32_t k = 0; k < 3; ++k)
            rig.bench.noteOff(60 + 4 * k);
        // The release is rendered before the count is read, so ending and retiring stacks must be
        // free of allocations too.
        rig.bench.render(4096);
        EXPECT_EQ(rig.bench.allocations(), 0u) << c.why;
    }
}

// --- Automation on the rendering thread

namespace {

/** FNV-1a over the bits of every sample: one number that any changed sample changes. */
std::uint64_t fingerprint(const std::vector<float>& left, const std::vector<float>& right)
{
    // The standard FNV-1a start value and, below, its 64-bit prime. The left channel is hashed in
    // full before the right, so exchanging the two also changes the result.
    std::uint64_t h = 14695981039346656037ull;
    for (const std::vector<float>* channel : {&left, &right})
        for (float x : *channel)
        {
            // Hashing the bits makes the comparison exact: a change in the last place of a sample,
            // or -0.0 in place of 0.0, gives another number.
            const auto bits = std::bit_cast<std::uint32_t>(x);
            for (int b = 0; b < 4; ++b)
            {
                // Bytes are taken by shifting, lowest first, so the result does not depend on the
                // machine's byte order. The XOR has to come before the multiplication; the other
                // order is a different hash.
                h ^= (bits >> (8 * b)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

} // namespace

TEST(OBSynthAutomationTest, ChangesBeforeBetweenAndInsideBlocksRenderTheSamplesTheyAlwaysHave)
{
    // The fingerprint was taken from the script before the hooks that reach voices, LFOs,
    // envelopes and clocks left requests for the block start: on the rendering thread a
    // change still takes effect where it did.
    Rig rig;
    rig.steady();
    // The voices' pitch jitter and noise come from the rendering thread's generator.
    seedThreadRandom(0x5EED);
    std::vector<float> left;
    std::vector<float> right;
    for (std::int32_t block = 0; block < OBSynthScript::blocks; ++block)
    {
        // Changes go in before the block renders and idle() runs after it, in each round. Moving
        // either one shifts when buttons are let go and changes take hold, and with that the
        // samples.
        OBSynthScript::playBlock(
            block, [&](std::int32_t row, float value) { rig.set(row, value); },
            [&](const Q7MidiRecord& record) { rig.bench.send(record); });
        const auto run = rig.bench.render(OBSynthScript::blockFrames);
        left.insert(left.end(), run.left.begin(), run.left.end());
        right.insert(right.end(), run.right.begin(), run.right.end());
        rig.synth.idle();
    }
    // The fingerprint of silence would be just as stable, so this makes sure there is something to
    // compare.
    EXPECT_GT(TestSupport::Q7Signals::rms(left), 1e-3f) << "the script sounds";
    // The number covers 120 x 256 = 30720 samples a channel. It depends on the random seed, the
    // script and the order of calls above, so a change to any of these can alter it without a
    // fault in the synth.
    EXPECT_EQ(fingerprint(left, right), 12599737338922762628ull);
}
