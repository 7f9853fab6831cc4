/*
 * Tests how voices travel between a fixed pool and the list of active voices: a note takes one
 * from the pool, rendering or a stop gives it back, and its observer is told. The voices here only
 * add a constant and record their calls, so sums in the buffers and counters show which voices
 * were reached. Further tests cover the polyphony limit, the sustain pedal, deferred and immediate
 * stops, and that the audio path allocates no memory.
 */
#include "framework/voices/IVoiceWithFadeout.h"
#include "framework/voices/LockFreePtrPool.h"
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceManagerHolder.h"
#include "framework/singletons/DummyMutex.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using Tamber::IVoice;
using Tamber::VoiceManagerHolder;

// A voice that adds a constant to its channels and keeps what it was told, in
// fixed-size fields so that the audio-path tests see no allocation of its own.
class ToneVoice : public Tamber::IVoiceWithFadeout
{
public:
    // Voices that only serve as observers are built with a null owner; they are never played.
    explicit ToneVoice(VoiceManagerHolder* owner, int channels = 1) : IVoiceWithFadeout(owner), channels(channels) {}

    int getNumChannels() override { return channels; }

    // Adds to the outputs instead of overwriting them, so several voices sum up. The result tells
    // the manager whether the voice goes on; false makes it leave the active list after this pass.
    bool render(float**, float** outputs, int offset, int frames) noexcept override
    {
        ++renders;
        for (int c = 0; c < channels; ++c)
            for (int i = offset; i < offset + frames; ++i)
                outputs[c][i] += level;
        return keepSounding;
    }

    void noteOff(int ch, int n, int vel) override
    {
        // The base class keeps the gate and fade state that the manager reads, so it has to see
        // the call too.
        IVoiceWithFadeout::noteOff(ch, n, vel);
        ++noteOffs;
        lastNoteOffChannel = ch;
        lastNoteOffVelocity = vel;
    }
    void reset() override { ++resets; }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    void pitchBend(int, float value) override { bend = value; }
    void setParameter(int index, float value, float previous) override
    {
        lastParameter = index;
        lastValue = value;
        lastPrevious = previous;
    }
    void observedVoiceFinished(IVoice*) override { ++childrenFinished; }

    int channels;
    float level = 0.25f;
    bool keepSounding = true;
    int renders = 0;
    int noteOffs = 0;
    // Not -1, because allNotesOff(-1) passes that channel on and a test must be able to tell it
    // from no call.
    int lastNoteOffChannel = -100;
    int lastNoteOffVelocity = -1;
    int resets = 0;
    int suspends = 0;
    int resumes = 0;
    float bend = -1.0f;
    int lastParameter = -1;
    float lastValue = -1.0f;
    float lastPrevious = 0.0f;
    int childrenFinished = 0;
};

// Counts polyphony overflows; optionally hands out spare voices when the pool is empty.
class CountingManager : public Tamber::VoiceManager<ToneVoice>
{
public:
    using VoiceManager::VoiceManager;

    // Only records the call and stops no voice, so the tests see what the base does by itself when
    // the limit is passed.
    void onPolyphonyExceeded(IVoice* newVoice) override
    {
        ++exceeded;
        lastExceeded = newVoice;
    }

    // Null by default, which makes a note on an empty pool fail.
    IVoice* createVoice(std::uint8_t, std::uint8_t, std::uint8_t, IVoice*) override { return spare; }

    int exceeded = 0;
    IVoice* lastExceeded = nullptr;
    IVoice* spare = nullptr;
};

// Output buffers of two channels, 64 frames.
struct Buffers
{
    static constexpr int frames = 64;
    std::array<std::array<float, frames>, 2> data{};
    // Points into this object's own data, so a copy of Buffers would still write to the original.
    std::array<float*, 2> pointers{data[0].data(), data[1].data()};
    float** get() { return pointers.data(); }
};

class VoiceManagerTest : public ::testing::Test
{
protected:
    // Builds a manager with a filled pool and installs it in the holder. The previous manager
    // comes back from the exchange and is deleted, so a reference from an earlier call is dead
    // after the next one.
    CountingManager& make(std::size_t capacity, int outputs = 2, int voiceChannels = 1)
    {
        auto* created = new CountingManager(outputs, capacity);
        created->fillPool(&owner, voiceChannels);
        delete owner.exchangeVoiceManager(created);
        return *created;
    }

    // The cast holds because the pool is filled with ToneVoice objects and the spare is one too.
    ToneVoice* tone(IVoice* voice) { return static_cast<ToneVoice*>(voice); }

    VoiceManagerHolder owner;
    Buffers buffers;
};

TEST_F(VoiceManagerTest, CapacityEightAllowsFourVoicesBeforeTheLimitIsReported)
{
    auto& manager = make(8);
    // The limit is half the capacity. The other half is room for voices that still fade or ring
    // out, so the fifth note below is reported and yet finds a voice.
    EXPECT_EQ(manager.getPolyphonyLimit(), 4u);
    for (std::uint8_t n = 0; n < 4; ++n)
        manager.noteOn(60 + n, 100, 0, nullptr);
    EXPECT_EQ(manager.exceeded, 0);

    IVoice* fifth = manager.noteOn(70, 100, 0, nullptr);
    EXPECT_EQ(manager.exceeded, 1);
    EXPECT_EQ(manager.lastExceeded, fifth);
    EXPECT_EQ(manager.getNumActiveVoices(), 5u) << "the base still plays the new voice";
}

TEST_F(VoiceManagerTest, ASingleVoiceManagerHasLimitOneAndReportsEveryFurtherNote)
{
    auto& manager = make(1);
    EXPECT_EQ(manager.getPolyphonyLimit(), 1u);
    manager.noteOn(60, 100, 0, nullptr);
    EXPECT_EQ(manager.exceeded, 0);

    // The only pooled voice is already playing, so the second note has to come from createVoice.
    // It is returned and reported, but the active list has no slot for it.
    ToneVoice spare(&owner);
    manager.spare = &spare;
    IVoice* second = manager.noteOn(62, 100, 0, nullptr);
    EXPECT_EQ(second, &spare) << "an empty pool asks createVoice";
    EXPECT_EQ(manager.exceeded, 1);
    EXPECT_EQ(manager.lastExceeded, &spare);
    EXPECT_EQ(manager.getNumActiveVoices(), 1u) << "the active list holds no more than the pool";
}

TEST_F(VoiceManagerTest, AnEmptyPoolWithoutCreateVoiceDropsTheNote)
{
    auto& manager = make(2);
    EXPECT_NE(manager.noteOn(60, 100, 0, nullptr), nullptr);
    EXPECT_NE(manager.noteOn(61, 100, 0, nullptr), nullptr);
    // Nothing is left in the pool and spare is null.
    EXPECT_EQ(manager.noteOn(62, 100, 0, nullptr), nullptr);
    EXPECT_EQ(manager.getNumActiveVoices(), 2u);
}

TEST_F(VoiceManagerTest, VelocityZeroOrAbove127StartsAnAlreadyReleasedVoice)
{
    struct Case
    {
        std::uint8_t velocity;
        int releaseVelocity;
    };
    // The expected release velocity is the velocity negated in eight bits: 256 - 200 = 56 and 256
    // - 128 = 128, while 0 stays 0.
    for (const Case c : {Case{0, 0}, Case{128, 128}, Case{200, 56}})
    {
        // Each turn replaces the manager, so the counts start from fresh voices.
        auto& manager = make(4);
        auto* voice = tone(manager.noteOn(60, c.velocity, 2, nullptr));
        ASSERT_NE(voice, nullptr);
        EXPECT_FALSE(voice->gate) << int(c.velocity);
        EXPECT_EQ(voice->noteOffs, 1) << int(c.velocity);
        EXPECT_EQ(voice->lastNoteOffVelocity, c.releaseVelocity) << int(c.velocity);
        EXPECT_EQ(manager.getNumActiveVoices(), 1u) << "it still plays its release";
    }
}

TEST_F(VoiceManagerTest, NoteOnStoresTheNoteAndTellsTheObserver)
{
    auto& manager = make(4);
    // Adds a record of the started voice, since ToneVoice itself only counts the finished ones.
    struct Parent : ToneVoice
    {
        using ToneVoice::ToneVoice;
        void observedVoiceStarted(IVoice* v) override { startedVoice = v; }
        IVoice* startedVoice = nullptr;
    } observer(nullptr);
    auto* voice = tone(manager.noteOn(64, 90, 5, &observer));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(observer.startedVoice, voice);
    EXPECT_EQ(voice->observer, &observer);
    EXPECT_EQ(voice->note, 64);
    EXPECT_EQ(voice->velocity, 90);
    EXPECT_EQ(voice->channel, 5);
    EXPECT_TRUE(voice->gate);
    manager.stopAllVoices(false); // the observer goes before the manager
}

TEST_F(VoiceManagerTest, NoteOffReleasesOnlyOpenVoicesOfThatChannelAndNote)
{
    auto& manager = make(8);
    // The other two voices differ from this one in just the channel or just the note, so matching
    // on one of them alone would fail.
    auto* target = tone(manager.noteOn(60, 100, 1, nullptr));
    auto* otherChannel = tone(manager.noteOn(60, 100, 2, nullptr));
    auto* otherNote = tone(manager.noteOn(61, 100, 1, nullptr));
    manager.noteOff(60, 33, 1);
    EXPECT_EQ(target->noteOffs, 1);
    EXPECT_EQ(target->lastNoteOffVelocity, 33);
    EXPECT_EQ(otherChannel->noteOffs, 0);
    EXPECT_EQ(otherNote->noteOffs, 0);
    manager.noteOff(60, 33, 1);
    EXPECT_EQ(target->noteOffs, 1) << "a closed gate is not released twice";
}

TEST_F(VoiceManagerTest, SustainHoldsTheNoteAndReleasesItWithTheRememberedVelocity)
{
    auto& manager = make(4);
    auto* voice = tone(manager.noteOn(60, 100, 3, nullptr));
    auto* quiet = tone(manager.noteOn(62, 100, 3, nullptr));
    manager.setSustain(3, true);
    manager.noteOff(60, 45, 3);
    // Zero is also what pendingReleaseVelocity shows once nothing is held, as checked below, so a
    // held 0 is kept as 1 to remain visible as waiting.
    manager.noteOff(62, 0, 3);
    EXPECT_FALSE(voice->gate);
    EXPECT_EQ(voice->noteOffs, 0) << "held, not released";
    EXPECT_EQ(voice->pendingReleaseVelocity, 45);
    EXPECT_TRUE(manager.processReplacing(nullptr, buffers.get(), 0, Buffers::frames));
    EXPECT_EQ(voice->renders, 1) << "keeps sounding while held";

    // The pedal is already down. Only the change from down to up releases the held notes.
    manager.setSustain(3, true);
    EXPECT_EQ(voice->noteOffs, 0) << "no change of state, nothing released";
    manager.setSustain(3, false);
    EXPECT_EQ(voice->noteOffs, 1);
    EXPECT_EQ(voice->lastNoteOffVelocity, 45);
    EXPECT_EQ(voice->pendingReleaseVelocity, 0);
    EXPECT_EQ(quiet->lastNoteOffVelocity, 1) << "a held release velocity of 0 is kept as 1";
}

TEST_F(VoiceManagerTest, ChannelsAbove15HaveNoSustainPedal)
{
    auto& manager = make(4);
    for (const int channel : {16, 127, 255})
    {
        auto* voice = tone(manager.noteOn(60, 100, static_cast<std::uint8_t>(channel), nullptr));
        // The pool hands the same voice out again in the next turn, with its old counters, so the
        // test compares with the count before and not with 0. Stopping all voices at the end of
        // the turn is what puts it back.
        const int before = voice->noteOffs;
        manager.setSustain(channel, true);
        EXPECT_FALSE(manager.isSustainDown(channel));
        manager.noteOff(60, 20, static_cast<std::uint8_t>(channel));
        EXPECT_EQ(voice->noteOffs, before + 1) << "released at once on channel " << channel;
        manager.stopAllVoices(false);
    }
    // A negative channel must be refused as well, not used as an index.
    manager.setSustain(-1, true);
    EXPECT_FALSE(manager.isSustainDown(-1));
}

TEST_F(VoiceManagerTest, AllNotesOffReachesTheChannelOrEveryChannel)
{
    auto& manager = make(8);
    auto* a = tone(manager.noteOn(60, 100, 0, nullptr));
    auto* b = tone(manager.noteOn(61, 100, 9, nullptr));
    manager.allNotesOff(9);
    EXPECT_EQ(a->noteOffs, 0);
    EXPECT_EQ(b->noteOffs, 1);
    EXPECT_EQ(b->lastNoteOffVelocity, 127);

    // Channel -1 stands for all channels. Voice b had its gate closed by the call before and is
    // still told again, unlike with noteOff, which skips closed gates.
    manager.allNotesOff(-1);
    EXPECT_EQ(a->noteOffs, 1);
    EXPECT_EQ(b->noteOffs, 2) << "every active voice, gate or not";
    EXPECT_EQ(a->lastNoteOffVelocity, 127);
    EXPECT_EQ(a->lastNoteOffChannel, -1) << "channel -1 is passed on";
}

TEST_F(VoiceManagerTest, PitchBendReachesOnlyTheChannelsVoices)
{
    auto& manager = make(4);
    auto* a = tone(manager.noteOn(60, 100, 0, nullptr));
    auto* b = tone(manager.noteOn(61, 100, 1, nullptr));
    manager.pitchBend(1, 0.75f);
    // Still the start value, so the call never arrived.
    EXPECT_EQ(a->bend, -1.0f);
    EXPECT_EQ(b->bend, 0.75f);
}

TEST_F(VoiceManagerTest, DeferredStopLeavesVoicesUntilTheNextRender)
{
    auto& manager = make(4);
    ToneVoice parent(nullptr);
    manager.noteOn(60, 100, 0, &parent);
    manager.noteOn(61, 100, 0, &parent);
    // Only marks the voices. They stay in the list, and their observer hears nothing, until the
    // next render removes them.
    manager.stopAllVoices(true);
    EXPECT_EQ(manager.getNumActiveVoices(), 2u);
    EXPECT_EQ(parent.childrenFinished, 0);

    // False because no voice is left sounding. This pass must also come before parent goes out of
    // scope, since the voices still point to it.
    EXPECT_FALSE(manager.processReplacing(nullptr, buffers.get(), 0, Buffers::frames));
    EXPECT_EQ(manager.getNumActiveVoices(), 0u);
    EXPECT_EQ(parent.childrenFinished, 2);
    // The top is the number of idle voices, so 4 means that the whole pool is back.
    EXPECT_EQ(manager.getPool().getTop(), 4u);
    EXPECT_EQ(buffers.data[0][0], 0.0f) << "killed voices are not rendered";
}

TEST_F(VoiceManagerTest, ImmediateStopEmptiesTheListAtOnce)
{
    auto& manager = make(4);
    ToneVoice parent(nullptr);
    manager.noteOn(60, 100, 0, &parent);
    manager.noteOn(61, 100, 0, &parent);
    // Does the removal, the notice to the observer and the return to the pool within this call,
    // with no render needed.
    manager.stopAllVoices(false);
    EXPECT_EQ(manager.getNumActiveVoices(), 0u);
    EXPECT_EQ(parent.childrenFinished, 2);
    EXPECT_EQ(manager.getPool().getTop(), 4u);
}

TEST_F(VoiceManagerTest, ThePoolIsLastInFirstOut)
{
    Tamber::LockFreePtrPool<int, Tamber::DummyMutex> pool(3);
    int* items[3] = {new int(0), new int(1), new int(2)};
    for (int* item : items)
        ASSERT_TRUE(pool.add(item));
    EXPECT_FALSE(pool.add(nullptr));
    int* a = pool.take();
    int* b = pool.take();
    // The items went in as 0, 1, 2, so the last one added comes out first.
    EXPECT_EQ(a, items[2]);
    EXPECT_EQ(b, items[1]);
    pool.giveBack(a);
    pool.giveBack(b);
    EXPECT_EQ(pool.take(), b) << "the item given back last comes out first";
    int stranger = 7;
    // Never came from this pool. Item 0 and a are idle at this point, so a count of 3 would mean
    // that it was taken in.
    pool.giveBack(&stranger);
    EXPECT_EQ(pool.getTop(), 2u) << "an item that is not in use here is ignored";

    auto& manager = make(4);
    IVoice* first = manager.noteOn(60, 100, 0, nullptr);
    manager.noteOn(61, 100, 0, nullptr);
    // Puts the voice back on top of the pool, ahead of the two that were never used, so the next
    // note gets it.
    first->release();
    EXPECT_EQ(manager.noteOn(62, 100, 0, nullptr), first);
}

TEST_F(VoiceManagerTest, VoicesThatStopSoundingLeaveAndTheRestAreRenderedOnce)
{
    auto& manager = make(8);
    std::vector<ToneVoice*> voices;
    for (std::uint8_t n = 0; n < 4; ++n)
        voices.push_back(tone(manager.noteOn(60 + n, 100, 0, nullptr)));
    // Voices 0 and 2 end in this pass. Filling a gap with another voice from the list means the
    // same slot must be visited again, or the moved voice would miss its render. The ending voices
    // still add their last block, so the sum is 4 * 0.25 = 1.
    voices[0]->keepSounding = false;
    voices[2]->keepSounding = false;

    EXPECT_TRUE(manager.processReplacing(nullptr, buffers.get(), 0, Buffers::frames));
    for (auto* voice : voices)
        EXPECT_EQ(voice->renders, 1) << "the voice moved into a gap is rendered in the same pass";
    EXPECT_EQ(manager.getNumActiveVoices(), 2u);
    EXPECT_TRUE(manager.isActiveVoice(voices[1]));
    EXPECT_TRUE(manager.isActiveVoice(voices[3]));
    EXPECT_FLOAT_EQ(buffers.data[0][10], 1.0f) << "the four voices add";
}

TEST_F(VoiceManagerTest, AMonoVoiceFeedsEveryOutputChannel)
{
    auto& manager = make(4, 2, 1);
    manager.noteOn(60, 100, 0, nullptr);
    manager.noteOn(61, 100, 0, nullptr);
    // A value no voice produces: it shows that the frames from 8 to 23 are replaced, old content
    // included, and that 7 and 24 are left alone.
    buffers.data[1].fill(9.0f);
    manager.processReplacing(nullptr, buffers.get(), 8, 16);
    EXPECT_FLOAT_EQ(buffers.data[0][8], 0.5f);
    EXPECT_FLOAT_EQ(buffers.data[1][8], 0.5f) << "channel 0 is copied into channel 1 after the sum";
    EXPECT_FLOAT_EQ(buffers.data[1][23], 0.5f);
    EXPECT_EQ(buffers.data[1][7], 9.0f) << "outside the frames nothing is touched";
    EXPECT_EQ(buffers.data[1][24], 9.0f);
}

TEST_F(VoiceManagerTest, AccumulatingAddsToWhatTheOutputsHold)
{
    // The voices have two channels like the outputs, so each channel gets its own 0.25 and none is
    // copied from the other.
    auto& manager = make(4, 2, 2);
    manager.noteOn(60, 100, 0, nullptr);
    buffers.data[0].fill(1.0f);
    buffers.data[1].fill(2.0f);
    manager.processAccumulating(nullptr, buffers.get(), 0, Buffers::frames);
    EXPECT_FLOAT_EQ(buffers.data[0][0], 1.25f);
    EXPECT_FLOAT_EQ(buffers.data[1][0], 2.25f);
}

TEST_F(VoiceManagerTest, FadingVoicesAreCountedAtRender)
{
    auto& manager = make(4);
    auto* a = tone(manager.noteOn(60, 100, 0, nullptr));
    manager.noteOn(61, 100, 0, nullptr);
    a->startFadeOut(a->defaultFadeStep);
    // The count of fading voices is taken during this pass, so it must run before the count is
    // read.
    manager.processReplacing(nullptr, buffers.get(), 0, Buffers::frames);
    EXPECT_EQ(manager.getNumFadingVoices(), 1);
}

TEST_F(VoiceManagerTest, FinishedVoicesAreRemovedOnRequest)
{
    auto& manager = make(4);
    auto* a = tone(manager.noteOn(60, 100, 0, nullptr));
    auto* b = tone(manager.noteOn(61, 100, 0, nullptr));
    auto* c = tone(manager.noteOn(62, 100, 0, nullptr));
    // A step of 0 finishes the voice at once, without a render. The two finished voices stand on
    // either side of b, so the removal has to close a gap before it and drop the end of the list.
    a->startFadeOut(0.0f);
    c->startFadeOut(0.0f);
    manager.removeFinishedVoices();
    EXPECT_EQ(manager.getNumActiveVoices(), 1u);
    EXPECT_EQ(manager.getActiveVoice(0), b);
    EXPECT_EQ(manager.getLastActiveVoice(), b);
    EXPECT_EQ(manager.getActiveVoice(1), nullptr);
}

TEST_F(VoiceManagerTest, ResetSuspendResumeAndParametersReachTheRightVoices)
{
    auto& manager = make(4);
    auto* active = tone(manager.noteOn(60, 100, 0, nullptr));
    manager.resetAllVoices();
    // getPoolVoice also reaches voices that are in use, so this loop covers the active one too.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(tone(manager.getPoolVoice(i))->resets, 1) << "active and idle voices are reset, pool slot " << i;

    manager.suspend();
    manager.resume();
    manager.setVoicesParameter(5, 0.25f);
    EXPECT_EQ(active->suspends, 1);
    EXPECT_EQ(active->resumes, 1);
    EXPECT_EQ(active->lastParameter, 5);
    EXPECT_EQ(active->lastValue, 0.25f);
    // Passed by the manager as the previous value when the caller gives none; the voice itself
    // starts with 0.
    EXPECT_EQ(active->lastPrevious, -1.0f);
    // The pool hands out its last voice first, so after a single note slot 0 is still idle. Unlike
    // a reset, the other calls reach only active voices.
    auto* idle = tone(manager.getPoolVoice(0));
    EXPECT_EQ(idle->suspends, 0);
    EXPECT_EQ(idle->lastParameter, -1);
}

TEST_F(VoiceManagerTest, AddActiveVoiceChecksTheLimitOnlyWhenAsked)
{
    auto& manager = make(2);
    // Taken straight from the pool, past noteOn, so that addActiveVoice is tested by itself.
    IVoice* a = manager.getPool().take();
    IVoice* b = manager.getPool().take();
    manager.addActiveVoice(a, true);
    manager.addActiveVoice(b, false);
    EXPECT_EQ(manager.exceeded, 0);
    EXPECT_EQ(manager.getNumActiveVoices(), 2u);
    // With false the voices are only marked and stay in the list, so the flag can be read; with
    // true they are also removed.
    manager.killAllVoices(false);
    EXPECT_TRUE(a->kill);
    manager.killAllVoices(true);
    EXPECT_EQ(manager.getNumActiveVoices(), 0u);
}

TEST_F(VoiceManagerTest, DestroyingTheManagerFinishesItsVoices)
{
    ToneVoice parent(nullptr);
    // Not given to the holder, so the test deletes it itself, while parent is still alive to be
    // told.
    auto* manager = new CountingManager(2, 4);
    manager->fillPool(&owner, 1);
    manager->noteOn(60, 100, 0, &parent);
    delete manager;
    EXPECT_EQ(parent.childrenFinished, 1);
}

TEST_F(VoiceManagerTest, NoteOnRenderAndNoteOffAllocateNothing)
{
    auto& manager = make(8);
    // Uses the pedal once before counting starts, so that any setup on first use is left out of
    // the count.
    manager.setSustain(0, true);
    manager.setSustain(0, false);
    TestSupport::AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        // Six notes pass the limit of four, so the report of too many voices is part of the
        // measured path.
        for (std::uint8_t n = 0; n < 6; ++n)
            manager.noteOn(60 + n, 100, 0, nullptr);
        manager.processReplacing(nullptr, buffers.get(), 0, Buffers::frames);
        for (std::uint8_t n = 0; n < 6; ++n)
            manager.noteOff(60 + n, 64, 0);
        manager.setSustain(0, true);
        // Velocity 0 starts a voice that is already released, here with the pedal down.
        manager.noteOn(72, 0, 0, nullptr);
        manager.setSustain(0, false);
        // Each round takes seven of the eight voices. The deferred stop and the render after it
        // give them back; without them the next round would run out of voices and test less.
        manager.stopAllVoices(true);
        manager.processReplacing(nullptr, buffers.get(), 0, Buffers::frames);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
