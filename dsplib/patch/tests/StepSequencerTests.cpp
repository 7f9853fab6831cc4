// The MIDI part base and the step sequencer's playback in a patch, with a recording
// instrument behind it that also stands in for the control target.
#include "dsplib/patch/midi/StepSequencerV2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SequencerTestParts.h"
#include "dsplib/patch/testing/Q7PatchBench.h"

using namespace Fenn::Q7M;
using SequencerTest::Heard;
using SequencerTest::item;
using SequencerTest::RecordingInstrument;
using TestSupport::Q7PatchBench;

namespace {

using Seq = StepSequencerV2;

/** A patch of a sequencer (part 0) and a recording instrument behind it (part 1). */
class StepSequencerTest : public ::testing::Test, public SequencerTest::SequencerPatch
{
};

} // namespace

// Takes a bare part through its life before and after it has a list entry. The entry is what
// midiEvent depends on: without it the answer is false, with it the same record is accepted.
TEST(Q7MidiPartTest, BeforeThePatchHandsOverItsEntryItRendersAndForwardsNothing)
{
    Q7PatchBench bench;
    Q7MidiPart part(&bench.patch(), &bench.stream());
    Q7MidiRecord record;
    record.type = Q7MidiRecord::NoteOn;
    EXPECT_FALSE(part.midiEvent(&record));
    std::uint64_t flags = 0;
    // Nothing is expected of the buffers here; the call just has to return although the part has
    // no entry yet. Input and output are the same buffers.
    part.process(bench.workBuffers(), bench.workBuffers(), 64, &flags, 0);
    EXPECT_EQ(part.getListEntry(), nullptr);
    EXPECT_FALSE(part.setData(kxFourCC("Q7px"), nullptr, 0)) << "other keys are refused";

    // A default entry that was not inserted into the patch is enough. It lives on the stack of
    // this test, and no call uses the part after the last line.
    Q7PartListEntry alone;
    EXPECT_TRUE(part.setData(Q7MidiPart::keyListEntry, &alone, sizeof alone));
    EXPECT_TRUE(part.midiEvent(&record));
}

// A sixteenth at 120 beats a minute lasts an eighth of a second, which is 5512.5 samples at 44100
// a second. Steps therefore can't all start a whole number of samples apart, and the later checks
// allow for it.
TEST_F(StepSequencerTest, ASixteenthGridAt120StartsAStepEvery5512SamplesAndAHalfGateEndsAfter2785)
{
    key(60);
    const std::int64_t start = bench.stream().blockSize * 2; // the key came before block 2
    // 100 blocks of 512 are 51200 samples. The eighth step starts 7 * 5512.5 = 38587 samples after
    // the first and its gate ends near 41372, so all eight notes are complete.
    run(100);
    const auto ons = instrument().noteOns();
    const auto offs = instrument().noteOffs();
    // Both lists are indexed up to 7 below, so a shorter list must end the test here.
    ASSERT_GE(ons.size(), 8u);
    ASSERT_GE(offs.size(), 8u);
    EXPECT_EQ(ons[0].sample, start) << "the first step plays at once";
    EXPECT_EQ(offs[0].sample - ons[0].sample, 2785);
    for (std::size_t k = 1; k < 8; ++k)
    {
        // Measured from the first note and not from the previous one: rounding each step by itself
        // would add up to half a sample per step and soon leave the tolerance of 2.
        EXPECT_NEAR(static_cast<double>(ons[k].sample - ons[0].sample), 5512.5 * static_cast<double>(k), 2.0) << k;
        EXPECT_NEAR(static_cast<double>(offs[k].sample - ons[k].sample), 2785.0, 2.0) << k;
        EXPECT_EQ(ons[k].key, 60);
        EXPECT_EQ(ons[k].velocity, 100) << "velocity mode Const";
    }
}

TEST_F(StepSequencerTest, ScaleCorrectionMovesNotesOntoTheScale)
{
    struct Case
    {
        std::uint8_t key;
        std::int32_t played;
        const char* reason;
    };
    const Case cases[] = {
        {61, 62, "C# is not in C major: up to D"},
        {63, 64, "D# moves up to E"},
        {60, 60, "C stays"},
        {65, 65, "F stays"},
    };
    set(Seq::SeqScaleCorr, 1.0f);
    set(Seq::SeqScale, item(0, 12));
    set(Seq::SeqRoot, item(3, 12)); // "C"
    // The cases share one patch, so each has to leave the sequence stopped; only then does the
    // next key start again at step 1 and show up as the first note.
    for (const Case& c : cases)
    {
        // Drops the notes of the case before, so that index 0 below is this case's first note.
        instrument().heard.clear();
        key(c.key);
        run(2);
        key(c.key, false);
        run(30);
        ASSERT_FALSE(instrument().noteOns().empty()) << c.reason;
        EXPECT_EQ(instrument().noteOns()[0].key, c.played) << c.reason;
        EXPECT_EQ(seq().getRunState(), Seq::Stopped) << "released: the sequence stops";
    }
}

TEST_F(StepSequencerTest, PolyPlayMovesEveryHeldKeyByTheStepsNote)
{
    set(Seq::SeqPoly, item(Seq::PolyPlay, 3));
    // The first-note scale again: offset 12 is 36/48 = 0.75. Added to the held keys 60 and 64 it
    // gives 72 and 76.
    setStep(Seq::StepNoteA, 0, (12.0f + 24.0f) / 48.0f);
    run(1); // a new poly mode resets the sequence at the next block
    key(60);
    key(64);
    run(2);
    EXPECT_EQ(keysOf(instrument().noteOns(), 2), (std::vector<std::int32_t>{72, 76}));
}

TEST_F(StepSequencerTest, APolySeqStepPlaysItsChordAndATiedEqualChordSendsNothing)
{
    set(Seq::SeqPoly, item(Seq::PolySeq, 3));
    run(1);
    // Steps 1 and 2 get the same chord. The first note keeps its default offset of 0, the others
    // are 29/49 for 4 and 32/49 for 7, with the third voice left empty between them. Key 60 thus
    // sounds as 60, 64 and 67.
    for (const std::int32_t s : {0, 1})
    {
        setStep(Seq::StepNoteB, s, (4.0f + 25.0f) / 49.0f);
        setStep(Seq::StepNoteC, s, 0.0f); // "--"
        setStep(Seq::StepNoteD, s, (7.0f + 25.0f) / 49.0f);
    }
    setStep(Seq::StepJoin, 0, 1.0f);
    key(60);
    // Step 3 starts 11025 samples after the first, inside these 12800, so a fourth note-on is
    // there to be measured.
    run(25); // steps 1 and 2, and the start of step 3
    const auto ons = instrument().noteOns();
    ASSERT_GE(ons.size(), 4u);
    EXPECT_EQ(keysOf(ons, 3), (std::vector<std::int32_t>{60, 64, 67}));
    EXPECT_NEAR(static_cast<double>(ons[3].sample - ons[0].sample), 2 * 5512.5, 2.0)
        << "step 2 is tied: step 3 plays next";
    // 5600 lies just past the start of step 2 at 5512. A chord released at the step change would
    // end before it; the tied chord ends with the gate of step 2, near 8297.
    for (const Heard& off : instrument().noteOffs())
        EXPECT_GT(off.sample, ons[0].sample + 5600) << "no note ends inside the tie";
}

TEST_F(StepSequencerTest, MonoTiesHoldANoteAndSlideIntoADifferentOne)
{
    // The join flag ties a step to the one after it: here step 1 to step 2, which has the same
    // note, and step 3 to step 4, which is moved to F by 29/48.
    setStep(Seq::StepJoin, 0, 1.0f);
    setStep(Seq::StepJoin, 2, 1.0f);
    setStep(Seq::StepNoteA, 3, (5.0f + 24.0f) / 48.0f);
    key(60);
    run(45); // four steps
    const auto& heard = instrument().heard;
    using Event = std::pair<std::uint8_t, std::int32_t>;
    // Keeps type and key of the note-ons (0x10) and note-offs (0x80) in the order heard. Order is
    // what tells a slide: the new note has to start before the old one stops.
    std::vector<Event> events;
    for (const Heard& h : heard)
        if (h.type == 0x10 || h.type == 0x80)
            events.push_back({h.type, h.key});
    ASSERT_GE(events.size(), 6u);
    // Step 1 tied to the equal step 2: one note. Step 3 tied into step 4's F: F starts,
    // then C stops.
    const std::vector<Event> expected = {{0x10, 60}, {0x80, 60}, {0x10, 60}, {0x10, 65}, {0x80, 60}, {0x80, 65}};
    // 45 blocks are 23040 samples, and step 5 begins at 22050. Its events follow the six of
    // interest and are left out of the comparison.
    const std::vector<Event> first(events.begin(), events.begin() + 6);
    EXPECT_EQ(first, expected);
}

TEST_F(StepSequencerTest, WithoutLoopThePatternPlaysOnceAndSwitchesEveryNoteOff)
{
    set(Seq::SeqNumSteps, 3.0f / 15.0f); // 4 steps
    set(Seq::SeqLoop, 0.0f);
    key(60);
    // The four steps end after 22050 samples and these blocks last 30720. The key is still held,
    // so it is the pattern's end that stops the sequence, not a release.
    run(60);
    EXPECT_EQ(instrument().noteOns().size(), 4u);
    EXPECT_EQ(seq().getRunState(), Seq::Stopped);
    // Looks for controller 123, the MIDI message for all notes off, anywhere in what was heard, as
    // its place among the note-offs isn't fixed by this test.
    bool allOff = false;
    for (const Heard& h : instrument().heard)
        allOff = allOff || (h.type == 0xB0 && h.key == 123);
    EXPECT_TRUE(allOff);
}

TEST_F(StepSequencerTest, TheControlTargetHearsGateNoteVelocityAndTheStepControls)
{
    EXPECT_EQ(seq().getControlTarget(), &instrument()) << "found by idle: part 1 answers the query";
    setStep(Seq::StepCtrl1, 0, 0.25f);
    setStep(Seq::StepCtrl2, 1, 0.75f);
    set(Seq::SeqVeloMode, item(1, 4)); // the step's velocity
    // Forgets what was sent before the key, so that the last values read below belong to the steps
    // played here.
    instrument().messages.clear();
    key(60);
    // 3072 samples reach past the gate end at 2785 but not to step 2 at 5512. The second control
    // therefore still reads step 1's default of 0.5 and not the 0.75 set for step 2.
    run(6); // step 1 and its gate end
    EXPECT_EQ(instrument().valuesOf("SqC1").back(), 0.25f);
    EXPECT_EQ(instrument().valuesOf("SqC2").back(), 0.5f);
    const auto gates = instrument().valuesOf("SqGt");
    ASSERT_GE(gates.size(), 2u);
    // The last two gate values are read as a pair, open and then closed, so an earlier gate
    // message would not disturb the check.
    EXPECT_EQ(gates[gates.size() - 2], 1.0f);
    EXPECT_EQ(gates.back(), 0.0f) << "the gate end closes it";
    EXPECT_EQ(instrument().valuesOf("SqNt").back(), 0.5f) << "offset 0 is the middle of -24..24";
    EXPECT_NEAR(instrument().valuesOf("SqVl").back(), 63.0f / 127.0f, 1e-6f);
    // Now 8192 samples in, which is within step 2, so its own control value has gone out.
    run(10);
    EXPECT_EQ(instrument().valuesOf("SqC2").back(), 0.75f);
    EXPECT_EQ(instrument().noteOns()[0].velocity, 63);
}

TEST_F(StepSequencerTest, WithNotesOffTheKeysPassThroughAndOnlyControlValuesGoOut)
{
    set(Seq::SeqNotesOn, 0.0f);
    // The switch gets a block of its own before the lists are cleared; messages from that block
    // are then not counted.
    run(1);
    instrument().heard.clear();
    instrument().messages.clear();
    key(62);
    // 15360 samples hold the starts of three steps, at 0, 5512 and 11025, hence at least three
    // control values while the steps add no note.
    run(30);
    ASSERT_EQ(instrument().noteOns().size(), 1u) << "the key itself, nothing the steps play";
    EXPECT_EQ(instrument().noteOns()[0].key, 62);
    EXPECT_GE(instrument().valuesOf("SqC1").size(), 3u);
}

TEST_F(StepSequencerTest, TheRestartKeyStartsThePatternAgainFromTheFirstStep)
{
    setStep(Seq::StepNoteA, 0, (7.0f + 24.0f) / 48.0f); // step 1 plays G: easy to find
    key(60);
    // 14336 samples lie between the starts of step 3 at 11025 and step 4 at 16537, so going on
    // without a restart would play 60 next and not 67.
    run(28); // into step 3
    instrument().heard.clear();
    key(24); // C0, the default restart key
    run(12);
    const auto ons = instrument().noteOns();
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].key, 67) << "the next step played is the first";
}

TEST_F(StepSequencerTest, ThePlayingStepIsAnsweredWhileRunningAndMinusOneWhileStopped)
{
    std::size_t size = 0;
    // Reads the answer at once through the pointer that getData returns, and has size set by the
    // same call. The step is counted from 0, so the third step reads 2.
    const auto playing = [&] { return *static_cast<const std::int32_t*>(seq().getData(Seq::KeyPlayingStep, &size)); };
    EXPECT_EQ(playing(), -1);
    EXPECT_EQ(size, 4u);
    key(60);
    run(25); // 12800 samples: the third step has started
    EXPECT_EQ(playing(), 2);
    key(60, false);
    run(20);
    EXPECT_EQ(playing(), -1);
}

TEST_F(StepSequencerTest, PlayRunsThePatternWithoutKeysFromTheLastKeyPlayed)
{
    set(Seq::SeqPlay, 1.0f);
    // 6144 samples contain the start of step 2 at 5512, which is why two notes can be asked for.
    run(12);
    ASSERT_GE(instrument().noteOns().size(), 2u);
    EXPECT_EQ(instrument().noteOns()[0].key, 48) << "the last key defaults to C2";
    set(Seq::SeqPlay, 0.0f);
    run(2);
    EXPECT_EQ(seq().getRunState(), Seq::Stopped);
}

TEST_F(StepSequencerTest, TheNotesItSendsCarryAFullZoneGainSoInstrumentsPlayThem)
{
    // Instruments scale a note by the zone gain of its record; a generated note lies
    // inside every zone.
    key(60);
    run(2);
    const auto ons = instrument().noteOns();
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons.front().zoneGain, 1.0f);
}

TEST_F(StepSequencerTest, ARemovedTargetPartIsDroppedWhenThePatchAdoptsItsNewList)
{
    ASSERT_EQ(seq().getControlTarget(), &instrument());
    // The sequencer still holds a pointer to this part after the call. The block that follows lets
    // the patch adopt its new list, and that is when the pointer is dropped.
    ASSERT_TRUE(bench.patch().removePart(1));
    run(1);
    EXPECT_EQ(seq().getControlTarget(), nullptr) << "never sent to a part that is gone";
    key(60);
    run(4);
    // Playing has gone on without a target. Idle repeats the query for one, and as no part 1 is
    // left to answer, the pointer stays null.
    bench.idle();
    EXPECT_EQ(seq().getControlTarget(), nullptr) << "no part 1 answers now";
    ASSERT_TRUE(bench.insertPart(1, SequencerTest::instrumentType));
    // The order matters: a block to adopt the list with the new part, then idle to ask it.
    run(1);
    bench.idle();
    EXPECT_EQ(seq().getControlTarget(), &instrument()) << "a new target part is found";
}

TEST_F(StepSequencerTest, EveryScaleOfTheMenuCorrectsOverItsRoot)
{
    struct Case
    {
        int scale; ///< menu item
        int root;  ///< menu item, 0 is A
        std::uint8_t key;
        std::int32_t played;
        const char* reason;
    };
    // C# lies midway between C and D in C major and in C pentatonic, yet major moves it up and
    // pentatonic down: the direction belongs to the scale. In the triads the nearer note wins, as
    // F is one semitone from E and two from G.
    const Case cases[] = {
        {1, 0, 61, 60, "A minor: C# down to C"},
        {9, 3, 61, 60, "C pentatonic: C# down to C"},
        {10, 3, 65, 64, "C major triad: F down to E"},
        {11, 0, 61, 60, "A minor triad: C# down to C"},
    };
    set(Seq::SeqScaleCorr, 1.0f);
    for (const Case& c : cases)
    {
        set(Seq::SeqScale, item(c.scale, 12));
        set(Seq::SeqRoot, item(c.root, 12));
        instrument().heard.clear();
        key(c.key);
        run(2);
        key(c.key, false);
        run(30);
        ASSERT_FALSE(instrument().noteOns().empty()) << c.reason;
        EXPECT_EQ(instrument().noteOns()[0].key, c.played) << c.reason;
    }
}

TEST_F(StepSequencerTest, APositionJumpWhilePlayStopsTheSequenceAndItsNotes)
{
    set(Seq::SeqPlay, 1.0f);
    run(4);
    ASSERT_TRUE(seq().isRunning());
    seq().tempoChanged(kxPositionJumped, 0.2);
    EXPECT_TRUE(seq().isRunning()) << "a small move is no jump";
    // Cleared between the two messages, so the all-notes-off found below can only come from the
    // larger move.
    instrument().heard.clear();
    seq().tempoChanged(kxPositionJumped, 8.0);
    // Checked without running a block: the call itself stops the sequence and sends the message.
    EXPECT_FALSE(seq().isRunning());
    ASSERT_FALSE(instrument().heard.empty());
    EXPECT_EQ(instrument().heard.back().type, 0xB0);
    EXPECT_EQ(instrument().heard.back().key, 123);
}

TEST(LibraryPatchDSPsTest, ThePatchDSPsAreMadeByNameWithTheirKinds)
{
    struct Case
    {
        const char* name;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"StepSequencerV2", Q7Registry::MidiProcessor},
        {"AudioInput", Q7Registry::Effect},
        {"AudioRecorder", Q7Registry::Effect},
        {"Metronome", Q7Registry::Effect},
    };
    // The names have to be registered before insertPart can make a part from them.
    SequencerTest::registerTypes();
    for (const Case& c : cases)
    {
        Q7PatchBench bench;
        ASSERT_TRUE(bench.insertPart(0, c.name)) << c.name;
        EXPECT_NE(bench.partDSP(0), nullptr) << c.name;
        EXPECT_EQ(bench.patch().getPartEntry(0)->kind, c.kind) << c.name;
        // No result is compared; two blocks show that a part made by name can also be processed in
        // a patch of its own.
        bench.run(2);
    }
}
