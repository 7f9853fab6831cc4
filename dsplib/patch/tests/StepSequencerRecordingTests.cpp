// Everything that changes a step sequencer's pattern: keys and the mod wheel recorded
// into the steps, the erase key, chords, the reset of step lanes and pattern presets.
#include "dsplib/patch/midi/StepSequencerV2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SequencerTestParts.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using Fenn::Q7M::Testing::MemoryFileSystem;
using SequencerTest::item;
using SequencerTest::SequencerPatch;

namespace {

using Seq = StepSequencerV2;

// Maps a semitone offset of -24 to 24 onto the parameter range 0 to 1 in 48 equal parts: 0 gives
// 0.5 and 12 gives 36/48 = 0.75. Offset 0 is also what an untouched step holds.
constexpr float firstNote(int offset)
{
    return static_cast<float>(offset + 24) / 48.0f;
}

// The second to fourth notes have one value more than the first: 0 stands for no note, so the
// offsets start at 1/49 for -24 and end at 49/49 for 24. Offset 4 gives 29/49; firstNote's scale
// would give a different value for the same offset.
constexpr float otherNote(int offset)
{
    return static_cast<float>(offset + 25) / 49.0f;
}

class StepRecordingTest : public ::testing::Test, public SequencerPatch
{
protected:
    /** Record on; the sequence starts at the next block. */
    void startRecording()
    {
        set(Seq::SeqRec, 1.0f);
        // The block has to run before a test sends keys, since the sequence starts in it and not
        // when the parameter is set.
        run(1);
    }
};

/** Presets under "/presets/Step Sequencer/Mine". */
class StepPresetTest : public ::testing::Test
{
protected:
    // Both folder texts are in place before a test body saves or loads, and together they must
    // spell the path that presetFile builds.
    StepPresetTest()
    {
        setText(Seq::KeyRootFolder, "/presets");
        setText(Seq::KeySubFolder, "Mine");
    }

    // The size passed counts the terminating zero, so a text of 4 characters is sent as 5 bytes.
    // The answer is whatever setData returns.
    bool setText(std::uint32_t key, const std::string& text)
    {
        return patch.seq().setData(key, text.c_str(), text.size() + 1);
    }

    static std::string presetFile(const std::string& name) { return "/presets/Step Sequencer/Mine/" + name + ".stsq"; }

    // Declared before the patch, so it is constructed first and destroyed last: the files outlive
    // the sequencer that reads and writes them.
    MemoryFileSystem files;
    SequencerPatch patch;
};

} // namespace

TEST(StepRecordingKeysTest, AKeyIsWrittenAsItsOffsetFromTheLastKeyPlayed)
{
    struct Case
    {
        std::uint8_t key;
        bool written;
        float value;
        const char* reason;
    };
    // The last key starts as C2, which is 48, so key 60 is offset 12 and is stored as 0.75. Key 25
    // is offset -23, stored as 1/48. Key 20 would be -28, below the lowest offset of -24, and the
    // step keeps its 0.5.
    const Case cases[] = {
        {60, true, firstNote(12), "an octave over C2 (the last key after a stream change)"},
        {72, true, firstNote(24), "two octaves over, the top of the range"},
        {25, true, firstNote(-23), "below"},
        {20, false, 0.5f, "28 below is out of reach: it sounds but is not written"},
    };
    for (const Case& c : cases)
    {
        // A new patch for each case: a played key becomes the reference for the next one, so a
        // shared patch would shift the later offsets.
        SequencerPatch p;
        p.set(Seq::SeqRec, 1.0f);
        p.run(1);
        p.key(c.key);
        EXPECT_EQ(p.stepValue(Seq::StepNoteA, 0), c.value) << c.reason;
        EXPECT_EQ(p.seq().getParameter(Seq::SeqPreset), 0.0f) << c.reason;
        // Stops the test here if nothing sounded, because back() on an empty list is undefined.
        ASSERT_FALSE(p.instrument().noteOns().empty()) << c.reason;
        EXPECT_EQ(p.instrument().noteOns().back().key, c.key) << c.reason << ": the played key sounds";
    }
}

TEST(StepRecordingKeysTest, AKeyLandsOnTheStepNearestItsPosition)
{
    struct Case
    {
        double beats;
        std::int32_t step;
        const char* reason;
    };
    // At a sixteenth grid a beat holds four steps, so beats times 4 is the position in steps: 0.9
    // gives 3.6 and rounds to 4, while 3.9 gives 15.6, rounds to 16 and wraps to step 0.
    const Case cases[] = {
        {0.9, 4, "3.6 steps in: the next step is nearer"},
        {0.875, 3, "3.5 steps in: a tie goes to the step that began"},
        {0.1, 0, "0.4 steps in"},
        {3.9, 0, "15.6 steps in: the nearest step is the first of the next pass"},
    };
    for (const Case& c : cases)
    {
        SequencerPatch p;
        p.set(Seq::SeqSyncMode, item(2, 6)); // 1/16: the host's position counts
        p.set(Seq::SeqRec, 1.0f);
        p.run(1);
        // Set after the block and directly before the key, so that no block run by the test comes
        // between the position and the key that is measured against it.
        p.bench.stream().songPosition = c.beats;
        p.key(60);
        // Looks at all sixteen steps, so a key written to the right step and to a second one as
        // well would also fail.
        for (std::int32_t s = 0; s < Seq::maxSteps; ++s)
            EXPECT_EQ(p.stepValue(Seq::StepNoteA, s), s == c.step ? firstNote(12) : 0.5f) << c.reason << ", step " << s;
    }
}

TEST_F(StepRecordingTest, InPolySeqHeldKeysBuildASortedChordOfAtMostFour)
{
    // Makes 60 the last key played. The chord below is then stored as 4, 0, 7 and 12; measured
    // from the default C2 the offsets would be 12 higher, and 67 and 72 would come close to or
    // reach the limit.
    key(60); // outside recording: the keys are now relative to C3
    key(60, false);
    set(Seq::SeqPoly, item(Seq::PolySeq, 3));
    // Lets the new poly mode take effect in a block of its own before recording starts.
    run(1);
    startRecording();
    // No key is released in between, so all five are held together. They arrive unsorted, 64
    // before 60, which shows that the step does the sorting.
    for (const std::uint8_t k : {64, 60, 67, 72, 74})
        key(k);
    const auto& step = seq().getSequencerStep(0);
    EXPECT_EQ(std::vector<std::int32_t>(step.notes, step.notes + 4), (std::vector<std::int32_t>{0, 4, 7, 12}))
        << "the fifth key is not recorded";
    // The sorted chord fills the lanes from the lowest note up, and the two lanes are on different
    // scales: offset 0 reads 24/48 in the first, offset 4 reads 29/49 in the second.
    EXPECT_EQ(stepValue(Seq::StepNoteA, 0), firstNote(0));
    EXPECT_EQ(stepValue(Seq::StepNoteB, 0), otherNote(4));
}

TEST_F(StepRecordingTest, TheEraseKeyClearsEachStepItIsHeldOver)
{
    set(Seq::SeqPoly, item(Seq::PolySeq, 3));
    set(Seq::SeqEraseKey, item(3, 12)); // C0
    // Fills the first four steps with values other than the cleared ones, so that an erase can be
    // told from a step nobody touched.
    for (std::int32_t s = 0; s < 4; ++s)
    {
        setStep(Seq::StepNoteA, s, firstNote(3));
        setStep(Seq::StepNoteB, s, otherNote(4));
        setStep(Seq::StepNoteC, s, otherNote(7));
        setStep(Seq::StepNoteD, s, otherNote(12));
        setStep(Seq::StepVelocity, s, 1.0f);
        setStep(Seq::StepJoin, s, 1.0f);
    }
    run(1);
    startRecording();
    // Key 24 is the C0 chosen as erase key above. It is held through the following blocks, and
    // step 1 has already begun when it goes down.
    key(24);
    // A block is 512 samples, so 40 blocks are 20480 samples. Steps 2 to 4 begin at about 5512,
    // 11025 and 16537 and fall inside; step 5 at 22050 does not.
    run(40); // steps 2 to 4 pass
    for (std::int32_t s = 1; s < 4; ++s)
    {
        const auto& step = seq().getSequencerStep(s);
        EXPECT_EQ(step.on, 0) << s;
        EXPECT_EQ(std::vector<std::int32_t>(step.notes, step.notes + 4), (std::vector<std::int32_t>{0, 0, 0, 12})) << s;
        EXPECT_EQ(step.velocity, 63) << s;
        EXPECT_EQ(step.join, 0) << s;
    }
    EXPECT_EQ(seq().getSequencerStep(0).on, 1) << "the step that played before the key stays";
}

TEST_F(StepRecordingTest, TheFirstWheelMovementWritesAWholePassAndLaterOnesOneStep)
{
    set(Seq::SeqMW, item(1, 4)); // Ctrl 1
    startRecording();
    controller(1, 127);
    EXPECT_TRUE(instrument().heard.empty() || instrument().heard.back().type != Q7MidiRecord::Controller)
        << "the wheel is taken, not passed on";
    // 180 blocks of 512 are 92160 samples, a little more than the 88200 of a full pass, so the
    // wheel value has met all sixteen steps.
    run(180); // sixteen steps
    for (std::int32_t s = 0; s < Seq::maxSteps; ++s)
        EXPECT_EQ(stepValue(Seq::StepCtrl1, s), 1.0f) << s;
    controller(1, 0);
    // These 15360 samples span more than two steps, so a movement that kept on writing would leave
    // more than one zero behind.
    run(30);
    // Counts the zeros instead of naming a step, as the test makes no claim about which step the
    // second movement falls on.
    std::int32_t written = 0;
    for (std::int32_t s = 0; s < Seq::maxSteps; ++s)
        written += stepValue(Seq::StepCtrl1, s) == 0.0f ? 1 : 0;
    EXPECT_EQ(written, 1);
}

TEST_F(StepRecordingTest, ResettingALaneRestoresItsDefaultsAndSwitchesEveryStepOff)
{
    for (std::int32_t s = 0; s < Seq::maxSteps; ++s)
        setStep(Seq::StepVelocity, s, 1.0f);
    // The number has to be 64 bits wide: the sequencer takes a reset request by its size, as the
    // 4-byte try further down shows. Group 6 brings the velocity lane back to 63.
    const std::int64_t group = 6;
    // False comes back for the request that works and for the one that is ignored, so a caller
    // can't tell them apart by the answer; the steps have to be looked at.
    EXPECT_FALSE(seq().setData(Seq::KeyResetGroup, &group, sizeof group)) << "the key answers false";
    for (std::int32_t s = 0; s < Seq::maxSteps; ++s)
    {
        EXPECT_EQ(seq().getSequencerStep(s).velocity, 63) << s;
        EXPECT_EQ(seq().getSequencerStep(s).on, 0) << s;
    }
    const std::int32_t shortGroup = 2;
    setStep(Seq::StepNoteA, 0, 1.0f);
    EXPECT_FALSE(seq().setData(Seq::KeyResetGroup, &shortGroup, sizeof shortGroup));
    EXPECT_EQ(stepValue(Seq::StepNoteA, 0), 1.0f) << "a group of another size resets nothing";
}

TEST_F(StepPresetTest, SavingAUserSlotWritesItsFileAndSelectsIt)
{
    struct Case
    {
        bool factory;
        std::int32_t slot;
        const char* name;
        float selection;
    };
    // The selection is a sixteenth per slot: factory slots take 1/16 to 8/16 and user slots 9/16
    // to 16/16. Slot 2 is therefore 3/16 = 0.1875 as a factory preset and 11/16 = 0.6875 as a user
    // preset.
    const Case cases[] = {
        {false, 2, "User C", 0.6875f},
        {true, 2, "C", 0.1875f},
        {false, 7, "User H", 1.0f},
    };
    for (const Case& c : cases)
    {
        patch.set(Seq::SeqFactory, c.factory ? 1.0f : 0.0f);
        EXPECT_FALSE(patch.seq().setData(Seq::KeySavePreset, &c.slot, sizeof c.slot));
        ASSERT_TRUE(files.exists(presetFile(c.name))) << c.name;
        const std::string& text = files.bytesOf(presetFile(c.name));
        // One line for each of the parameters 0 to 177. Number 178 is the selection itself and
        // isn't part of the file.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 178) << c.name;
        // The first line is 18 characters with its line feed, so 22 characters also show how the
        // second line starts, and that values carry six decimals.
        EXPECT_EQ(text.substr(0, 22), "Param 0: 0.000000\nPara") << c.name;
        EXPECT_EQ(patch.seq().getParameter(Seq::SeqPreset), c.selection) << c.name;
    }
    const std::int32_t outside = 8;
    // The last case left the selection at 1.0; back at 0, a selection made by the refused slot
    // would be visible.
    patch.set(Seq::SeqPreset, 0.0f);
    patch.seq().setData(Seq::KeySavePreset, &outside, sizeof outside);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqPreset), 0.0f) << "no slot 8: nothing saved or selected";
}

TEST_F(StepPresetTest, LoadingTakesOnlyWellFormedLinesOfThePattern)
{
    files.add(presetFile("A"),
              "Param 1: 0.5\n"      // Num Steps
              "Param 0 0.5\n"       // no colon: a number but no value
              "Param 2: 0.000000\n" // step 1 off
              "Param 178: 0.9\n"    // the selection itself: a load inside the load
              "Param 300: 0.2\n"    // past the last parameter
              "Param -3: 0.2\n"
              "garbage\n"
              "Param 19: 0.75"); // step 2's first note, no line feed
    // One sixteenth selects the first slot, whose file is A. The load then takes three turns: this
    // request, the read in idle, and the start of the next block.
    patch.set(Seq::SeqPreset, 1.0f / 16.0f);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqNumSteps), 1.0f) << "selecting only asks for the load";
    patch.bench.idle();
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqNumSteps), 1.0f) << "idle reads the file; its rows wait for a block";
    patch.run(1);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqNumSteps), 0.5f);
    // Parameter 0 is the poly mode. It stays at 0 because the line that names it lacks the colon
    // and is skipped without stopping the lines after it.
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqPoly), 0.0f);
    EXPECT_EQ(patch.stepValue(Seq::StepOn, 0), 0.0f);
    // The first-note lane begins at parameter 18, so 19 is step 2. The value arrives although its
    // line ends with the file.
    EXPECT_EQ(patch.stepValue(Seq::StepNoteA, 1), 0.75f);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqPreset), 1.0f / 16.0f) << "a load keeps its selection";
    patch.setStep(Seq::StepNoteA, 1, 0.5f);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqPreset), 0.0f) << "an edit selects Custom";
}

TEST_F(StepPresetTest, FolderTextsAreHeldToTheirFieldAndSubFoldersStayPlainNames)
{
    struct Case
    {
        std::string text;
        const char* expected;
        const char* reason;
    };
    const Case cases[] = {
        {"../../etc", "Mine", "a sub-folder that climbs out is refused"},
        {"a/b", "Mine", "a sub-folder holding a separator is refused"},
        {"Drums", "Drums", "a plain name is taken"},
    };
    for (const Case& c : cases)
    {
        // Puts a known name back first. A refused text then leaves "Mine", whatever the case
        // before it had set.
        setText(Seq::KeySubFolder, "Mine");
        setText(Seq::KeySubFolder, c.text);
        EXPECT_STREQ(patch.seq().getSubFolder(), c.expected) << c.reason;
    }
    const std::string longRoot(3000, 'r');
    setText(Seq::KeyRootFolder, longRoot);
    // One byte of the field is kept for the terminating zero, so the longest text is folderBytes -
    // 1 characters.
    EXPECT_EQ(std::strlen(patch.seq().getRootFolder()), Seq::folderBytes - 1) << "cut to its field";
    setText(Seq::KeyRootFolder, "");
    EXPECT_EQ(std::strlen(patch.seq().getRootFolder()), Seq::folderBytes - 1) << "an empty text changes nothing";
}

TEST_F(StepPresetTest, RecallMessagesKeepTheSelectionThroughPatternEdits)
{
    patch.set(Seq::SeqPreset, 2.0f / 16.0f);
    // Gives the load request its turn before the edits. No file was added for this slot, and the
    // selection still stays at 2/16.
    patch.bench.idle();
    // The key alone is the message: it carries no data, and unlike the reset and save keys it
    // answers true.
    EXPECT_TRUE(patch.seq().setData(Seq::KeyRecallOn, nullptr, 0));
    patch.setStep(Seq::StepVelocity, 3, 0.1f);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqPreset), 2.0f / 16.0f);
    EXPECT_TRUE(patch.seq().setData(Seq::KeyRecallOff, nullptr, 0));
    // The same kind of edit as before, now after the recall has ended, puts the selection back to
    // 0, which is Custom.
    patch.setStep(Seq::StepVelocity, 3, 0.2f);
    EXPECT_EQ(patch.seq().getParameter(Seq::SeqPreset), 0.0f);
}
