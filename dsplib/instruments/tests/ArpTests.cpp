// The arpeggiator driven through a capture handler: note orders, timing across blocks,
// leapfrog, patterns with rests, hold, the held-key list's limit and steps of no length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsplib/instruments/shared/Arp.h"
#include "dsplib/instruments/tests/NoteCaptureHandler.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Midi;

namespace {

using InstrumentTests::CaptureHandler;

/** An arpeggiator that plays into a capture, clocked in blocks. */
struct ArpRig
{
    // A step is 100 samples and the gate 0.5, so unless a test changes them a note starts every
    // 100 samples and sounds for 50. Beat sync is off, so the first note needs no running
    // transport.
    ArpRig()
    {
        arp.setHandler(&capture);
        arp.enabled = true;
        arp.beatSyncStart = false;
        arp.stepLength = 100;
        arp.gate = 0.5f;
        notes.reserve(4096);
        capture.notes.reserve(4096);
    }

    // blockStart moves on only after process, so during the call it is the start of the block
    // being played, and captured times run on across blocks. A test that calls arp.process
    // directly has to advance it by hand.
    void blocks(std::int32_t count, std::int64_t size)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            arp.process(size);
            capture.blockStart += size;
        }
    }

    /** The first count note-ons' note numbers. */
    std::vector<std::int32_t> firstNotes(std::size_t count) const
    {
        std::vector<std::int32_t> r;
        for (const auto& n : capture.ons())
            if (r.size() < count)
                r.push_back(n.note);
        return r;
    }

    // Declared before arp: members are destroyed in reverse order, so the handler given to arp
    // outlives it.
    CaptureHandler capture;
    Arp arp;
    std::vector<std::int32_t> notes;
};

} // namespace

TEST(Arp, OneKeyOverTwoOctavesTurnsAsItsModeSays)
{
    struct Case
    {
        std::int32_t mode;
        std::vector<std::int32_t> octaves;
    };
    // With one key there are two positions: the Repeat mode sounds each end twice (60, 72, 72, 60,
    // 60), plain up-down only once.
    const Case cases[] = {
        {ArpUpDownRepeat, {0, 1, 1, 0, 0, 1, 1}},
        {ArpUpDown, {0, 1, 0, 1, 0, 1}},
        {ArpUp, {0, 1, 0, 1}},
        {ArpDown, {1, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        ArpRig rig;
        rig.arp.mode = c.mode;
        rig.arp.octaves = 2;
        rig.arp.noteOn(60, 100, 0);
        // 1280 samples at 100 a step start 13 notes, at 0 to 1200, more than the longest list
        // needs.
        rig.blocks(20, 64);
        std::vector<std::int32_t> expected;
        for (std::int32_t o : c.octaves)
            expected.push_back(60 + 12 * o);
        EXPECT_EQ(rig.firstNotes(expected.size()), expected) << "mode " << c.mode;
    }
}

TEST(Arp, ThreeKeysPlayInTheOrderOfEachMode)
{
    struct Case
    {
        std::int32_t mode;
        std::vector<std::int32_t> notes;
    };
    // Pressed 64, 60, 67.
    const Case cases[] = {
        {ArpAsPlayed, {64, 60, 67, 64, 60, 67}},
        {ArpUp, {60, 64, 67, 60, 64, 67}},
        {ArpDown, {67, 64, 60, 67, 64, 60}},
        {ArpUpDown, {60, 64, 67, 64, 60, 64, 67}},
        {ArpUpDownRepeat, {60, 64, 67, 67, 64, 60, 60, 64}},
        {ArpDownUp, {67, 64, 60, 64, 67, 64}},
        {ArpDownUpRepeat, {67, 64, 60, 60, 64, 67, 67}},
    };
    for (const Case& c : cases)
    {
        ArpRig rig;
        rig.arp.mode = c.mode;
        // Held before it is switched on, as an owner does: the pattern starts from all three.
        rig.arp.enabled = false;
        rig.arp.noteOn(64, 100, 0);
        rig.arp.noteOn(60, 100, 0);
        rig.arp.noteOn(67, 100, 0);
        rig.arp.enabled = true;
        rig.arp.restart();
        rig.blocks(20, 64);
        EXPECT_EQ(rig.firstNotes(c.notes.size()), c.notes) << "mode " << c.mode;
    }
}

TEST(Arp, HalfGateNotesLastHalfAStepAlsoAcrossBlocks)
{
    // 64 does not divide a step of 2000 samples, so notes begin inside blocks; 8192 holds four
    // whole steps, so several notes fall in one call.
    for (const std::int64_t block : {64, 512, 1000, 8192})
    {
        ArpRig rig;
        rig.arp.stepLength = 2000;
        rig.arp.noteOn(60, 90, 0);
        // The extra block makes up for the division's remainder: 20000 / 8192 is 2, and 3 blocks
        // give 24576 samples. At least ten steps pass, enough for the 18 events read below.
        rig.blocks(static_cast<std::int32_t>(20000 / block) + 1, block);
        const auto& notes = rig.capture.notes;
        ASSERT_GE(notes.size(), 18u) << "block " << block;
        for (std::size_t i = 0; i + 1 < 18; i += 2)
        {
            EXPECT_TRUE(notes[i].on);
            EXPECT_EQ(notes[i].time, static_cast<std::int64_t>(i / 2) * 2000) << "block " << block;
            EXPECT_FALSE(notes[i + 1].on);
            EXPECT_EQ(notes[i + 1].time - notes[i].time, 1000) << "block " << block;
            EXPECT_EQ(notes[i].velocity, 90);
        }
    }
}

TEST(Arp, RepeatTwoLeapfrogsThroughThePositions)
{
    ArpRig rig;
    rig.arp.repeat = 2;
    // Position p holds key 60 + p. The first press starts the pattern alone; from there the moves
    // alternate between two up and one back. The highest note checked is 64, so the end of the
    // list at 66 is not reached.
    for (std::int32_t k = 0; k < 7; ++k)
        rig.arp.noteOn(60 + k, 100, 0);
    rig.blocks(20, 64);
    // After the first key: p2, p1, p3, p2, p4, p3.
    EXPECT_EQ(rig.firstNotes(7), (std::vector<std::int32_t>{60, 62, 61, 63, 62, 64, 63}));
}

TEST(Arp, ASixtyFifthKeyIsIgnored)
{
    ArpRig rig;
    rig.arp.enabled = false;
    // Keys 0 to 63 fill the list, and 100 is none of them, so finding it would mean that it had
    // replaced a held key.
    for (std::int32_t k = 0; k < 64; ++k)
        rig.arp.noteOn(k, 100, 0);
    rig.arp.noteOn(100, 100, 0);
    ASSERT_EQ(rig.arp.getHeldCount(), 64);
    for (std::int32_t i = 0; i < 64; ++i)
        EXPECT_NE(rig.arp.getHeld(i).key, 100);
}

TEST(Arp, PatternsWithRestsSoundOnlyTheirNotesAndARestLastsOneStep)
{
    struct Case
    {
        std::int32_t pattern;
        std::vector<std::int64_t> times;
    };
    // Start times in samples at 100 a step. Rests that open a pattern delay its first note:
    // pattern 7 rests at 0 and 100, sounds at 200 and 300, and starts over at 400.
    const Case cases[] = {
        {2, {100, 300, 500, 700}}, // 0, 1, 0, 1: every other step
        {7, {200, 300, 600, 700}}, // 0, 0, 1, 1
        {1, {0, 100, 200, 400}},   // 1, 1, 2: the third step is twice as long
    };
    for (const Case& c : cases)
    {
        ArpRig rig;
        rig.arp.pattern = c.pattern;
        rig.arp.noteOn(60, 100, 0);
        rig.blocks(20, 64);
        const auto ons = rig.capture.ons();
        ASSERT_GE(ons.size(), c.times.size()) << "pattern " << c.pattern;
        for (std::size_t i = 0; i < c.times.size(); ++i)
            EXPECT_EQ(ons[i].time, c.times[i]) << "pattern " << c.pattern << ", note " << i;
    }
}

TEST(Arp, StepsOfNoLengthStillMoveTheClockOn)
{
    struct Case
    {
        std::int32_t stepLength;
        float gate;
        float swing;
    };
    // A zero step, a negative step, a gate of 0.01 samples and a swing above 1.
    const Case cases[] = {{0, 0.5f, 0.0f}, {-40, 0.5f, 0.0f}, {1, 0.01f, 0.0f}, {100, 0.5f, 1.5f}};
    for (const Case& c : cases)
    {
        ArpRig rig;
        rig.arp.stepLength = c.stepLength;
        rig.arp.gate = c.gate;
        rig.arp.swing = c.swing;
        rig.arp.noteOn(60, 100, 0);
        rig.blocks(4, 64); // returns: the clock never stands still
        const auto ons = rig.capture.ons();
        ASSERT_GE(ons.size(), 2u) << c.stepLength;
        for (std::size_t i = 1; i < ons.size(); ++i)
            EXPECT_GE(ons[i].time - ons[i - 1].time, 1) << c.stepLength;
    }
}

TEST(Arp, PressingAHeldKeyAgainMovesItToTheEnd)
{
    ArpRig rig;
    rig.arp.enabled = false;
    for (const std::int32_t k : {60, 64, 67})
        rig.arp.noteOn(k, 100, 0);
    // 60, 64, 67 becomes 64, 67, 60: the count stays 3 because the old entry goes, and the new
    // velocity replaces 100.
    rig.arp.noteOn(60, 80, 0);
    ASSERT_EQ(rig.arp.getHeldCount(), 3);
    EXPECT_EQ(rig.arp.getHeld(0).key, 64);
    EXPECT_EQ(rig.arp.getHeld(2).key, 60);
    EXPECT_EQ(rig.arp.getHeld(2).velocity, 80);
}

TEST(Arp, HoldKeepsPlayingUntilSwitchedOffThenStopsAtTheNextBlock)
{
    ArpRig rig;
    rig.arp.setHold(true);
    rig.arp.noteOn(60, 100, 0);
    rig.arp.noteOn(64, 100, 0);
    rig.blocks(2, 64);
    rig.arp.noteOff(60);
    rig.arp.noteOff(64);
    EXPECT_EQ(rig.arp.getHeldCount(), 2) << "latched";
    const std::size_t before = rig.capture.ons().size();
    rig.blocks(10, 64);
    EXPECT_GT(rig.capture.ons().size(), before) << "keeps playing";
    // Off between steps while a note sounds: it stops at the next block's start.
    while (rig.arp.getSounding() < 0)
        rig.blocks(1, 1);
    // After 768 samples the note begun at 700 has ended, so the loop above runs up to the next one
    // at 800. Switching hold off empties the list at once, as both keys are already up, but only
    // marks the stop; the note-off comes with the next process.
    rig.arp.setHold(false);
    EXPECT_EQ(rig.arp.getHeldCount(), 0);
    EXPECT_TRUE(rig.arp.isStopPending());
    const std::int64_t stop = rig.capture.blockStart;
    // Counted after setHold, so the single event added later is the note-off, and no new note may
    // start in the 640 samples that follow.
    const std::size_t count = rig.capture.notes.size();
    rig.blocks(10, 64);
    ASSERT_EQ(rig.capture.notes.size(), count + 1);
    EXPECT_FALSE(rig.capture.notes.back().on);
    EXPECT_LE(rig.capture.notes.back().time, stop);
    EXPECT_EQ(rig.arp.getSounding(), -1);
}

TEST(Arp, RandomModeChangesOctaveAfterAsManyPicksAsKeys)
{
    ArpRig rig;
    rig.arp.mode = ArpRandom;
    rig.arp.octaves = 2;
    for (const std::int32_t k : {60, 62, 64})
        rig.arp.noteOn(k, 100, 0);
    rig.blocks(20, 64);
    const auto ons = rig.capture.ons();
    ASSERT_GE(ons.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
    {
        // The keys lie within one octave, so integer division gives the octave: 64 gives 0, 74
        // gives 14 / 12 = 1. With three keys, notes 3 to 5 must lie in the upper octave.
        const std::int32_t octave = (ons[i].note - 60) / 12;
        EXPECT_EQ(octave, static_cast<std::int32_t>(i / 3) % 2) << "note " << i;
    }
}

TEST(Arp, BeatSyncStartWaitsForTheNextBeat)
{
    ArpRig rig;
    rig.arp.beatSyncStart = true;
    rig.capture.withSnapshot = true;
    rig.capture.snapshot.transportFlag = true;
    rig.capture.snapshot.samplesPerBeat = 1000.0;
    rig.capture.snapshot.songPosition = 3.75; // 250 samples to the next beat
    rig.arp.process(512);                     // the block length the first note is placed in
    rig.capture.blockStart += 512;
    // The key's offset of 10 does not move the start: the 250 samples count from the start of the
    // block at 512, which gives 762.
    rig.arp.noteOn(60, 100, 10);
    rig.blocks(1, 512);
    const auto ons = rig.capture.ons();
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].time, 512 + 250);
}

TEST(Arp, ReleasingTheLastKeyEndsTheNoteAndResetsTheClock)
{
    ArpRig rig;
    rig.arp.noteOn(60, 100, 0);
    // 20 samples is less than the 50-sample gate, so the note still sounds when the key goes up.
    rig.blocks(1, 20);
    ASSERT_EQ(rig.arp.getSounding(), 60);
    rig.arp.noteOff(60);
    // The clock is back at 0 before another block runs; the sounding note is required to have
    // ended only after that block.
    EXPECT_EQ(rig.arp.getTime(), 0);
    rig.blocks(1, 64);
    EXPECT_EQ(rig.arp.getSounding(), -1);
    ASSERT_FALSE(rig.capture.notes.empty());
    EXPECT_FALSE(rig.capture.notes.back().on);
    EXPECT_EQ(rig.capture.notes.back().note, 60);
}
