// The step sequencer clocked in blocks into a capture handler: swing, legato steps, ties,
// transposition, the host's position and transport, chord recording and steps of no length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsplib/instruments/shared/StepSequencer.h"
#include "dsplib/instruments/tests/NoteCaptureHandler.h"

using namespace Fenn::Q7M;
using InstrumentTests::CaptureHandler;

namespace {

/** A sequencer that plays into a capture, free-running unless told to follow a host. */
template <std::int32_t Steps, std::int32_t Notes>
struct SequencerRig
{
    using Sequencer = Midi::StepSequencer<Steps, Notes>;

    SequencerRig()
    {
        seq.setOutput(&capture);
        seq.syncToHost = false;
        seq.running = true;
        seq.restartPending = true;
        seq.resetStream(44100.0f);
        capture.notes.reserve(4096);
    }

    /** The notes of lane 0's first steps. */
    void pattern(const std::vector<std::int32_t>& notes)
    {
        // Only the note of each step is written, so velocity and gate keep the values the
        // sequencer started with. Because numSteps follows the list, a list of four repeats after
        // four steps.
        for (std::size_t i = 0; i < notes.size(); ++i)
            seq.lanes[0].steps[i].note = notes[i];
        seq.numSteps = static_cast<std::int32_t>(notes.size());
    }

    void blocks(std::int32_t count, std::int64_t size)
    {
        // blockStart moves on only after process() returns, so a note sent at offset 100 of the
        // fourth block of 300 is captured at 900 + 100 = 1000. The sum carries over between calls,
        // which lets a test change a setting halfway and still read absolute times.
        for (std::int32_t i = 0; i < count; ++i)
        {
            seq.process(size);
            capture.blockStart += size;
        }
    }

    // The sequencer holds a pointer to the capture, so the capture is declared first: it is built
    // before the sequencer and destroyed after it.
    CaptureHandler capture;
    Sequencer seq;
};

using Rig = SequencerRig<32, 4>;

std::vector<std::int64_t> onTimes(const CaptureHandler& c)
{
    std::vector<std::int64_t> r;
    for (const auto& n : c.ons())
        r.push_back(n.time);
    return r;
}

} // namespace

// Swing stretches one step and shortens the next by the same share: 2000 samples become 2500 and
// 1500, and each pair still lasts 4000. The 20 blocks end at 10240, before the sixth note on at
// 10500, so exactly five times are expected.
TEST(StepSequencer, SwingAlternatesLongAndShortSteps)
{
    Rig rig;
    rig.pattern({60, 62, 64, 65});
    rig.seq.swing = 0.25f;
    rig.blocks(20, 512);
    const std::vector<std::int64_t> expected = {0, 2500, 4000, 6500, 8000};
    EXPECT_EQ(onTimes(rig.capture), expected);
    ASSERT_FALSE(rig.capture.notes.empty());
    EXPECT_FALSE(rig.capture.notes[1].on);
    EXPECT_EQ(rig.capture.notes[1].time, 1250) << "the gate is half of the long step";
}

TEST(StepSequencer, ALegatoStepSendsTheNextNoteOnBeforeItsNoteOffAtTheSameOffset)
{
    Rig rig;
    rig.pattern({60, 62, 129, 129});
    rig.seq.singleGate = false;
    // With singleGate off, step 0 takes its own gate. A full gate ends exactly where step 1
    // begins, at 2000, which is the case where the order of the two events matters. The steps
    // holding 129, above the MIDI range of 0 to 127, start no note.
    rig.seq.stepGates[0] = 1.0f;
    rig.blocks(8, 512);
    ASSERT_GE(rig.capture.notes.size(), 3u);
    const auto& n = rig.capture.notes;
    EXPECT_TRUE(n[0].on && n[0].note == 60 && n[0].time == 0);
    EXPECT_TRUE(n[1].on && n[1].note == 62 && n[1].time == 2000) << "the new note first";
    EXPECT_TRUE(!n[2].on && n[2].note == 60 && n[2].time == 2000) << "then the old one ends, same offset";
    EXPECT_EQ(rig.seq.getDeferredCount(), 0);
}

// The tie takes over the end of the note before it: its step starts at 2000 and its gate is half
// of 2000, so the note off falls at 3000 instead of 1000.
TEST(StepSequencer, ATieKeepsItsNoteSoundingAndSendsNoNoteOn)
{
    Rig rig;
    rig.pattern({60, Rig::Sequencer::tie, 62, 129});
    rig.blocks(10, 512);
    const auto& n = rig.capture.notes;
    ASSERT_GE(n.size(), 3u);
    EXPECT_TRUE(n[0].on && n[0].note == 60 && n[0].time == 0);
    EXPECT_TRUE(!n[1].on && n[1].note == 60 && n[1].time == 3000) << "held through the tie's gate";
    EXPECT_TRUE(n[2].on && n[2].note == 62 && n[2].time == 4000);
}

// A cycle is 4 x 2000 = 8000 samples and the 24 blocks cover 12288, so step 1 comes round at 2000
// and 10000. The skipped step still takes its full time, otherwise 70 would sound at 0.
TEST(StepSequencer, ATransposedNoteOutsideTheKeyboardIsSkippedAndTiesAreNotTransposed)
{
    Rig rig;
    rig.pattern({120, 60, Rig::Sequencer::tie, 129});
    rig.seq.transpose = 10;
    rig.blocks(24, 512);
    const auto ons = rig.capture.ons();
    ASSERT_EQ(ons.size(), 2u) << "130 is skipped, 70 plays in both cycles";
    EXPECT_EQ(ons[0].note, 70);
    EXPECT_EQ(ons[0].time, 2000);
    EXPECT_EQ(ons[1].time, 10000);
}

// Position 1.5 at four steps a beat is step 6, so step 8 is two steps of 500 samples away. Blocks
// of 300 put that point inside a block, at offset 100 of the fourth, so a start rounded to a block
// edge would fail.
TEST(StepSequencer, AHostStartedAtOneAndAHalfBeatsWaitsHalfABeatForTheStepOnBeatTwo)
{
    Rig rig;
    std::vector<std::int32_t> notes(16, 129);
    notes[8] = 72;
    rig.pattern(notes);
    rig.seq.stepLength = 500;
    rig.seq.syncToHost = true;
    rig.capture.withSnapshot = true;
    rig.capture.snapshot.transportFlag = true;
    rig.capture.snapshot.songPosition = 1.5;
    rig.capture.snapshot.samplesPerBeat = 2000.0;
    rig.blocks(6, 300);
    const auto ons = rig.capture.ons();
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].time, 1000);
    EXPECT_EQ(ons[0].note, 72) << "beat 2 is step 8 at four steps a beat";
}

TEST(StepSequencer, AStoppedHostReleasesALegatoNoteAndFlushesTheDeferredOnes)
{
    Rig rig;
    rig.pattern({60, 60, 60, 60});
    // All four steps hold the same note, so legato has nothing to retrigger: the sequencer marks a
    // tie and sends no note off. That leaves a note which only the stop of the transport can end.
    rig.seq.legato = true;
    rig.seq.syncToHost = true;
    rig.capture.withSnapshot = true;
    rig.capture.snapshot.transportFlag = true;
    rig.blocks(3, 512);
    ASSERT_EQ(rig.capture.ons().size(), 1u);
    EXPECT_TRUE(rig.seq.tiePending) << "the same note again is held across the step";
    rig.capture.snapshot.transportFlag = false;
    rig.blocks(1, 512);
    // Exactly two records means one note on and one note off, with no second release for the
    // pending tie.
    ASSERT_EQ(rig.capture.notes.size(), 2u);
    EXPECT_FALSE(rig.capture.notes[1].on);
    EXPECT_EQ(rig.capture.notes[1].note, 60);
    EXPECT_EQ(rig.seq.getDeferredCount(), 0);
    EXPECT_TRUE(rig.seq.restartPending);
}

// Fifty milliseconds are 2205 samples at 44100 Hz. The second and third notes come one block of
// 512 later and join the first step on the next free lanes, which recordNote() returns. After six
// blocks, 3072 samples, process() itself has closed the step without waiting for another note.
TEST(StepSequencer, NotesRecordedWithinFiftyMillisecondsFormOneStep)
{
    Rig rig;
    rig.seq.recording = true;
    EXPECT_EQ(rig.seq.recordNote(60, 100, 0), 0);
    rig.blocks(1, 512);
    EXPECT_EQ(rig.seq.recordNote(64, 90, 100), 1);
    EXPECT_EQ(rig.seq.recordNote(67, 80, 200), 2);
    EXPECT_EQ(rig.seq.currentStep, 0);
    for (std::int32_t lane = 0; lane < 3; ++lane)
        EXPECT_EQ(rig.seq.lanes[static_cast<std::size_t>(lane)].steps[0].note, lane == 0 ? 60 : lane == 1 ? 64 : 67);
    // 60 ms after the first note the window has passed.
    rig.blocks(5, 512);
    EXPECT_EQ(rig.seq.currentStep, 1);
    EXPECT_EQ(rig.seq.recordNote(72, 100, 0), 0);
    EXPECT_EQ(rig.seq.lanes[0].steps[1].note, 72);
}

// A swing of 0.5 splits a length of 1 into 1.5 and 0.5 samples, and the short one would be nothing
// in whole samples. Every step must last at least one sample, or notes would pile up on one time
// and the clock would stand still.
TEST(StepSequencer, StepsOfNoLengthStillMoveTheClockOn)
{
    for (std::int32_t length : {0, -5, 1})
    {
        SequencerRig<128, 1> rig;
        rig.pattern({60, 62});
        rig.seq.stepLength = length;
        rig.seq.swing = 0.5f;
        rig.blocks(2, 64);
        const auto ons = rig.capture.ons();
        ASSERT_GE(ons.size(), 2u) << length;
        for (std::size_t i = 1; i < ons.size(); ++i)
            EXPECT_GE(ons[i].time, ons[i - 1].time + 1) << "length " << length;
    }
}

TEST(StepSequencer, AStopReleasesEverySoundingNoteAtOffsetOne)
{
    Rig rig;
    rig.pattern({60, 62});
    // A full gate on a step of 2000 samples keeps the note sounding past the first block of 512,
    // so the stop finds something to release.
    rig.seq.gate = 1.0f;
    rig.seq.legato = false;
    rig.blocks(1, 512);
    rig.seq.running = false;
    rig.blocks(1, 512);
    ASSERT_EQ(rig.capture.notes.size(), 2u);
    EXPECT_FALSE(rig.capture.notes[1].on);
    EXPECT_EQ(rig.capture.notes[1].time, 512 + 1);
    EXPECT_EQ(rig.seq.notesOn, 0);
}
