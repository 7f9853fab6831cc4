/*
 * Checks a tempo-synchronised ducker by feeding it a constant signal and reading the gain straight
 * from the output. Most tests use a variant on a playing transport, whose song position decides
 * when a division triggers the attack, hold and release. Others take away the tempo, the moving
 * position or the bar length to see that the grid still holds. Transport changes are announced
 * through tempoChanged() once the stream's position has been written, and the stage is then read
 * on both sides of the expected trigger frame.
 */
#include "dsplib/effects/dynamics/Pumper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DynamicsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Pumper;
using TestSupport::PumperOnAPlayingTransport;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

// At 120 BPM and 44.1 kHz a beat is 22050 frames; a fresh pumper triggers first at
// frame 22050. Attack at its 5 % default lasts 265 frames, the hold at 10 % 243 frames.
constexpr std::int64_t firstTrigger = 22050;
// Frame 22435, about the middle of the hold, which runs from 22315 to 22558. Being a frame or two
// off at either end does not matter there.
constexpr std::int64_t duringHold = firstTrigger + 265 + 120;

// With an input of 1.0 throughout, each output sample equals the gain applied to it.
std::vector<float> ones(std::int64_t frames)
{
    return std::vector<float>(static_cast<std::size_t>(frames), 1.0f);
}

} // namespace

TEST(Pumper, TheDuckDuringTheHoldFollowsDepth)
{
    struct Case
    {
        float depth;
        float gain;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, 0.0099f, "100 %: down to about 0.01 of the level"},
        {0.0f, 1.0f, "0 %: the floor is full level, nothing changes"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& pumper = bench.create<PumperOnAPlayingTransport>();
        pumper.setParameter(Pumper::Depth, c.depth);
        bench.prepare();
        const auto output = bench.run(ones(44100)).output.channel(0);
        // The last frame before the trigger must still be at full level, so a duck that starts
        // early fails here.
        EXPECT_NEAR(output[firstTrigger - 1], 1.0f, 1e-6f) << c.why;
        EXPECT_NEAR(output[duringHold], c.gain, 2e-4f) << c.why;
        // Frame 42050 lies after the release but before the next beat at 44100, so it shows full
        // recovery from one duck.
        EXPECT_NEAR(output[firstTrigger + 20000], 1.0f, 1e-3f) << c.why << ": back after the release";
    }
}

// At tempo 0 a beat has no finite length, so no division may be reached, even in a run that would
// hold four beats at 120 BPM.
TEST(Pumper, AtTempoZeroNothingTriggersAndTheGridReturnsWithTheTempo)
{
    Q7EffectBench bench;
    auto& pumper = bench.create<PumperOnAPlayingTransport>();
    bench.setTempo(0.0);
    const auto still = bench.run(ones(88200)).output.channel(0);
    EXPECT_LT(maxAbsDifference(still, ones(88200)), 1e-6f);
    EXPECT_EQ(pumper.stage(), Pumper::Idle);

    bench.setTempo(120.0);
    // The same instance goes on after two seconds without tempo. One beat's worth of frames has to
    // bring the next duck.
    const auto moving = bench.run(ones(22050)).output.channel(0);
    EXPECT_LT(*std::min_element(moving.begin(), moving.end()), 0.1f) << "the next division triggered";
}

TEST(Pumper, WithASongPositionThatNeverMovesEveryBlockSizeDucksOnTheSameGrid)
{
    // The engine's bridge hands its effects no song position: it stays at 0. The
    // divisions then count from the pumper's start, not from each block's first frame,
    // so that the ducks keep the tempo whatever the host's block size.
    constexpr std::int64_t length = 10 * 22050;
    constexpr std::int64_t division = 22050 / 2; // 1/8 at 120 BPM
    std::vector<float> reference;
    for (const std::int32_t block : {1, 3, 16, 100, 512, 4096})
    {
        TestSupport::Q7BenchSettings settings;
        // The bench is set up for the largest block of the list, and each run then asks for its
        // own size within that limit.
        settings.blockSize = 4096;
        Q7EffectBench bench(settings);
        auto& pumper = bench.create<Pumper>();
        pumper.setParameter(Pumper::Speed, 0.5f);       // 1/8
        pumper.setParameter(Pumper::ReleaseTime, 0.0f); // 10 ms: back at full level before the next
        bench.prepare();
        TestSupport::Q7RunOptions options;
        options.blockSize = block;
        const auto output = bench.run(ones(length), options).output.channel(0);
        // The first pass, with blocks of one frame, becomes the reference. Its spacing is checked
        // on its own, because comparing block sizes alone would not notice a grid that is wrong in
        // the same way for each.
        if (reference.empty())
        {
            reference = output;
            // Every duck starts a whole number of divisions after the first.
            std::vector<std::int64_t> starts;
            // A duck starts where the gain falls through 0.99. This works only if the gain has
            // risen above 0.99 again since the last duck, hence the short release.
            for (std::int64_t i = 1; i < length; ++i)
                if (output[i] < 0.99f && output[i - 1] >= 0.99f)
                    starts.push_back(i);
            ASSERT_GE(starts.size(), 15u);
            // Starts are measured from the first one, so the errors of single steps cannot add up
            // unnoticed: duck 3 must lie exactly 3 * 11025 = 33075 frames after it.
            for (std::size_t k = 1; k < starts.size(); ++k)
                EXPECT_EQ(starts[k] - starts[0], static_cast<std::int64_t>(k) * division) << "duck " << k;
        }
        else
        {
            EXPECT_LT(maxAbsDifference(output, reference), 1e-6f) << "blocks of " << block;
        }
    }
}

TEST(Pumper, ATransportJumpMakesTheNextDivisionTriggerEvenRightAfterATrigger)
{
    struct Case
    {
        std::uint64_t flags;
        double jump;
        // Whether the division must trigger although the last trigger was only 1000 + 441 = 1441
        // frames earlier.
        bool triggers;
        const char* why;
    };
    const Case cases[] = {
        {Fenn::Q7M::kxPositionJumped, 1.95, true, "a jump of 1.95 beats resynchronises"},
        {Fenn::Q7M::kxTransportStarted, 0.0, true, "so does a transport start"},
        {Fenn::Q7M::kxTempoChanged, 0.0, false, "a tempo change alone does not: 1441 frames is too soon"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& pumper = bench.create<PumperOnAPlayingTransport>();
        pumper.setParameter(Pumper::ReleaseTime, 0.0f); // 10 ms: idle again well before the jump
        bench.run(ones(firstTrigger + 1000));
        ASSERT_EQ(pumper.stage(), Pumper::Idle);
        // 0.02 beats before the division at 3: 441 frames.
        bench.stream().songPosition = 2.98;
        // The position is moved first and announced second, so the pumper finds the new place when
        // it handles the change.
        pumper.tempoChanged(c.flags, c.jump);
        bench.run(ones(441));
        EXPECT_EQ(pumper.stage(), Pumper::Idle) << c.why;
        // A single extra frame separates waiting from triggering, which pins the attack to the
        // frame of the division itself.
        bench.run(ones(1));
        EXPECT_EQ(pumper.stage() == Pumper::Attacking, c.triggers) << c.why;
    }
}

// From -3.5 the next division is -3, which is 0.5 beats or 11025 frames away. In C++ the remainder
// of -3.5 by 1 is -0.5, so taking 1 minus that remainder would give 1.5 beats and trigger a full
// beat late.
TEST(Pumper, ANegativePositionWithoutABarLengthStillFindsTheNextDivision)
{
    Q7EffectBench bench;
    auto& pumper = bench.create<PumperOnAPlayingTransport>();
    bench.stream().songPosition = -3.5;
    // A bar length of zero must not upset the search for the division, for instance through a
    // division by it.
    bench.stream().beatsPerBar = 0.0;
    pumper.tempoChanged(Fenn::Q7M::kxTransportStarted, 0.0);
    bench.run(ones(11025));
    EXPECT_EQ(pumper.stage(), Pumper::Idle);
    bench.run(ones(1));
    EXPECT_EQ(pumper.stage(), Pumper::Attacking) << "half a beat later, at the division";
}

TEST(Pumper, TheDisplayKeysCountChangesAndTimeTheLastTrigger)
{
    Q7EffectBench bench;
    auto& pumper = bench.create<PumperOnAPlayingTransport>();
    // Creating the effect may already have counted changes, so only the increase is compared.
    // Speed sets the grid and not the envelope's shape, so three parameter changes count as two.
    const auto before = *bench.readValue<std::int32_t>(Pumper::changeCounterKey);
    pumper.setParameter(Pumper::Depth, 0.5f);
    pumper.setParameter(Pumper::ReleaseShape, 0.5f);
    pumper.setParameter(Pumper::Speed, 0.5f);
    EXPECT_EQ(*bench.readValue<std::int32_t>(Pumper::changeCounterKey), before + 2) << "the envelope's shape only";

    bench.run(ones(firstTrigger + 4410));
    // Speed is now 1/8, but frame 22050 is still a division and the next one comes at 33075. The
    // last trigger is thus 4410 frames or 0.1 s back, and 0.012 s is slightly more than a block of
    // 512 frames.
    EXPECT_NEAR(*bench.readValue<float>(Pumper::triggerTimeKey), 0.1f, 0.012f) << "a block's accuracy";
    // Both keys must return the same data, so that readers of either one stay in step.
    EXPECT_EQ(bench.readData(Fenn::Q7M::kxFourCC("cPos")), bench.readData(Pumper::triggerTimeKey));
}
