/*
 * Checks how a voice fades, tracks its note and gate, and tells its observer, then how it takes
 * order numbers and returns to the pool through a manager. The fade, note and observer tests drive
 * voices with no owner by direct calls, so nothing but the voice's own state is involved. The
 * fixture at the end builds a manager, fills its pool and publishes it through an owner before
 * each test. The stub voice serves both as the voice under test and as the observer that records
 * callbacks.
 */
#include "framework/voices/IVoiceManager.h"
#include "framework/voices/IVoiceWithFadeout.h"
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceManagerHolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Tamber::IVoice;
using Tamber::IVoiceWithFadeout;
using Tamber::VoiceManagerHolder;

// A fading voice with no sound of its own; it keeps what observers hear.
class FadingVoice : public IVoiceWithFadeout
{
public:
    // Without an owner a voice can reach no manager, which is enough for the tests that only look
    // at fades, notes and observers.
    explicit FadingVoice(VoiceManagerHolder* owner = nullptr) : IVoiceWithFadeout(owner) {}

    int getNumChannels() override { return 1; }
    bool render(float**, float**, int, int) noexcept override { return true; }

    void observedVoiceStarted(IVoice* voice) override { started.push_back(voice); }
    void observedVoiceFinished(IVoice* voice) override { finished.push_back(voice); }
    void observedVoiceDestroyed(IVoice* voice) override { destroyed.push_back(voice); }

    std::vector<IVoice*> started;
    std::vector<IVoice*> finished;
    std::vector<IVoice*> destroyed;
};

TEST(VoiceFade, FadeOutFollowsTheSquaredLevelAndEndsAtTheCallAfterSilence)
{
    FadingVoice voice;
    // A step of 1/128 is exact in binary, so 128 subtractions land on exactly 0 and the level can
    // be compared without tolerance below.
    voice.startFadeOut(1.0f / 128.0f);
    EXPECT_TRUE(voice.isFadingOut());
    for (int k = 1; k <= 128; ++k)
    {
        // Each call steps the level first and then returns its square: the first call already
        // gives (127/128)^2, and at k = 64 the level 0.5 gives a gain of 0.25.
        const float level = 1.0f - static_cast<float>(k) / 128.0f;
        ASSERT_FLOAT_EQ(voice.nextFadeGain(), level * level) << "sample " << k;
        ASSERT_FALSE(voice.isFinished()) << "a level of exactly 0 is not yet the end, sample " << k;
    }
    EXPECT_EQ(voice.fadeLevel, 0.0f);
    // Call 129 finds the level already at 0; this call, not the one that reached 0, marks the
    // voice finished.
    EXPECT_EQ(voice.nextFadeGain(), 0.0f);
    EXPECT_TRUE(voice.isFadedOut());
    EXPECT_TRUE(voice.isFinished());
    EXPECT_FALSE(voice.isFadingOut()) << "the step stops once silent";
}

TEST(VoiceFade, AFadeOutOfStepZeroEndsTheVoiceAtOnce)
{
    FadingVoice voice;
    // A step of 0 would never lower the level, so it has to mean an immediate end rather than an
    // endless fade.
    voice.startFadeOut(0.0f);
    EXPECT_TRUE(voice.isFinished());
    EXPECT_EQ(voice.fadeLevel, 0.0f);
}

TEST(VoiceFade, FadeInReachesFullGainInItsLengthAndHolds)
{
    FadingVoice voice;
    voice.startFadeIn(1.0f / 64.0f);
    EXPECT_TRUE(voice.isFadingIn());
    EXPECT_EQ(voice.fadeLevel, 0.0f);
    float gain = 0.0f;
    for (int k = 1; k <= 64; ++k)
    {
        // The fade-in uses the same squared curve upwards: at k = 32 the level 0.5 gives a gain of
        // 0.25.
        gain = voice.nextFadeGain();
        const float level = static_cast<float>(k) / 64.0f;
        ASSERT_FLOAT_EQ(gain, level * level) << "sample " << k;
    }
    EXPECT_EQ(gain, 1.0f);
    // Further calls must stay at exactly 1, neither overshooting nor marking the voice finished.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(voice.nextFadeGain(), 1.0f);
    EXPECT_FALSE(voice.isFadingIn());
    EXPECT_FALSE(voice.isFinished());
}

TEST(VoiceFade, StartOnAFadingVoiceResetsItToFullLevelWithNoFade)
{
    // The sign only selects the case within this test: 1/128 is a running fade-out, 0 an already
    // finished one, and -1/64 stands for a fade-in of step 1/64.
    for (const float step : {1.0f / 128.0f, 0.0f, -1.0f / 64.0f})
    {
        FadingVoice voice;
        if (step >= 0.0f)
            voice.startFadeOut(step);
        else
            voice.startFadeIn(-step);
        // Moves the level off its starting value, to 127/128 or 1/64 in the running fades, so
        // start() has something to undo.
        voice.nextFadeGain();
        voice.start();
        EXPECT_EQ(voice.fadeLevel, 1.0f) << step;
        EXPECT_EQ(voice.fadeStep, 0.0f) << step;
        EXPECT_FALSE(voice.isFinished()) << step;
    }
}

TEST(VoiceFade, AStolenVoiceFadesOverTheDefault128Samples)
{
    FadingVoice voice;
    EXPECT_EQ(voice.defaultFadeStep, 0.0078125f);
}

TEST(VoiceNotes, NoteOnOpensTheGateAndNoteOffClosesIt)
{
    FadingVoice voice;
    // Plants a held release velocity first, so the 0 expected after noteOn shows that it was
    // cleared and not merely never set.
    voice.holdForSustain(5);
    voice.noteOn(3, 60, 100);
    EXPECT_EQ(voice.channel, 3);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.velocity, 100);
    EXPECT_TRUE(voice.gate);
    EXPECT_EQ(voice.pendingReleaseVelocity, 0) << "a new note forgets a held release";

    voice.noteOff(3, 60, 40);
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.velocity, 100) << "the note-off velocity is not the note's";
}

TEST(VoiceNotes, HoldForSustainKeepsTheReleaseVelocityAndNeverZero)
{
    struct Case
    {
        std::uint8_t given;
        std::uint8_t kept;
    };
    // A fresh note shows 0 here, so a held release given as 0 is kept as 1 to stay distinguishable
    // from no held release. Other velocities pass unchanged.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{90, 90}, Case{127, 127}})
    {
        FadingVoice voice;
        voice.noteOn(0, 60, 100);
        voice.holdForSustain(c.given);
        EXPECT_FALSE(voice.gate);
        EXPECT_EQ(voice.pendingReleaseVelocity, c.kept) << int(c.given);
    }
}

TEST(VoiceNotes, SetNoteAndVelocityTakesTheLegatoFlagAndStoresTheNote)
{
    FadingVoice voice;
    voice.noteOn(0, 60, 100);
    // The flag is passed once as false and once as true; note and velocity are stored either way.
    voice.setNoteAndVelocity(64, 80, false);
    EXPECT_EQ(voice.note, 64);
    EXPECT_EQ(voice.velocity, 80);
    voice.setNoteAndVelocity(60, 90, true);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.velocity, 90);
    EXPECT_TRUE(voice.gate) << "a legato move does not retrigger the gate";
}

TEST(VoiceObserver, FinishTellsTheObserverOnceAndForgetsIt)
{
    FadingVoice parent;
    FadingVoice child;
    child.observer = &parent;
    child.finish();
    // The first call cleared the observer, so the second has nobody left to tell.
    child.finish();
    ASSERT_EQ(parent.finished.size(), 1u);
    EXPECT_EQ(parent.finished[0], &child);
    EXPECT_EQ(child.observer, nullptr);
}

TEST(VoiceObserver, DestroyingAVoiceTellsItsObserver)
{
    FadingVoice parent;
    IVoice* address = nullptr;
    {
        FadingVoice child;
        child.observer = &parent;
        // Kept only to compare with the recorded pointer; the child no longer exists by then, so
        // it must not be dereferenced. The parent is declared outside the inner scope because it
        // has to outlive the child it observes.
        address = &child;
    }
    ASSERT_EQ(parent.destroyed.size(), 1u);
    EXPECT_EQ(parent.destroyed[0], address);
}

// A voice's owner publishes its manager; order numbers and release go through it.
class OwnedVoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = new Tamber::VoiceManager<FadingVoice>(1, 4);
        // The pooled voices get the owner here and look up the manager through it, so it must be
        // published before the first note starts.
        manager->fillPool(&owner);
        owner.exchangeVoiceManager(manager);
    }

    VoiceManagerHolder owner;
    Tamber::VoiceManager<FadingVoice>* manager = nullptr;
};

TEST_F(OwnedVoices, StartAndNoteOffTakeOrderNumbersFromTheOwnersManager)
{
    // The manager takes the note first, whereas a voice's own noteOn takes the channel first.
    IVoice* a = manager->noteOn(60, 100, 0, nullptr);
    IVoice* b = manager->noteOn(62, 100, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->startOrder, 1u);
    EXPECT_EQ(b->startOrder, 2u);
    manager->noteOff(60, 0, 0);
    EXPECT_EQ(a->releaseOrder, 3u) << "start and release share one counter";
}

TEST_F(OwnedVoices, AVoiceWithoutAPublishedManagerTakesOrderZero)
{
    // The fixture has published a manager, but this voice has no owner to find it through, so its
    // order numbers fall back to 0.
    FadingVoice loose(nullptr);
    loose.start();
    loose.noteOff(0, 60, 0);
    EXPECT_EQ(loose.startOrder, 0u);
    EXPECT_EQ(loose.releaseOrder, 0u);
}

TEST_F(OwnedVoices, StartClearsTheKillFlag)
{
    IVoice* voice = manager->noteOn(60, 100, 0, nullptr);
    // Set by hand on a voice that is already active, so only the restart can clear it.
    voice->kill = true;
    voice->start();
    EXPECT_FALSE(voice->kill);
}

TEST_F(OwnedVoices, ReleaseLeavesTheActiveListAndReturnsToThePool)
{
    FadingVoice parent;
    // Only the first voice gets an observer; it sits at index 0 of the active list, with the
    // second voice at index 1.
    IVoice* a = manager->noteOn(60, 100, 0, &parent);
    IVoice* b = manager->noteOn(62, 100, 0, nullptr);
    ASSERT_EQ(manager->getNumActiveVoices(), 2u);
    ASSERT_EQ(parent.started.size(), 1u);

    a->release();
    EXPECT_EQ(manager->getNumActiveVoices(), 1u);
    EXPECT_EQ(manager->getActiveVoice(0), b) << "the last active voice takes the gap";
    ASSERT_EQ(parent.finished.size(), 1u);
    // Three of the four voices are back in the pool while one still plays.
    EXPECT_EQ(manager->getPool().getTop(), 3u);

    // A second release must not push the same voice into the pool again, which would raise the top
    // to 4 and let two notes share one voice.
    a->release();
    EXPECT_EQ(manager->getNumActiveVoices(), 1u) << "a voice that is not active changes nothing";
    EXPECT_EQ(manager->getPool().getTop(), 3u);
    EXPECT_EQ(parent.finished.size(), 1u);
}

} // namespace
