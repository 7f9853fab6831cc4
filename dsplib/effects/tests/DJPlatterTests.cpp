// The DJ platter: stop and backspin runs, the curve that follows the mode, the
// 16-bit recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/beat/DJPlatter.h"

using Fenn::Q7M::DJPlatter;
using TestSupport::menuItem;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

constexpr float backspin = 0.0f;
constexpr float stop = 1.0f;

/** Runs frames of input in blocks of 16, calling watch(framesDone) after each. */
template <class Watch>
void playInSteps(Q7EffectBench& bench, std::int64_t frames, Watch watch)
{
    // Both callers pass a multiple of 16 (30000 is 1875 blocks, 40000 is 2500), so the last slice
    // ends exactly at the input's end and the count given to watch ends at frames.
    const auto input = noise(frames, 0.3f, 1);
    for (std::int64_t done = 0; done < frames; done += 16)
    {
        bench.run(slice(input, done, 16));
        watch(done + 16);
    }
}

} // namespace

TEST(DJPlatter, AStopRunReachesSpeedZeroAfterItsBeatsStraightAfterSetUp)
{
    // No tempo change arrives: the progress rate must be Beats' own from the set-up on.
    Q7EffectBench bench;
    auto& fx = bench.create<DJPlatter>();
    fx.setParameter(DJPlatter::Mode, stop);
    fx.setParameter(DJPlatter::Beats, menuItem(2, 6)); // "Beats 1": 0.5 s at 120 BPM
    bench.prepare();
    // 0.5 s at 44100 Hz is 22050 frames, so each frame moves the run on by 1/22050 of its length.
    EXPECT_FLOAT_EQ(fx.progressRate(), 1.0f / 22050.0f);
    fx.setParameter(DJPlatter::Curve, 0.5f); // +0 %: a straight fall
    fx.setParameter(DJPlatter::On, 1.0f);
    // -1 means "not stopped yet". A run that misses speed zero leaves it there and fails the check
    // below.
    std::int64_t stoppedAt = -1;
    float speedAtHalf = 0.0f;
    playInSteps(bench, 30000, [&](std::int64_t done) {
        // 11024 is 689 blocks of 16, the last block end before the half-way frame 11025. A number
        // that is no multiple of 16 would not match, and speedAtHalf would stay 0.
        if (done == 11024)
            speedAtHalf = fx.targetSpeed();
        if (stoppedAt < 0 && fx.targetSpeed() == 0.0f)
            stoppedAt = done;
    });
    // The speed is looked at once per block, so the stop is seen up to 16 frames late: the first
    // block end at or after 22050 is 22064.
    EXPECT_NEAR(static_cast<double>(stoppedAt), 22050.0, 16.0);
    EXPECT_NEAR(speedAtHalf, 0.5f, 0.01f) << "with the curve at +0 % the speed falls linearly";
}

TEST(DJPlatter, ABackspinAtTwiceNormalSpeedSwingsFromPlusOneToMinusTwoInSevenTenths)
{
    Q7EffectBench bench;
    auto& fx = bench.create<DJPlatter>();
    fx.setParameter(DJPlatter::Mode, backspin);
    fx.setParameter(DJPlatter::StartSpeed, 100.0f / 700.0f); // 200 %
    fx.setParameter(DJPlatter::Spinup, menuItem(0, 3));      // "Slow": 0.7 s
    fx.setParameter(DJPlatter::On, 1.0f);
    std::int64_t spunUpAt = -1;
    float lowest = 1.0f;
    // 0.7 s is 30870 frames, first seen at block end 30880. The 40000 frames leave over 9000 for
    // the slowing down that the last check needs.
    playInSteps(bench, 40000, [&](std::int64_t done) {
        lowest = std::min(lowest, fx.targetSpeed());
        if (spunUpAt < 0 && !fx.isSpinningUp())
            spunUpAt = done;
    });
    EXPECT_NEAR(static_cast<double>(spunUpAt), 0.7 * 44100.0, 16.0);
    EXPECT_NEAR(lowest, -2.0f, 0.01f);
    EXPECT_GT(fx.targetSpeed(), -2.0f) << "then it slows down towards a halt";
}

TEST(DJPlatter, AModeChangeSetsTheCurveToTheModesOwnAndReportsIt)
{
    struct Case
    {
        float mode;
        float curve;
        float power;
        const char* startSpeed;
    };
    // The two curves lie equally far either side of the middle, 0.5, and their powers are
    // reciprocals: 0.75 * 4/3 = 1.
    const Case cases[] = {
        {stop, 0.333333f, 0.75f, "--"},
        {backspin, 0.666667f, 4.0f / 3.0f, "200 %"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& fx = bench.create<DJPlatter>();
        std::vector<TestSupport::SeenEvent> events;
        // The listener goes in before Mode is set, or the event that the change raises would be
        // missed.
        fx.setListener(new TestSupport::EventLog(events));
        fx.setParameter(DJPlatter::Mode, c.mode);
        EXPECT_FLOAT_EQ(fx.getParameter(DJPlatter::Curve), c.curve);
        EXPECT_NEAR(fx.curvePower(), c.power, 1e-4f);
        const bool reported = std::any_of(events.begin(), events.end(), [&](const TestSupport::SeenEvent& e) {
            // The reported value must equal the table's float exactly, while the stored parameter
            // above may differ by a few units in the last place.
            return e.kind == Fenn::Q7M::kxEventParameterChanged && e.index == DJPlatter::Curve && e.value == c.curve;
        });
        EXPECT_TRUE(reported) << "the host hears of the new curve";
        std::string shown = bench.displayText("StartSpeed");
        // The display text may be padded with blanks, which are cut off before comparing. The
        // empty check must come first, as back() on an empty string is undefined.
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        EXPECT_EQ(shown, c.startSpeed);
    }
}

TEST(DJPlatter, InputBeyondTenSaturatesInTheRecordingInsteadOfWrapping)
{
    // At tempo 0 a stop never progresses: the head plays the input as it is recorded.
    Q7EffectBench bench;
    auto& fx = bench.create<DJPlatter>();
    bench.setTempo(0.0);
    fx.setParameter(DJPlatter::Mode, stop);
    fx.setParameter(DJPlatter::On, 1.0f);
    const auto input = sine(4410, 1000.0, 44100.0, 20.0f);
    const auto out = bench.run(input).output.channel(0);
    // Exactly 1 after 4410 frames shows that the run made no progress.
    EXPECT_EQ(fx.targetSpeed(), 1.0f);
    for (std::int64_t i = 1000; i < 4410; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        ASSERT_LT(std::abs(out[k]), 11.0f) << i;
        // Far beyond +-10 the recording holds its top and keeps its sign.
        if (std::abs(input[k]) > 12.0f)
        {
            // The product is positive only where the signs agree. Held near 10, an input of 12.5
            // gives about 125; wrapped round a range of 20 it would come out as -7.5 and give a
            // negative product.
            ASSERT_GT(out[k] * input[k], 5.0f * 12.0f) << i;
        }
    }
}

TEST(DJPlatter, SwitchingOffReturnsTheDryInputAtOnce)
{
    Q7EffectBench bench;
    auto& fx = bench.create<DJPlatter>();
    fx.setParameter(DJPlatter::On, 1.0f);
    bench.run(noise(22050, 0.5f, 2));
    fx.setParameter(DJPlatter::On, 0.0f);
    const auto input = noise(4096, 0.5f, 3);
    // A difference of exactly 0 from the first sample on rules out a fade or any rest of the
    // recording. The fresh noise differs from what was played before, so old material could not
    // pass for it.
    EXPECT_EQ(maxAbsDifference(bench.run(input).output.channel(0), input), 0.0f);
}
