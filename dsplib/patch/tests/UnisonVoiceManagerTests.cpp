// The unison voice manager: stacks of real voices per note, each told its position,
// stacks that get fewer voices when the pool is busy, voices that leave their stack
// when they end, and the loudest voice as the stack's level.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dsplib/patch/synth/UnisonVoiceManager.h"

using namespace Fenn::Q7M;

namespace {

/** A real voice that adds its level while it lives and remembers what it was told. */
class StackedVoice : public Q7VyxSynthVoiceBase
{
public:
    // The stack hands each voice its position in the record's zero field, so the voice must be
    // started with a record made for it. A remaining of -1 clears any countdown left from an
    // earlier note.
    void start(const Q7MidiRecord& e) noexcept override
    {
        ++starts;
        position = e.zero;
        remaining = -1;
    }
    // Like legato and glideTo, this takes the position again, because a voice's place in its stack
    // can change after the start.
    void retrigger(const Q7MidiRecord& e) noexcept override { position = e.zero; }
    void legato(const Q7MidiRecord& e) noexcept override { position = e.zero; }
    void glideTo(const Q7MidiRecord& e) noexcept override { position = e.zero; }
    // Leaves a tail of four frames, so a released voice ends in a later render and not in this
    // call.
    void release(const Q7MidiRecord&) noexcept override
    {
        ++releases;
        remaining = 4;
    }
    void fastRelease() noexcept override { remaining = 1; }
    // Counts the call but leaves remaining alone, so a stopped voice does not end by itself. The
    // test of stacks stopped at once depends on this.
    void stopNow() noexcept override { ++stops; }
    // Adds to the buffers, so the voices of a stack sum. The countdown is checked before each
    // frame: with remaining at 2 and 8 frames, two are written and the third returns false. With
    // remaining at 4 and just 4 frames the call still returns true, and the next one returns
    // false.
    bool render(float* left, float* right, std::int64_t frames) noexcept override
    {
        for (std::int64_t i = 0; i < frames; ++i)
        {
            if (remaining == 0)
                return false;
            left[i] += loudness;
            right[i] += loudness;
            if (remaining > 0)
                --remaining;
        }
        lastOutputLeft = lastOutputRight = loudness;
        return true;
    }
    float level() const noexcept override { return loudness; }

    int starts = 0, releases = 0, stops = 0;
    int position = -1;
    // Frames still to play; -1 means the voice sounds until it is released or ended.
    int remaining = -1;
    float loudness = 1.0f;
};

using Manager = UnisonVoiceManager<12, 6>;

/** Twelve real voices, their pool and the stacks over them. */
struct Stacks
{
    Stacks()
    {
        for (std::int32_t i = 0; i < 12; ++i)
            pool.setVoice(i, &voices[static_cast<std::size_t>(i)]);
    }

    // Plays the synth's part: takes a stack, stores the event and the gate in it, then starts it.
    // Returns null when no stack is free. A stack without any voices still comes back as a valid
    // pointer.
    Manager::UnisonVoice* noteOn(std::uint8_t key)
    {
        auto* stack = static_cast<Manager::UnisonVoice*>(manager.allocateVoice());
        if (stack)
        {
            Q7MidiRecord e;
            e.type = Q7MidiRecord::NoteOn;
            e.data1 = key;
            e.data2 = 100;
            stack->event = e;
            stack->gate = true;
            stack->start(e);
        }
        return stack;
    }

    // The buffers are new and zeroed on each call and their contents are thrown away; callers
    // learn just whether the stack still lives.
    bool render(Manager::UnisonVoice* stack, std::int64_t frames = 8)
    {
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        return stack->render(l.data(), r.data(), frames);
    }

    // The declaration order matters: the pool points at the voices and the manager at the pool, so
    // each is built after what it uses and destroyed before it.
    std::array<StackedVoice, 12> voices;
    VoiceManager<12> pool;
    Manager manager{&pool};
};

} // namespace

TEST(UnisonVoiceManagerTest, EachStackedVoiceLearnsItsPosition)
{
    struct Case
    {
        std::int64_t count;
        const char* why;
    };
    const Case cases[] = {
        {1, "unison off: one voice at position 0"}, {4, "four voices, positions 0..3"}, {6, "the deepest stack"}};
    for (const Case& c : cases)
    {
        // A fresh set for each case, so that starts and the pool's active count begin at zero.
        Stacks fresh;
        fresh.manager.setUnisonCount(c.count);
        Manager::UnisonVoice* stack = fresh.noteOn(40);
        ASSERT_NE(stack, nullptr) << c.why;
        ASSERT_EQ(stack->getSubVoiceCount(), c.count) << c.why;
        for (std::int32_t i = 0; i < stack->getSubVoiceCount(); ++i)
        {
            auto* v = static_cast<StackedVoice*>(stack->getSubVoice(i));
            EXPECT_EQ(v->position, i) << c.why;
            EXPECT_EQ(v->starts, 1) << c.why;
            // noteOn sets the gate on the stack alone, so a true value here shows that the stack
            // passed it on to its voices.
            EXPECT_TRUE(v->gate) << c.why;
        }
        EXPECT_EQ(fresh.pool.activeCount(), c.count) << c.why;
    }
}

TEST(UnisonVoiceManagerTest, ABusyPoolGivesFewerVoicesAndAnEmptyStackEndsAtOnce)
{
    Stacks s;
    // Twelve voices in stacks of five: 5 + 5 leaves 2 for the third note and 0 for the fourth. The
    // fourth still gets a stack, because stacks are counted apart from voices.
    s.manager.setUnisonCount(5);
    Manager::UnisonVoice* first = s.noteOn(40);
    Manager::UnisonVoice* second = s.noteOn(42);
    Manager::UnisonVoice* third = s.noteOn(44);
    EXPECT_EQ(first->getSubVoiceCount(), 5);
    EXPECT_EQ(second->getSubVoiceCount(), 5);
    EXPECT_EQ(third->getSubVoiceCount(), 2) << "the two voices left";
    EXPECT_TRUE(s.render(third)) << "it plays with the voices it got";
    Manager::UnisonVoice* fourth = s.noteOn(46);
    EXPECT_EQ(fourth->getSubVoiceCount(), 0);
    EXPECT_FALSE(s.render(fourth));
}

TEST(UnisonVoiceManagerTest, WithEveryStackInUseNothingIsAllocated)
{
    Stacks s;
    // Twelve notes use up the twelve stacks; the manager then answers null and does not take a
    // stack back itself.
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(s.noteOn(static_cast<std::uint8_t>(30 + i)), nullptr);
    EXPECT_EQ(s.manager.allocateVoice(), nullptr);
}

TEST(UnisonVoiceManagerTest, AVoiceThatEndsLeavesItsStackAndThePool)
{
    Stacks s;
    s.manager.setUnisonCount(3);
    Manager::UnisonVoice* stack = s.noteOn(40);
    auto* middle = static_cast<StackedVoice*>(stack->getSubVoice(1));
    auto* last = static_cast<StackedVoice*>(stack->getSubVoice(2));
    // Two frames are left of the eight rendered next, so this voice ends inside the block while
    // its neighbours play on and keep the stack alive.
    middle->remaining = 2;
    static_cast<StackedVoice*>(stack->getSubVoice(0))->loudness = 0.25f;
    last->loudness = 0.75f;
    middle->loudness = 0.5f;
    EXPECT_FLOAT_EQ(stack->level(), 0.75f) << "the loudest voice of the stack";
    EXPECT_TRUE(s.render(stack));
    EXPECT_EQ(stack->getSubVoiceCount(), 2);
    EXPECT_EQ(stack->getSubVoice(1), last) << "the last voice takes the ended one's place";
    EXPECT_EQ(s.pool.activeCount(), 2);
    // The voice still remembers position 2 from its start; it can learn the new one just from a
    // record passed to it, as legato does here.
    stack->legato(stack->event);
    EXPECT_EQ(last->position, 1) << "a later move tells it its new position";

    stack->release(stack->event);
    // The release left each voice four frames, and 16 frames pass that point, so both end within
    // this one call.
    EXPECT_FALSE(s.render(stack, 16)) << "false once every voice has ended";
    EXPECT_EQ(stack->getSubVoiceCount(), 0);
    EXPECT_EQ(s.pool.activeCount(), 0);
    EXPECT_FLOAT_EQ(stack->level(), 0.0f);
}

TEST(UnisonVoiceManagerTest, AStackStoppedAtOnceGivesItsVoicesBackWhenTheNextNoteComes)
{
    Stacks s;
    s.manager.setUnisonCount(6);
    Manager::UnisonVoice* a = s.noteOn(40);
    Manager::UnisonVoice* b = s.noteOn(42);
    // These voices only count the stop, so they stay active in the pool under a stack that is
    // about to be retired.
    a->stopNow();
    b->stopNow();
    EXPECT_EQ(static_cast<StackedVoice*>(a->getSubVoice(0))->stops, 1);
    // The synth retires both stacks; their twelve voices were never rendered to their end.
    s.manager.removeAt(0);
    // With one of the two stacks gone, the other is at index 0.
    s.manager.removeAt(0);
    // Retiring a stack does not by itself return its voices, so the pool still has none free.
    ASSERT_EQ(s.pool.activeCount(), 12);
    // The allocation has to bring back the voices of retired stacks before it asks the pool for
    // new ones; otherwise this stack would get 0 of its 6.
    Manager::UnisonVoice* c = s.noteOn(44);
    EXPECT_EQ(c->getSubVoiceCount(), 6);
    Manager::UnisonVoice* d = s.noteOn(46);
    EXPECT_EQ(d->getSubVoiceCount(), 6) << "no voice stays lost with a stack that is free";
}

TEST(UnisonVoiceManagerTest, ThePedalLiftedAfterTheKeyReleasesTheStackOnce)
{
    Stacks s;
    s.manager.setUnisonCount(2);
    Manager::UnisonVoice* stack = s.noteOn(40);
    stack->setSustain(true);
    // The key goes up by clearing the gates by hand, without a release call, so a release counted
    // below can come only from the pedal. Two would mean that both the stack and the voice acted
    // on it.
    stack->gate = false;
    for (std::int32_t i = 0; i < stack->getSubVoiceCount(); ++i)
        stack->getSubVoice(i)->gate = false;
    stack->setSustain(false);
    for (std::int32_t i = 0; i < stack->getSubVoiceCount(); ++i)
        EXPECT_EQ(static_cast<StackedVoice*>(stack->getSubVoice(i))->releases, 1);
}

TEST(UnisonVoiceManagerTest, EightFreeVoicesGoToTheFirstStackOfEightAndTheNextIsEmpty)
{
    // The instance of 64 voices in stacks of up to eight, with all but eight voices busy.
    std::vector<StackedVoice> voices(64);
    VoiceManager<64> pool;
    for (std::int32_t i = 0; i < 64; ++i)
        pool.setVoice(i, &voices[static_cast<std::size_t>(i)]);
    // Taken straight from the pool, so no stack owns these voices and the manager cannot bring
    // them back: 64 - 56 = 8 remain.
    for (std::int32_t i = 0; i < 56; ++i)
        ASSERT_NE(pool.allocateVoice(), nullptr);
    UnisonVoiceManager<64, 8> manager{&pool};
    manager.setUnisonCount(8);
    // Neither stack is started, yet the counts below already hold: a stack takes its voices when
    // it is allocated.
    auto* first = static_cast<UnisonVoiceManager<64, 8>::UnisonVoice*>(manager.allocateVoice());
    auto* second = static_cast<UnisonVoiceManager<64, 8>::UnisonVoice*>(manager.allocateVoice());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getSubVoiceCount(), 8);
    EXPECT_EQ(second->getSubVoiceCount(), 0);
    std::vector<float> l(8), r(8);
    EXPECT_FALSE(second->render(l.data(), r.data(), 8)) << "an empty stack ends at once";
    // Two stacks are out already, so 62 more make 64. Stacks without voices count as used like the
    // others.
    for (std::int32_t i = 2; i < 64; ++i)
        ASSERT_NE(manager.allocateVoice(), nullptr);
    EXPECT_EQ(manager.allocateVoice(), nullptr) << "all 64 stacks in use";
}
