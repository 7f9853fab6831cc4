// The patch as a container: its part list, crossfades for mute, solo and bypass, the
// voices its instruments share, its keyed data, and rendering without allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;
using PatchTest::TestEffect;
using PatchTest::TestSequencer;
using PatchTest::TestSource;
using TestSupport::Q7PatchBench;

namespace {

// GoogleTest builds a fresh fixture for each test, so the bench and its patch start empty every
// time, while the type registry is shared by the whole process. The aliases below are all this one
// type; they exist so that the tests can be grouped under separate suite names.
struct PatchTestBase : ::testing::Test
{
    // insertPart names a part by its type string, so the test types have to be registered before a
    // test body inserts one. The bench member is already constructed when this runs.
    PatchTestBase() { PatchTest::registerTestDsps(); }

    /** A constant source feeding an effect, the usual pair of these tests. */
    void sourceAndEffect()
    {
        // An ASSERT in a helper leaves only the helper, not the calling test, and needs the helper
        // to return void. After a failure here the test body still goes on.
        ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
        ASSERT_TRUE(bench.insertPart(1, PatchTest::effectType));
        bench.prepare(); // new parts fade in; a stream change starts them at once
    }

    // The pointer is dereferenced unchecked, so the index must name a part that is in the list.
    Q7PartEntry& entry(int index) { return *bench.patch().getPartEntry(index); }

    Q7PatchBench bench;
};

using PatchProcessTest = PatchTestBase;
using PatchVoiceTest = PatchTestBase;
using PatchListTest = PatchTestBase;
using PatchDataTest = PatchTestBase;

} // namespace

TEST_F(PatchProcessTest, WithoutPartsTheWorkBuffersStayAsTheyWere)
{
    // A value other than 0 serves as the marker: clearing would turn it to 0 and mixing in a
    // signal would change it, so reading 0.25 afterwards shows that neither happened.
    for (int c = 0; c < 2; ++c)
        std::fill(bench.workBuffers()[c], bench.workBuffers()[c] + 512, 0.25f);
    bench.processBlock(512);
    EXPECT_EQ(bench.workBuffers()[0][100], 0.25f) << "nothing rendered, nothing mixed, nothing cleared";
    EXPECT_EQ(bench.streams().getBusChannelCount(0), 0);
    EXPECT_EQ(bench.patch().getOutputStage().getCurrentLeft(), bench.patch().getOutputStage().getTargetLeft())
        << "the output stage only snaps its gains";
}

TEST_F(PatchProcessTest, PartsRenderInOrderIntoTheMainOutput)
{
    sourceAndEffect();
    // Gain runs from 0 to 2, so the normalised 0.25 is a factor of 0.5. The source needs no note
    // because its Drone parameter is on by default.
    bench.part<TestEffect>(1).setParameter(TestEffect::Gain, 0.25f); // gain 0.5
    const auto run = bench.run(2);
    EXPECT_NEAR(run.outputs[0][700], 0.5f * 0.5f, 1e-3f)
        << "source level 0.5 through gain 0.5, unity output (8 x 0.3536²)";
    EXPECT_NEAR(run.outputs[1][700], 0.25f, 1e-3f);
    EXPECT_EQ(bench.workBuffers()[0][10], 0.0f) << "the work buffers are cleared after the mix";
    EXPECT_EQ(bench.part<TestSource>(0).listEntryMessages, 1) << "each part hears of the list it is in";
}

// The source gives a dry signal of 0.5 and the effect a wet signal of 0, so the output is simply
// 0.5 times the dry share. With a fade of 32000 / 32 = 1000 samples, sample 0 reads 0, sample 500
// reads 0.25, and sample 999 reads 0.4995, which the tolerance of 1e-3 accepts as 0.5.
TEST_F(PatchProcessTest, AMutedEffectFadesToPassThroughThenWaitsForIdleToReset)
{
    // At 32 kHz the fade of fs / 32 samples takes exactly two blocks of 500.
    Q7PatchBench fast({32000.0f, 500});
    ASSERT_TRUE(fast.insertPart(0, PatchTest::sourceType));
    ASSERT_TRUE(fast.insertPart(1, PatchTest::effectType));
    fast.prepare();
    fast.part<TestEffect>(1).setParameter(TestEffect::Gain, 0.0f); // the effect silences
    fast.run(1);
    Q7PartEntry& effect = *fast.patch().getPartEntry(1);
    EXPECT_EQ(effect.state, Q7PartEntry::Active);

    // lastMute starts at -1, so a 1 directly after this call, before another block is run, shows
    // that the DSP was told at once and not at the end of the fade.
    fast.patch().setPartParameterAt(1, kxPartMuteCode, 1.0f);
    EXPECT_EQ(fast.part<TestEffect>(1).lastMute, 1) << "the DSP hears its mute";
    const auto run = fast.run(2);
    EXPECT_NEAR(run.outputs[0][0], 0.0f, 1e-6f) << "the fade starts at the effect's output";
    EXPECT_NEAR(run.outputs[0][500], 0.25f, 1e-3f) << "half way the dry and the wet mix evenly";
    EXPECT_NEAR(run.outputs[0][999], 0.5f, 1e-3f) << "at fs/32 samples only the dry signal is left";
    EXPECT_EQ(effect.state, Q7PartEntry::Bypassed);

    // TestEffect counts a process call before it looks at the silence tail, so even a call that
    // writes nothing would raise this number.
    const int callsBefore = fast.part<TestEffect>(1).processCalls;
    const auto after = fast.run(1);
    EXPECT_EQ(fast.part<TestEffect>(1).processCalls, callsBefore) << "a bypassed part is not processed";
    EXPECT_NEAR(after.outputs[0][100], 0.5f, 1e-3f);
    // Preparing the bench may already have passed stream info to the effect, so the test compares
    // with the count at this point instead of a fixed number.
    const int resets = fast.part<TestEffect>(1).streamInfoCalls;
    fast.idle();
    EXPECT_EQ(effect.state, Q7PartEntry::Reset);
    EXPECT_EQ(fast.part<TestEffect>(1).streamInfoCalls, resets + 1) << "idle clears the bypassed part's state";
    // The first idle moved the entry from Bypassed to Reset. A second idle finds nothing in
    // Bypassed and must leave the DSP alone.
    fast.idle();
    EXPECT_EQ(fast.part<TestEffect>(1).streamInfoCalls, resets + 1) << "only after a part reached bypass";
}

TEST_F(PatchProcessTest, BypassingAllEffectsKeepsInstrumentsPlaying)
{
    sourceAndEffect();
    // With a gain of 0 the effect silences the source, so the 0.5 expected at the end can only be
    // the dry signal passing round it.
    bench.part<TestEffect>(1).setParameter(TestEffect::Gain, 0.0f);
    bench.patch().setParameter(Q7Patch::BypassAllFX, 1.0f);
    // The bypass fades like a mute does, so the run has to be long enough for the fade to finish;
    // the last sample and the states are checked only then.
    const auto run = bench.run(4);
    EXPECT_NEAR(run.outputs[0].back(), 0.5f, 1e-3f);
    EXPECT_EQ(entry(1).state, Q7PartEntry::Bypassed);
    EXPECT_EQ(entry(0).state, Q7PartEntry::Active);
}

// Both sources write 0.5 and the effect's default gain is 1, so the mix is 1.0 before the solo and
// 0.5 once the other source has gone. The solo is set on the second instrument on purpose: the
// first has already been rendered in that block when the solo is noticed, so its fade starts one
// block late.
TEST_F(PatchProcessTest, SoloingAnInstrumentFadesTheOthersOutFromTheNextBlock)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    ASSERT_TRUE(bench.insertPart(1, PatchTest::sourceType));
    ASSERT_TRUE(bench.insertPart(2, PatchTest::effectType));
    bench.prepare();
    bench.run(1);
    bench.patch().setPartParameterAt(1, kxPartSoloCode, 1.0f);
    bench.run(1);
    EXPECT_EQ(entry(0).state, Q7PartEntry::Active) << "the solo is seen after the first instrument rendered";
    const auto run = bench.run(4);
    EXPECT_EQ(entry(0).state, Q7PartEntry::Bypassed);
    EXPECT_EQ(entry(1).state, Q7PartEntry::Active);
    EXPECT_EQ(entry(2).state, Q7PartEntry::Active) << "effects keep running";
    EXPECT_NEAR(run.outputs[0].back(), 0.5f, 1e-3f) << "only the soloed instrument sounds";
    std::uint8_t soloActive = 0;
    std::size_t size = 0;
    // The flag is a single byte, so exactly one byte is copied out of the patch's data.
    std::memcpy(&soloActive, bench.patch().getData(Q7Patch::KeySoloActive, &size), 1);
    EXPECT_EQ(soloActive, 1);
}

TEST_F(PatchListTest, InsertingBeforeAMidiProcessorMovesItAndItsChildren)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sequencerType));
    ASSERT_TRUE(bench.insertPart(1, PatchTest::sourceType));
    EXPECT_EQ(bench.patch().getPartChildren(0), 1) << "a MIDI processor takes every later part";
    // Inserting at 0 shifts the sequencer to index 1 and the source to index 2. The child count
    // belongs to the sequencer's entry and has to move with it, or the effect would take over the
    // child.
    ASSERT_TRUE(bench.insertPart(0, PatchTest::effectType));
    bench.prepare();
    Q7Patch& patch = bench.patch();
    ASSERT_EQ(patch.getNumParts(), 3);
    EXPECT_STREQ(patch.getPartType(0), PatchTest::effectType);
    EXPECT_STREQ(patch.getPartType(1), PatchTest::sequencerType);
    EXPECT_EQ(patch.getPartChildren(1), 1);
    EXPECT_EQ(patch.getPartChildren(0), 0);

    // Both counts must be exactly 1. The source gets the note through TestSequencer's
    // forwardToChildren; if the patch also sent it to the source directly, the source would count
    // 2.
    bench.sendMidi({0x90, 60, 100});
    EXPECT_EQ(bench.part<TestSequencer>(1).midi.count, 1) << "the top-level MIDI processor gets the note";
    EXPECT_EQ(bench.part<TestSource>(2).midi.count, 1) << "and hands it to its child";
    // TestSource adds its level to the buffer once the clear flag is gone, so 0.5 also shows that
    // the child was rendered once, by its parent, and not again as a part of the top level.
    const auto run = bench.run(1);
    EXPECT_NEAR(run.outputs[0][5], 0.5f, 1e-3f) << "the sequencer renders its child";

    // From here two parts are left, so index 5 names no part and position 4 lies past the end. The
    // refused calls cover a bad position, an unknown type, a missing type and a wrong element
    // name.
    ASSERT_TRUE(patch.removePart(0));
    EXPECT_STREQ(patch.getPartType(0), PatchTest::sequencerType);
    EXPECT_EQ(patch.getPartChildren(0), 1);
    EXPECT_FALSE(patch.removePart(5));
    EXPECT_FALSE(patch.insertPart(4, "<Q7Part Type=\"PatchTestEffect\"/>", 0)) << "positions past the end are refused";
    EXPECT_FALSE(patch.insertPart(0, "<Q7Part Type=\"NoSuchType\"/>", 0));
    EXPECT_FALSE(patch.insertPart(0, "<Q7Part/>", 0)) << "a part without a type";
    EXPECT_FALSE(patch.insertPart(0, "<Other Type=\"PatchTestEffect\"/>", 0));
}

// The count of living effects tells when parts are destroyed. It starts at 1, rises to 2 with the
// inserted effect and to 3 with the replacement, stays at 3 through the removal and both
// adoptions, and falls back to 1 at idle, when only the replacement is still listed.
TEST_F(PatchListTest, EditsReachTheAudioThreadAsWholeListsAndOldOnesAreFreedByIdle)
{
    sourceAndEffect();
    bench.run(1);
    EXPECT_EQ(bench.part<TestSource>(0).listEntryMessages, 1);
    // alive is a static counter shared by the whole process, so the test works with differences
    // from this value.
    const int effects = TestEffect::alive;
    ASSERT_TRUE(bench.insertPart(2, PatchTest::effectType));
    ASSERT_TRUE(bench.patch().replacePart(1, "<Q7Part Type=\"PatchTestEffect\" Name=\"New\"/>", 0));
    EXPECT_STREQ(bench.patch().getPartName(1), "New");
    EXPECT_EQ(bench.part<TestSource>(0).listEntryMessages, 1) << "nothing is adopted before the audio thread runs";
    EXPECT_EQ(TestEffect::alive, effects + 2) << "the replaced effect lives on in the list the audio thread renders";
    bench.run(1);
    EXPECT_EQ(bench.part<TestSource>(0).listEntryMessages, 2) << "two edits, one adoption of the newest list";
    // No idle has run since the last adoption, so the list retired then is still waiting when this
    // edit publishes another.
    ASSERT_TRUE(bench.patch().removePart(2));
    bench.run(1);
    EXPECT_EQ(bench.part<TestSource>(0).listEntryMessages, 3) << "a list retired earlier does not hold up the next";
    EXPECT_EQ(TestEffect::alive, effects + 2) << "retired lists keep their parts until idle";
    bench.idle();
    EXPECT_EQ(TestEffect::alive, effects);
    EXPECT_EQ(bench.patch().getNumParts(), 2);
}

TEST_F(PatchListTest, ChildrenCountsNeverReachPastTheList)
{
    sourceAndEffect();
    Q7Patch& patch = bench.patch();
    // Of two parts, part 0 can have one child at most. The count of 5 is dropped whole, not cut
    // down to 1, so the old count of 0 stays.
    patch.setPartChildren(0, 5);
    EXPECT_EQ(patch.getPartChildren(0), 0) << "only counts inside the list are taken";
    patch.setPartChildren(0, 1);
    EXPECT_EQ(patch.getPartChildren(0), 1);
    bench.run(1);
    EXPECT_EQ(patch.findPart(bench.partDSP(1)), 1);
    EXPECT_EQ(patch.findPart(nullptr), -1);
    patch.setPartName(1, "Tail");
    EXPECT_EQ(patch.findPartByName("Tail"), bench.partDSP(1));
    EXPECT_EQ(patch.findPartByName("None"), nullptr);
    EXPECT_EQ(patch.getPartDSP(7), nullptr);
}

TEST_F(PatchVoiceTest, AGroupLimitOfOneStealsEveryOlderVoiceOfTheGroupThatPlayed)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    // Group has the range 0 to 8, so 0.125 gives 8 x 0.125 = 1.
    bench.part<TestSource>(0).setParameter(TestSource::Group, 0.125f); // mute group 1
    bench.patch().setParameter(Q7Patch::MuteGroup1Poly, 0.0f);         // limit 1
    bench.run(1);
    bench.sendMidi({0x90, 60, 100});
    // TestSource sets a voice's level right after allocateVoice returns it. The voice of key 60
    // therefore has its level by the time this second note asks for one, which makes it fit to be
    // stolen.
    bench.sendMidi({0x90, 62, 90});
    EXPECT_EQ(bench.patch().getVoiceCount(), 1) << "the first voice had played (its level is set) and is stolen";
    bench.sendMidi({0x90, 64, 80});
    EXPECT_EQ(bench.patch().getVoiceCount(), 1);
    EXPECT_EQ(bench.part<TestSource>(0).getFirstVoice()->key, 64);

    // The voice of key 64 stays in group 1 and the new one belongs to no group, so both may sound
    // and the count becomes 2.
    bench.part<TestSource>(0).setParameter(TestSource::Group, 0.0f); // no group: no limit
    bench.sendMidi({0x90, 65, 80});
    EXPECT_EQ(bench.patch().getVoiceCount(), 2);
    EXPECT_EQ(bench.audioAllocations(), 0u);
}

TEST_F(PatchVoiceTest, ThePatchLimitStealsTheQuietestVoiceOfThePatch)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    // The parameter is normalised over 256 voices, so 2 / 256 sets a limit of two.
    bench.patch().setParameter(Q7Patch::MaxPoly, 2.0f / 256.0f);
    bench.run(1);
    bench.sendMidi({0x90, 60, 50});
    bench.sendMidi({0x90, 62, 10});
    // The third note exceeds the limit of two. The voice levels are the velocities 50 and 10, so
    // key 62 is taken, although key 60 is older.
    bench.sendMidi({0x90, 64, 100});
    EXPECT_EQ(bench.patch().getVoiceCount(), 2);
    for (Q7Voice* v = bench.part<TestSource>(0).getFirstVoice(); v; v = v->nextInUser)
        EXPECT_NE(v->key, 62) << "the quietest voice (velocity 10) went";
    std::size_t size = 0;
    // The key answers with two 32-bit counts, hence the 8 bytes checked before either is read.
    const auto* counts = static_cast<const std::int32_t*>(bench.patch().getData(Q7Patch::KeyVoiceCount, &size));
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
}

TEST_F(PatchVoiceTest, InstrumentsBuildTheirOwnVoicesInThePool)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    bench.run(1);
    bench.sendMidi({0x90, 60, 50});
    Q7Voice* voice = bench.part<TestSource>(0).getFirstVoice();
    ASSERT_NE(voice, nullptr);
    // The pool hands out storage, and TestSource::createVoiceIn builds a TestVoice in it. The cast
    // succeeds only if the patch went through that method, and the marker shows that the
    // constructor ran.
    auto* own = dynamic_cast<PatchTest::TestVoice*>(voice);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->marker, 0x5157564Fu);
    EXPECT_EQ(voice->priority, 2.0f) << "priority base 1 plus the instrument's priority 1";
    // The note-off makes the source drop the voice with key 60. The patch's count and the pool's
    // own count are both checked, since the voice must leave the two together.
    bench.sendMidi({0x80, 60, 0});
    EXPECT_EQ(bench.patch().getVoiceCount(), 0);
    EXPECT_EQ(bench.voices().getNumActiveVoices(), 0);
}

TEST_F(PatchVoiceTest, ARemovedInstrumentGivesItsVoicesBackWhenTheAudioThreadLetsGoOfIt)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    ASSERT_TRUE(bench.insertPart(1, PatchTest::sourceType));
    bench.run(1);
    // Both sources are at the top level and each takes a voice for every note, so two notes make 2
    // x 2 = 4 voices.
    bench.sendMidi({0x90, 60, 50});
    bench.sendMidi({0x90, 64, 50});
    ASSERT_EQ(bench.voices().getNumActiveVoices(), 4);
    ASSERT_TRUE(bench.patch().removePart(0));
    EXPECT_EQ(bench.voices().getNumActiveVoices(), 4) << "the removed part may still be rendering";
    bench.run(1);
    EXPECT_EQ(bench.voices().getNumActiveVoices(), 2) << "given back on the audio thread, at the adoption";
    EXPECT_EQ(bench.patch().getVoiceCount(), 2);
    bench.idle(); // destroys the removed part, which holds nothing any more
    // Only the second source is left, so this note adds one voice to its two.
    bench.sendMidi({0x90, 67, 50});
    EXPECT_EQ(bench.voices().getNumActiveVoices(), 3);
    EXPECT_EQ(bench.audioAllocations(), 0u);
}

TEST_F(PatchDataTest, MetersAndCountersAnswerThroughDataKeys)
{
    std::size_t size = 0;
    const auto* mono = static_cast<const float*>(bench.patch().getData(Q7Patch::KeyMonoMeter, &size));
    ASSERT_EQ(size, sizeof(float));
    EXPECT_EQ(*mono, 0.0f) << "meters below 1e-6 read 0";

    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    bench.prepare();
    bench.run(1);
    mono = static_cast<const float*>(bench.patch().getData(Q7Patch::KeyMonoMeter, &size));
    // The source's 0.5 reaches the meter at unity output: log(0.5) is about -0.693, times 0.14 is
    // -0.097, and plus 1 gives about 0.903.
    EXPECT_NEAR(*mono, std::log(0.5f) * 0.14f + 1.0f, 1e-5f);
    mono = static_cast<const float*>(bench.patch().getData(Q7Patch::KeyMonoMeter, &size));
    EXPECT_EQ(*mono, 0.0f) << "reading clears the meters";

    bench.sendMidi({0x90, 60, 100});
    const auto* count = static_cast<const std::int32_t*>(bench.patch().getData(Q7Patch::KeyEventCount, &size));
    EXPECT_EQ(*count, 1);
    EXPECT_EQ(bench.patch().getData(Q7Patch::KeyReportFlag, &size), nullptr);
    EXPECT_EQ(bench.patch().getData(kxFourCC("zzzz"), &size), nullptr);
    // A key without an answer must also set the size to 0, so that the caller is not left with the
    // size of an earlier answer.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Q7Patch::getPatch(bench.partDSP(0)->getParent()), &bench.patch()) << "parts find their patch";
    EXPECT_EQ(Q7Patch::getPatch(&bench), nullptr) << "the bench is no patch";

    // sizeof counts the terminating zero, so the stored text can be read back as a C string.
    const char comment[] = "warm pad";
    EXPECT_TRUE(bench.patch().setData(Q7Patch::Comment, comment, sizeof comment));
    EXPECT_STREQ(static_cast<const char*>(bench.patch().getData(Q7Patch::Comment, &size)), "warm pad");
    // The pointer is still valid here; the size alone decides that the comment is emptied.
    EXPECT_TRUE(bench.patch().setData(Q7Patch::Comment, comment, 0));
    EXPECT_EQ(bench.patch().getData(Q7Patch::Comment, &size), nullptr) << "size 0 is an empty text";
}

TEST_F(PatchProcessTest, RenderingPartsWithMidiAndAutomationAllocatesNothing)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sequencerType));
    ASSERT_TRUE(bench.insertPart(1, PatchTest::sourceType));
    ASSERT_TRUE(bench.insertPart(2, PatchTest::effectType));
    ASSERT_TRUE(bench.insertPart(3, PatchTest::effectType));
    // The third and fourth arguments name the target part and its parameter. Together the three
    // assignments cover two source kinds, direct and relative mode, and all three parts below the
    // sequencer.
    bench.patch().addAssignment(Q7Patch::SourceSmartKnob, 0, 3, TestEffect::Gain, Q7Assignment::Direct, 0.0f, 1.0f,
                                nullptr);
    bench.patch().addAssignment(Q7Patch::SourceSmartKnob, 1, 2, TestEffect::Spare1, Q7Assignment::Relative, 0.0f, 1.0f,
                                nullptr);
    bench.patch().addAssignment(Q7Patch::SourceController, 7, 1, TestSource::Level, Q7Assignment::Direct, 0.0f, 1.0f,
                                nullptr);
    // The callback gets the block number, 0 to 15, and makes the edits for that block. The notes
    // run from 48 to 63, and the bend's upper byte from 0 to 120, so it stays within the 7 bits of
    // a MIDI data byte.
    const auto run = bench.run(16, 256, [&](std::int32_t block) {
        const auto note = static_cast<std::uint8_t>(48 + block);
        // The temporary array lives until the end of the full expression, so its data is valid for
        // the whole call and needs no heap memory.
        bench.patch().midiEvent(std::array<std::uint8_t, 6>{0x90, note, 100, 0, 0, 0}.data());
        bench.patch().midiEvent(
            std::array<std::uint8_t, 6>{0xE0, 0, static_cast<std::uint8_t>(block * 8), 0, 0, 0}.data());
        bench.patch().setParameter(Q7Patch::Edit1, 0.25f + 0.02f * static_cast<float>(block));
        bench.patch().setParameter(Q7Patch::Edit2, 0.5f + 0.01f * static_cast<float>(block));
        bench.patch().controllerChanged(7, 0.5f);
        bench.patch().setParameter(Q7Patch::Pan, 0.3f);
        // Blocks 3, 7, 11 and 15 end the note begun two blocks earlier: block 3 plays 51 and
        // releases 49.
        if (block % 4 == 3)
            bench.patch().midiEvent(
                std::array<std::uint8_t, 6>{0x80, static_cast<std::uint8_t>(note - 2), 0, 0, 0, 0}.data());
        // Muting an effect half way through brings a crossfade into the blocks that are checked
        // for allocations.
        if (block == 8)
            bench.patch().setPartParameterAt(2, kxPartMuteCode, 1.0f);
    });
    EXPECT_EQ(run.allocations, 0u);
    // There are 16 note-ons, so a larger count shows that other MIDI records reached the source
    // through the sequencer too.
    EXPECT_GT(bench.part<TestSource>(1).midi.count, 16);
}
