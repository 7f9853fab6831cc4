// The held-note stack of monophonic playing: which new note takes over under each
// priority, and which held note a released key falls back to.
#include <gtest/gtest.h>

#include <vector>

#include "dsplib/patch/synth/NoteStack.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;

namespace {

// The casts keep keys above 127 as 128 to 255, which the test of unsigned keys below needs.
Q7MidiRecord note(std::int32_t key, std::int32_t velocity = 100)
{
    Q7MidiRecord r;
    r.type = Q7MidiRecord::NoteOn;
    r.data1 = static_cast<std::uint8_t>(key);
    r.data2 = static_cast<std::uint8_t>(velocity);
    return r;
}

std::vector<int> keysOf(const NoteStack& stack)
{
    std::vector<int> keys;
    for (std::int32_t i = 0; i < stack.size(); ++i)
        keys.push_back(stack.getEntry(i)->data1);
    return keys;
}

} // namespace

TEST(NoteStackTest, EachPriorityDecidesWhetherTheNewNoteSoundsAndWhereAReleaseFallsBack)
{
    struct Case
    {
        NoteStack::Mode mode;
        std::vector<int> pushed;
        std::vector<bool> sounds;
        int released;
        int fallback; // -1: none
        const char* why;
    };
    // sounds holds the answer of each push. Under Highest, 64 beats 60 and sounds, 62 does not;
    // once 64 is released 60 and 62 remain, and 62 is the fallback. removeKey gives the best
    // remaining key whether or not the released one was sounding, so the caller has to tell the
    // two apart.
    const Case cases[] = {
        {NoteStack::Lowest, {60, 64}, {true, false}, 60, 64, "a higher note waits below the held low one"},
        {NoteStack::Highest, {60, 64, 62}, {true, true, false}, 64, 62, "the highest remaining takes over"},
        {NoteStack::First, {60, 64, 62}, {true, false, false}, 60, 64, "the oldest remaining takes over"},
        {NoteStack::Last, {60, 64, 62}, {true, true, true}, 62, 64, "the newest remaining takes over"},
        {NoteStack::Last, {60, 64}, {true, true}, 64, 60, "releasing the newest returns to the one before"},
        {NoteStack::Lowest, {64, 60}, {true, true}, 64, 60, "releasing a key that is not sounding still answers"},
        {NoteStack::Last, {60}, {true}, 60, -1, "no key left: no fallback"},
        {static_cast<NoteStack::Mode>(7), {60, 64}, {true, true}, 64, 60, "an unknown mode plays as Last"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        NoteStack stack;
        stack.setMode(c.mode);
        for (std::size_t i = 0; i < c.pushed.size(); ++i)
            EXPECT_EQ(stack.noteOn(note(c.pushed[i])), c.sounds[i]) << "push " << c.pushed[i];
        const Q7MidiRecord* fallback = stack.removeKey(c.released);
        if (c.fallback < 0)
            EXPECT_EQ(fallback, nullptr);
        else
        {
            ASSERT_NE(fallback, nullptr);
            EXPECT_EQ(fallback->data1, c.fallback);
        }
    }
}

TEST(NoteStackTest, AFallbackIsTheWholeRecordThatStartedTheNote)
{
    NoteStack stack;
    Q7MidiRecord first = note(60, 33);
    first.payload.noteOn.transposition = 5;
    first.payload.noteOn.zoneGain = 0.25f;
    stack.noteOn(first);
    stack.noteOn(note(64));
    // Velocity, transposition and zone gain have to come back with the key, so that the older note
    // can start again just as it first did.
    const Q7MidiRecord* fallback = stack.removeKey(64);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->data2, 33);
    EXPECT_EQ(fallback->payload.noteOn.transposition, 5);
    EXPECT_EQ(fallback->payload.noteOn.zoneGain, 0.25f);
}

TEST(NoteStackTest, AKeyIsHeldOnceAndARepeatedPushMakesItTheNewest)
{
    NoteStack stack;
    // The records pushed are temporaries, so the stack has to keep copies. Pushing 60 again moves
    // it behind 62 instead of adding a second entry.
    for (int key : {60, 62, 60})
        stack.noteOn(note(key));
    EXPECT_EQ(keysOf(stack), (std::vector<int>{62, 60}));
    EXPECT_EQ(stack.getEntry(stack.size()), nullptr);
    EXPECT_EQ(stack.getEntry(-1), nullptr);
}

TEST(NoteStackTest, ASeventeenthKeyPushesOutTheOldest)
{
    NoteStack stack;
    bool last = false;
    // Created after the stack, so it counts just the pushes: seventeen keys, 40 to 56, into
    // sixteen places.
    AllocationCounter counter;
    for (int key = 40; key < 57; ++key)
        last = stack.noteOn(note(key));
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(last);
    EXPECT_EQ(stack.size(), NoteStack::capacity);
    EXPECT_EQ(stack.getEntry(0)->data1, 41) << "key 40 was pushed out";
    EXPECT_EQ(stack.getEntry(15)->data1, 56);
}

TEST(NoteStackTest, KeysCompareAsUnsignedBytes)
{
    NoteStack stack;
    stack.setMode(NoteStack::Lowest);
    stack.noteOn(note(200));
    EXPECT_FALSE(stack.noteOn(note(201))) << "200 stays the lowest, not a negative byte";
    // This check tells the two readings apart: as signed bytes 200 is -56 and lies below 100, so
    // 100 would not sound. 201 is above 200 in both readings.
    EXPECT_TRUE(stack.noteOn(note(100)));
}

TEST(NoteStackTest, EraseAndClearForgetKeysButKeepTheMode)
{
    NoteStack stack;
    stack.setMode(NoteStack::Highest);
    for (int key : {60, 62, 64})
        stack.noteOn(note(key));
    stack.eraseKey(62);
    // Key 99 is not held; erasing it has to leave the other entries and their order alone.
    stack.eraseKey(99);
    EXPECT_EQ(keysOf(stack), (std::vector<int>{60, 64}));
    stack.clear();
    EXPECT_EQ(stack.size(), 0);
    EXPECT_EQ(stack.getMode(), NoteStack::Highest);
}
