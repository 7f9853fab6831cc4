// The voice pool a patch's instruments share: stealing by level, users' own limits,
// the weighted search of the patch's list, and records built as the taking
// instrument's voice type.
#include <gtest/gtest.h>

#include <vector>

#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

/** A user outside a patch that remembers what the pool did to it. */
class RecordingUser : public Q7VoiceUser
{
public:
    // Sets the pool directly, since attachVoiceManager takes a patch and this user has none.
    explicit RecordingUser(Q7VoiceManager& pool) { voiceManager = &pool; }

    /** A voice the pool handed out, linked into this user's list as allocateVoice would. */
    Q7Voice* take(float level)
    {
        // Asks the pool itself and so passes by the user's own limit, which allocateVoice would
        // apply. The linking and counting below must then be done by hand, or the user could not
        // find the voice again when the pool takes it away.
        Q7Voice* voice = voiceManager->allocateVoice(this);
        if (voice)
        {
            // The old head has to be stored before head changes; the other way round the voice
            // would link to itself.
            voice->nextInUser = head;
            head = voice;
            ++heldVoices;
            voice->state = Q7Voice::handOutState;
            // Set after the hand-out, because the pool gives a new voice a very high level that
            // would keep it from being chosen as the quietest.
            voice->level = level;
        }
        return voice;
    }

    // Counts and then forwards to the base, like the two overrides below, so the real unlinking
    // still happens. Whether a residual came along tells a removal by the pool, which passes none,
    // from one made under the user's own limit.
    void removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override
    {
        ++removed;
        lastResidualGiven = residual != nullptr;
        Q7VoiceUser::removeVoice(voice, residual);
    }
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override
    {
        ++stolen;
        Q7VoiceUser::stealVoice(voice, residual);
    }
    void dropVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override
    {
        ++dropped;
        Q7VoiceUser::dropVoice(voice, residual);
    }

    int removed = 0;
    int stolen = 0;
    int dropped = 0;
    bool lastResidualGiven = false;
};

/** A voice type larger than Q7Voice that counts its constructions and destructions. */
struct CountedVoice : Q7Voice
{
    // Static, hence shared by all tests in the program; a test that reads the counters has to
    // reset them first.
    static inline int built = 0;
    static inline int ended = 0;
    CountedVoice() noexcept { ++built; }
    // Counts only when the record is ended through its virtual destructor as this type, and not as
    // a plain Q7Voice.
    ~CountedVoice() override { ++ended; }
    // Makes the type larger than Q7Voice, which the test of records that are too small depends on.
    double history[8] = {};
};

class CountedUser : public RecordingUser
{
public:
    using RecordingUser::RecordingUser;
    // Builds in storage the pool owns, so nothing is allocated and the voice must not be deleted
    // by its user. The size reported by getVoiceSize has to match the type built here, since the
    // pool compares it with its record size beforehand.
    Q7Voice* createVoiceIn(void* storage) noexcept override { return new (storage) CountedVoice(); }
    std::size_t getVoiceSize() const noexcept override { return sizeof(CountedVoice); }
};

} // namespace

TEST(Q7VoiceManagerTest, AFullPoolHandsTheQuietestVoiceToTheNewOwner)
{
    Q7VoiceManager pool(sizeof(Q7Voice), 4);
    RecordingUser first(pool);
    RecordingUser second(pool);
    const float levels[4] = {0.8f, 0.3f, 0.6f, 0.9f};
    std::vector<Q7Voice*> voices;
    for (float level : levels)
        voices.push_back(first.take(level));
    ASSERT_EQ(pool.getNumActiveVoices(), 4);

    // All four records are in use, so the pool must take one from the first user. 0.3 is the
    // lowest of the levels, which makes it the voice at index 1.
    Q7Voice* fifth = second.allocateVoice(0, nullptr);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->poolIndex, voices[1]->poolIndex) << "the record of the quietest voice (0.3) changes hands";
    EXPECT_EQ(first.removed, 1);
    EXPECT_FALSE(first.lastResidualGiven) << "the pool takes a voice away without a residual";
    EXPECT_EQ(first.getHeldVoices(), 3);
    EXPECT_EQ(fifth->owner, &second);
    EXPECT_EQ(fifth->level, 999999.875f) << "a voice just handed out is never the quietest";
    EXPECT_EQ(pool.getNumActiveVoices(), 4);
}

TEST(Q7VoiceManagerTest, TiesGoToTheNewerVoiceInThePoolAndToTheOlderInAUsersList)
{
    // Both levels are equal, so the scan order decides. The user's list runs newer, older and the
    // search settles on the later of the two; the pool also starts at the newest but stays with
    // it.
    Q7VoiceManager pool(sizeof(Q7Voice), 2);
    RecordingUser user(pool);
    Q7Voice* older = user.take(0.5f);
    Q7Voice* newer = user.take(0.5f);
    EXPECT_EQ(Q7VoiceManager::findQuietestVoice(user.getFirstVoice(), false), older)
        << "the unweighted search of a user's list (newest first) moves on at equal levels";

    RecordingUser thief(pool);
    Q7Voice* taken = thief.allocateVoice(0, nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->poolIndex, 1) << "the pool scans from the newest and keeps it at a tie";
    (void)newer;
}

TEST(Q7VoiceManagerTest, AUserAtItsLimitStealsItsOwnQuietestVoiceFirst)
{
    struct Case
    {
        bool stealPending;
        int stolen;
        int dropped;
        const char* why;
    };
    const Case cases[] = {
        {false, 1, 0, "a playing voice is stolen (the base steal gives it back at once)"},
        {true, 0, 1, "a voice whose steal is already queued is dropped at once"},
    };
    for (const Case& c : cases)
    {
        // The pool has eight records and the user may hold two, so what is stolen here comes from
        // the user's limit and not from a full pool.
        Q7VoiceManager pool(sizeof(Q7Voice), 8);
        RecordingUser user(pool);
        user.setVoiceLimit(2);
        Q7Voice* loud = user.allocateVoice(0, nullptr);
        loud->level = 0.9f;
        Q7Voice* quiet = user.allocateVoice(0, nullptr);
        quiet->level = 0.1f;
        // This flag alone separates the two cases: it sends the removal through dropVoice in place
        // of stealVoice.
        quiet->stealPending = c.stealPending;
        Q7VoiceResidual residual;
        quiet->outputLeft = 0.25f;
        ASSERT_NE(user.allocateVoice(0, &residual), nullptr);
        EXPECT_EQ(user.stolen, c.stolen) << c.why;
        EXPECT_EQ(user.dropped, c.dropped) << c.why;
        // One voice goes for the one that comes: 2 - 1 + 1 = 2.
        EXPECT_EQ(user.getHeldVoices(), 2) << c.why;
        EXPECT_FLOAT_EQ(residual.left, 0.25f) << "the removed voice's last output goes to the residual";
        EXPECT_EQ(pool.getNumActiveVoices(), 2);
    }
}

TEST(Q7VoiceManagerTest, TheWeightedSearchLetsOlderVoicesWinOnlyByTheirBias)
{
    struct Case
    {
        float levels[3]; // newest first
        int expected;
        const char* why;
    };
    // Without the bias index 2 would win both rows, having the lowest level in each. The newest
    // voice carries no bias, the second 1.0 and the third 0.9, so the first row compares 0.5, 1.2
    // and 1.0 and the second 3.0, 3.5 and 2.9.
    const Case cases[] = {
        {{0.5f, 0.2f, 0.1f}, 0, "0.2 + 1.0 and 0.1 + 0.9 are both above 0.5"},
        {{3.0f, 2.5f, 2.0f}, 2, "2.0 + 0.9 = 2.9 beats 3.0 and 2.5 + 1.0"},
    };
    for (const Case& c : cases)
    {
        Q7Voice voices[3];
        for (int i = 0; i < 3; ++i)
        {
            voices[i].level = c.levels[i];
            voices[i].state = 1;
            // The weighted search follows the patch's chain, so these voices need no pool or user,
            // just links from newest to oldest and a null at the end.
            voices[i].nextInPatch = i < 2 ? &voices[i + 1] : nullptr;
        }
        EXPECT_EQ(Q7VoiceManager::findQuietestVoice(&voices[0], true), &voices[c.expected]) << c.why;
    }
    EXPECT_EQ(Q7VoiceManager::findQuietestVoice(nullptr, true), nullptr);
}

TEST(Q7VoiceManagerTest, TheLimitIsHeldToThePoolAndLoweringItStealsLater)
{
    // The first argument is the size of a record in bytes and the second their number; the 64
    // expected below is the cap on the number.
    Q7VoiceManager pool(64, 100);
    EXPECT_EQ(pool.getPoolSize(), 64) << "a pool holds at most 64 records";
    // The return value is the limit really kept, so a caller can see that its request was cut.
    EXPECT_EQ(pool.setVoiceLimit(100), 64);
    EXPECT_EQ(pool.getVoiceLimit(), 64);

    Q7VoiceManager small(sizeof(Q7Voice), 4);
    RecordingUser user(small);
    user.take(0.5f);
    user.take(0.2f);
    small.setVoiceLimit(1);
    EXPECT_EQ(small.getNumActiveVoices(), 2) << "lowering the limit steals nothing at once";
    ASSERT_NE(user.take(0.7f), nullptr);
    EXPECT_EQ(user.removed, 1) << "the next allocation steals";
    Q7VoiceManager none(sizeof(Q7Voice), 2);
    // With nothing active there is no voice to steal, so the request fails, and the user's count
    // must stay untouched.
    none.setVoiceLimit(0);
    RecordingUser lonely(none);
    EXPECT_EQ(lonely.allocateVoice(0, nullptr), nullptr) << "limit 0 and nothing active: no voice";
    EXPECT_EQ(lonely.getHeldVoices(), 0);
}

TEST(Q7VoiceManagerTest, RecordsAreBuiltAsTheTakingInstrumentsVoiceAndEndedByTheirOwnDestructor)
{
    CountedVoice::built = CountedVoice::ended = 0;
    {
        // The inner scope ends the pool before the last two checks. The user is declared after the
        // pool and so is destroyed before it.
        Q7VoiceManager pool(sizeof(CountedVoice), 2);
        CountedUser user(pool);
        Q7Voice* voice = user.allocateVoice(0, nullptr);
        ASSERT_NE(voice, nullptr);
        EXPECT_NE(dynamic_cast<CountedVoice*>(voice), nullptr) << "the record is the instrument's voice type";
        EXPECT_EQ(voice->poolIndex, 0) << "the pool index survives the rebuild";
        EXPECT_EQ(CountedVoice::built, 1);
        user.releaseAllVoices();
        EXPECT_EQ(CountedVoice::ended, 1) << "giving the voice back ends it as its own type";
        // Left held when the scope closes, so it falls to the pool to end it: the second
        // destruction counted below.
        user.allocateVoice(0, nullptr);
    }
    EXPECT_EQ(CountedVoice::built, 2);
    EXPECT_EQ(CountedVoice::ended, 2) << "the pool ends what it holds through each voice's own destructor";

    // Records of plain Q7Voice size cannot hold the eight extra doubles; building there would
    // write past the record, so the size is checked before anything is built.
    Q7VoiceManager tight(sizeof(Q7Voice), 2);
    CountedUser tooLarge(tight);
    EXPECT_EQ(tooLarge.allocateVoice(0, nullptr), nullptr) << "a voice type larger than the records is refused";
}

TEST(Q7VoiceManagerTest, HandingOutAndGivingBackAllocateNothing)
{
    Q7VoiceManager pool(sizeof(CountedVoice), 4);
    CountedUser user(pool);
    // Starts after the pool and the user exist, so the storage they set up is not counted.
    TestSupport::AllocationCounter counter;
    // Ten requests on four records: the last six each have to steal, so the count covers that path
    // too.
    for (int i = 0; i < 10; ++i)
        user.allocateVoice(0, nullptr);
    pool.stealQuietestVoice(false);
    pool.stealQuietestVoice(true);
    user.releaseAllVoices();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(pool.getNumActiveVoices(), 0);
}

TEST(Q7VoiceUserTest, AttachingForgetsVoicesAndReleasingNothingDoesNothing)
{
    Q7VoiceManager pool(sizeof(Q7Voice), 4);
    RecordingUser user(pool);
    user.releaseAllVoices();
    EXPECT_EQ(user.getHeldVoices(), 0);
    user.take(0.5f);
    // Attaching clears the user's list and count but gives nothing back, so voices that should
    // return to the pool must be released before this call.
    user.attachVoiceManager(nullptr);
    EXPECT_EQ(user.getHeldVoices(), 0);
    EXPECT_EQ(pool.getNumActiveVoices(), 1) << "a forgotten voice stays active in the pool";
    EXPECT_EQ(user.allocateVoice(0, nullptr), nullptr) << "without a patch there is no pool";
}
