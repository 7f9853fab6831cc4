// The DJ delay: engagement, times and the echo modes, then the loop-repeat modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/beat/DJDelay.h"

using Fenn::Q7M::DJDelay;
using TestSupport::menuItem;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using PlayingDJDelay = TestSupport::OnAPlayingTransport<DJDelay>;

using TestSupport::rate;
constexpr std::int32_t memory = 176400; // four seconds at 44.1 kHz

/** The DJ delay on a playing transport at 120 BPM, already in mode. */
class DJDelayRig
{
public:
    // The 64 frames that activate the mode also move the song on, so a test sets songPosition
    // after building the rig and before switching On.
    explicit DJDelayRig(int mode) : fx(bench.create<PlayingDJDelay>())
    {
        fx.setParameter(DJDelay::Mode, menuItem(mode, DJDelay::NumModes));
        bench.run(silence(64)); // a mode becomes active at the next block
        EXPECT_EQ(fx.activeMode(), mode);
    }

    /** Plays input in blocks of block frames, calling watch(framesDone) after each. */
    template <class Watch>
    void play(const std::vector<float>& input, std::int64_t block, Watch watch)
    {
        // The last slice is cut to what is left, but watch still gets a whole block added: 44100
        // frames in blocks of 64 end with a slice of 4 frames and a count of 44160.
        for (std::int64_t done = 0; done < static_cast<std::int64_t>(input.size()); done += block)
        {
            bench.run(
                slice(input, done, std::min<std::int64_t>(block, static_cast<std::int64_t>(input.size()) - done)));
            watch(done + block);
        }
    }

    // Must stay declared before fx: members are built in this order, and fx refers to the effect
    // that bench creates.
    Q7EffectBench bench;
    PlayingDJDelay& fx;
};

/** What a host shows for a value, without the blank before an empty unit. */
std::string shown(const Q7EffectBench& bench, const char* name, float value)
{
    std::string text = bench.displayText(name, value);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

/** The values a watched number takes, each recorded once when it changes. */
class Changes
{
public:
    // Compares exactly and with the last entry alone, so a value that comes back later is recorded
    // again, as in 0.5, 1, 0.5, 1, and a gliding value would add an entry at each call.
    void see(double value)
    {
        if (values.empty() || value != values.back())
            values.push_back(value);
    }
    std::vector<double> values;
};

} // namespace

TEST(DJDelay, AtSixtyBeatsPerMinuteTimeFourReadsTheWholeMemoryBack)
{
    Q7EffectBench bench;
    auto& fx = bench.create<DJDelay>();
    // One beat lasts a second, or 44100 samples, so four beats are 176400, the full length of the
    // memory.
    bench.setTempo(60.0);
    fx.setParameter(DJDelay::Param1, menuItem(11, 12)); // "Time 4"
    fx.setParameter(DJDelay::Depth, 0.5f);              // wet 0.7
    fx.setParameter(DJDelay::On, 1.0f);
    ASSERT_TRUE(fx.isEngaged()) << "Echo starts at once";
    EXPECT_EQ(fx.memoryLength(), memory);
    EXPECT_EQ(fx.targetDelaySamples(), memory);

    bench.run(silence(4410)); // the new time is taken at a 20 ms tick and crossfaded in
    // The 2000 extra samples leave room behind the echo, so an echo that came slightly late would
    // still be found.
    const auto out = bench.run(impulse(memory + 2000, 0, 0.5f)).output.channel(0);
    // Starts at index 1 to skip the dry impulse at index 0, which is louder than its echo, and
    // compares magnitudes so that the sign does not matter.
    const auto echo =
        std::max_element(out.begin() + 1, out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(echo - out.begin(), memory) << "exactly 176400 samples back";
    // Impulse 0.5 times wet 0.7 gives 0.35.
    EXPECT_NEAR(*echo, 0.35f, 0.02f);
}

TEST(DJDelay, EveryDelayStaysInsideTheMemory)
{
    struct Case
    {
        int mode;
        double tempo;
        float param1;
        float param2;
        const char* why;
    };
    // Time 4 at 40 BPM would last 4 x 1.5 s = 6 s, or 264600 samples, against a memory of 176400.
    // Time 3 at 30 BPM also comes to 6 s, and Time 4 at 12 BPM to 20 s.
    const Case cases[] = {
        {DJDelay::Echo, 40.0, menuItem(11, 12), 0.0f, "\"Time 4\" below 60 BPM is longer than the memory"},
        {DJDelay::Echo, 30.0, menuItem(10, 12), 0.0f, "\"Time 3\" below 45 BPM is longer than the memory"},
        {DJDelay::Spiral, 12.0, menuItem(11, 12), 0.0f, "the Spiral's feedback reads the same way"},
        {DJDelay::Helix, 120.0, menuItem(6, 12), 1.0f, "the Helix maximum, 4000 ms, is exactly the memory"},
        {DJDelay::Helix, 120.0, menuItem(11, 12), 0.99f, "Helix glides its read through the whole memory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& fx = bench.create<DJDelay>();
        bench.setTempo(c.tempo);
        // Mode comes first and gets a block to become active, because the meaning of Param1 and
        // Param2 depends on it.
        fx.setParameter(DJDelay::Mode, menuItem(c.mode, DJDelay::NumModes));
        bench.run(silence(64));
        fx.setParameter(DJDelay::Param1, c.param1);
        // A 0 in the table means that Param2 keeps the value it already has.
        if (c.param2 > 0.0f)
            fx.setParameter(DJDelay::Param2, c.param2);
        fx.setParameter(DJDelay::Depth, 0.5f);
        fx.setParameter(DJDelay::On, 1.0f);
        EXPECT_LE(fx.targetDelaySamples(), memory);
        // The memory's write index starts at 0: the first read is where -1 would fall.
        const auto result = bench.run(noise(3 * 44100, 0.5f, 3));
        EXPECT_TRUE(allFinite(result.output.channel(0)));
        // One less than the memory length is the furthest the gliding read may reach, a tighter
        // limit than the one for the target above.
        EXPECT_LE(fx.helixDelaySamples(), static_cast<float>(memory - 1));
    }
}

TEST(DJDelay, AModeChangeWhileEngagedWaitsUntilOffThenClearsTheMemory)
{
    // Off, both Spiral and Echo let the memory ring through their wet path: an echo
    // left in the memory would be heard.
    for (const bool changeMode : {false, true})
    {
        Q7EffectBench bench;
        auto& fx = bench.create<DJDelay>();
        fx.setParameter(DJDelay::Mode, menuItem(DJDelay::Spiral, DJDelay::NumModes));
        bench.run(silence(64));
        fx.setParameter(DJDelay::Depth, 0.5f);
        fx.setParameter(DJDelay::On, 1.0f);
        // Half a second of noise leaves plenty in the memory to be heard once the input is silent.
        bench.run(noise(22050, 0.5f, 4));
        if (changeMode)
        {
            // Asking for another mode switches the effect off at once but keeps the old mode until
            // a block has run, so the checks before the next run still see Spiral.
            fx.setParameter(DJDelay::Mode, menuItem(DJDelay::Echo, DJDelay::NumModes));
            EXPECT_EQ(fx.activeMode(), DJDelay::Spiral) << "no mode changes under the performer's hands";
            EXPECT_FALSE(fx.isEngaged());
            EXPECT_EQ(fx.getParameter(DJDelay::On), 0.0f);
            fx.setParameter(DJDelay::On, 1.0f);
            EXPECT_EQ(fx.getParameter(DJDelay::On), 0.0f) << "an On before the change is turned into Off";
        }
        else
        {
            // The control case: the same sound and the same Off without a mode change. It shows
            // that the echoes would be audible, so the silence in the other case must come from
            // clearing.
            fx.setParameter(DJDelay::On, 0.0f);
        }
        // This run both carries out the waiting change and records what is left to hear, so the
        // peak covers the very first block after it.
        const auto after = bench.run(silence(44100)).output.channel(0);
        EXPECT_EQ(fx.activeMode(), changeMode ? DJDelay::Echo : DJDelay::Spiral);
        if (changeMode)
        {
            EXPECT_LT(peak(after), 1e-6f) << "the change cleared the memory";
        }
        else
        {
            EXPECT_GT(peak(after), 0.01f) << "without a change the spiral rings on";
        }
    }
}

TEST(DJDelay, TheTrModesShowNoDepthOrFilterAndTheMenusFollowTheMode)
{
    struct Case
    {
        int mode;
        const char* depth;
        const char* lphp;
        const char* param1;
        const char* param2;
    };
    // Param1 is read at 0.5, the middle of a menu, so its text also tells which menu is in use:
    // with 13 patterns the middle one is the seventh, Patt 7. For LPHP the middle is its neutral
    // 0.0 %.
    const Case cases[] = {
        {DJDelay::Echo, "0 %", "0.0 %", "Time 3/4", "--"},
        {DJDelay::FillOut, "0 %", "0.0 %", "Patt 7", "1 Bar"},
        {DJDelay::Helix, "0 %", "0.0 %", "Time 3/4", "2 ms"},
        {DJDelay::TREcho, "--", "--", "Time 1", "0.0 %"},
        {DJDelay::TRHPEcho, "--", "--", "Time 3/4", "Length 1"},
        {DJDelay::TRDuckDown, "--", "--", "Time 3/4", "Length 1"},
        {DJDelay::TRTimeSweep, "--", "--", "Time 3/4", "Length 1"},
        {DJDelay::TRHelix, "--", "--", "Patt 7", "1 Bar"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Q7EffectBench bench;
        auto& fx = bench.create<DJDelay>();
        // No block runs before the texts are read: they follow the Mode parameter itself, while
        // the active mode would wait for the next block.
        fx.setParameter(DJDelay::Mode, menuItem(c.mode, DJDelay::NumModes));
        EXPECT_TRUE(fx.hasDynamicDescriptor(DJDelay::Depth));
        EXPECT_EQ(shown(bench, "Depth", 0.0f), c.depth);
        EXPECT_EQ(shown(bench, "LPHP", 0.5f), c.lphp);
        EXPECT_EQ(shown(bench, "Param1", 0.5f), c.param1);
        EXPECT_EQ(shown(bench, "Param2", 0.0f), c.param2);
    }
}

TEST(DJDelay, EchoOutAtFullDepthDropsDryAndSendOnTheNextMultipleOfItsTime)
{
    DJDelayRig rig(DJDelay::EchoOut);
    rig.fx.setParameter(DJDelay::Param1, menuItem(4, 9)); // "Time 1": one beat
    rig.fx.setParameter(DJDelay::Depth, 1.0f);
    // Set before On, because the wait is measured from the song position: from 0.3 to 1.0 is 0.7
    // beat.
    rig.bench.stream().songPosition = 0.3;
    rig.fx.setParameter(DJDelay::On, 1.0f);
    EXPECT_TRUE(rig.fx.isArmed());
    EXPECT_FALSE(rig.fx.isEngaged());

    // The next multiple of one beat is 0.7 beat (15435 samples at 120 BPM) away.
    std::int64_t engagedAt = -1;
    // Blocks of one frame let the engagement be located to the sample, which the tolerance of 1
    // relies on.
    rig.play(std::vector<float>(20000, 0.5f), 1, [&](std::int64_t done) {
        if (engagedAt < 0 && rig.fx.isEngaged())
            engagedAt = done;
    });
    EXPECT_NEAR(static_cast<double>(engagedAt), 15435.0, 1.0);
    EXPECT_EQ(rig.fx.dryTarget(), 0.0f);
    EXPECT_EQ(rig.fx.sendTarget(), 0.0f);
    EXPECT_NEAR(rig.fx.feedbackTarget(), 0.85f, 1e-6f) << "the echo rings out at 0.85";
}

TEST(DJDelay, TimeSweepLengthensItsEchoEveryEighthBeatUntilItsTarget)
{
    DJDelayRig rig(DJDelay::TimeSweep);
    rig.fx.setParameter(DJDelay::Param1, menuItem(2, 11)); // "Time 1/4"
    rig.fx.setParameter(DJDelay::Param2, menuItem(0, 9));  // "Length 1": four entries a step
    rig.fx.setParameter(DJDelay::Depth, 0.5f);
    rig.bench.stream().songPosition = 0.1;
    rig.fx.setParameter(DJDelay::On, 1.0f);
    Changes delays;
    // 64 frames are far fewer than the 2756 of an eighth beat, so no step falls between two looks.
    // Delays are noted just while engaged, which keeps the waiting time out of the list.
    rig.play(noise(2 * 22050, 0.3f, 5), 64, [&](std::int64_t) {
        if (rig.fx.isEngaged())
            delays.see(rig.fx.targetDelaySamples());
    });
    // 1/256, 1/128, 1/64, 1/48, 1/32, 1/24, 1/16, 1/12, 1/8 and 1/4 beat at 22050 samples a beat.
    const std::vector<double> expected = {86, 172, 344, 459, 689, 918, 1378, 1837, 2756, 5512};
    EXPECT_EQ(delays.values, expected);
    EXPECT_EQ(rig.fx.sendTarget(), 0.0f);
    EXPECT_NEAR(rig.fx.feedbackTarget(), std::pow(0.5f, 0.25f), 1e-6f);
}

TEST(DJDelay, HelixOutApproachesItsRatioPassByPassAndFadesWithinFivePercent)
{
    DJDelayRig rig(DJDelay::HelixOut);
    rig.fx.setParameter(DJDelay::Param1, menuItem(0, 5)); // "Time 1/4"
    rig.fx.setParameter(DJDelay::Param2, menuItem(0, 9)); // "Length 1": 0.7 of the way each pass
    rig.fx.setParameter(DJDelay::Depth, 0.5f);            // target ratio 0.25
    rig.bench.stream().songPosition = 0.1;
    rig.fx.setParameter(DJDelay::On, 1.0f);
    Changes ratios;
    double ratioWhenFading = 0.0;
    // The early return keeps the ratio from before the start out of the list, and the test for 0.0
    // lets the first fading pass alone set ratioWhenFading.
    rig.play(noise(3 * 22050, 0.3f, 6), 32, [&](std::int64_t) {
        if (!rig.fx.isEngaged())
            return;
        ratios.see(rig.fx.loopRatio());
        if (ratioWhenFading == 0.0 && rig.fx.helixOutRollFactor() < 1.0f)
            ratioWhenFading = rig.fx.loopRatio();
    });
    ASSERT_GE(ratios.values.size(), 4u);
    // A pass leaves 0.3 of the distance to 0.25. From 1 that is 0.25 + 0.75 x 0.3 = 0.475, then
    // 0.25 + 0.225 x 0.3 = 0.3175, then 0.27025.
    EXPECT_NEAR(ratios.values[0], 0.475, 1e-5);
    EXPECT_NEAR(ratios.values[1], 0.3175, 1e-5);
    EXPECT_NEAR(ratios.values[2], 0.27025, 1e-5);
    // The fade limit is 1.05 x 0.25 = 0.2625. The third pass at 0.27025 is still above it, the
    // fourth at 0.25 + 0.02025 x 0.3 = 0.256075 is below.
    EXPECT_NEAR(ratioWhenFading, 0.256075, 1e-5) << "the first pass below 1.05 x 0.25";
}

TEST(DJDelay, FillOutPlaysItsPatternThenLoopsTheHalfBeatFainterEachPass)
{
    DJDelayRig rig(DJDelay::FillOut);
    rig.fx.setParameter(DJDelay::Param1, menuItem(0, 13)); // "Patt 1"
    rig.fx.setParameter(DJDelay::Param2, menuItem(0, 3));  // "1 Bar": 1/2, 1/4, 1/4
    rig.fx.setParameter(DJDelay::Depth, 0.5f);
    rig.bench.stream().songPosition = 0.1; // the first half of a half-beat cycle
    rig.fx.setParameter(DJDelay::On, 1.0f);
    Changes passes;
    std::vector<std::int64_t> times;
    std::int64_t engagedAt = -1;
    // Ten beats are enough: 0.4 beat of waiting, one of pattern and fourteen half-beat loops put
    // the start of the last pass at about 8.4 beats.
    rig.play(noise(10 * 22050, 0.3f, 7), 16, [&](std::int64_t done) {
        if (engagedAt < 0 && rig.fx.isEngaged())
            engagedAt = done;
        const auto before = passes.values.size();
        // Recorded without asking whether the effect is engaged, so times[0] can lie before the
        // start. The length of the pattern is therefore measured from engagedAt.
        passes.see(rig.fx.fillPassTarget());
        // Keeps times in step with the recorded values: times[k] is the block end at which
        // values[k] was first seen.
        if (passes.values.size() != before)
            times.push_back(done);
    });
    ASSERT_EQ(passes.values.size(), 16u) << "1, then 0.6 to the fifteenth power";
    for (std::size_t k = 1; k < passes.values.size(); ++k)
        EXPECT_NEAR(passes.values[k], std::pow(0.6, static_cast<double>(k)), 1e-5) << k;
    // 0.6^14 is 0.00078 and 0.6^15 is 0.00047, so the fifteenth power is the first below the
    // limit.
    EXPECT_LT(passes.values.back(), 0.0005);
    EXPECT_EQ(rig.fx.loopNextEvent(), -2) << "done";
    EXPECT_NEAR(static_cast<double>(engagedAt), 0.4 * 22050.0, 16.0) << "at the next half-beat boundary";
    EXPECT_NEAR(static_cast<double>(times[1] - engagedAt), 22050.0, 32.0) << "the pattern lasts one beat";
    EXPECT_NEAR(static_cast<double>(times[2] - times[1]), 11025.0, 32.0) << "then the half beat loops";
}

TEST(DJDelay, ThePitchModesStepTheirLoopAndDecay)
{
    struct Case
    {
        int mode;
        float param2;
        std::vector<double> firstGains;
        std::vector<double> firstRatios;
        bool stops;
        const char* why;
    };
    // 0.9438743 is 2^(-1/12), one semitone down, and its square is two. The first recorded ratio
    // is already lowered, while the first gain is still 1.
    const Case cases[] = {
        {DJDelay::DuckDown,
         menuItem(0, 9),
         {1, 0.5, 0.25, 0.125},
         {0.9438743, 0.9438743 * 0.9438743},
         true,
         "\"Length 1\": each chunk half as loud; eleven chunks, then it stops"},
        {DJDelay::ScaleRide,
         menuItem(2, 5),
         {1},
         {0.5, 1.0, 0.5, 1.0},
         false,
         "\"Scl Oct1\": an octave down and back, with no decay, until Off"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        DJDelayRig rig(c.mode);
        rig.fx.setParameter(DJDelay::Param1, menuItem(6, 8)); // "Time 1": four quarter-beat chunks
        rig.fx.setParameter(DJDelay::Param2, c.param2);
        rig.fx.setParameter(DJDelay::Depth, 0.5f);
        rig.bench.stream().songPosition = 0.2;
        rig.fx.setParameter(DJDelay::On, 1.0f);
        Changes gains;
        Changes ratios;
        rig.play(noise(16 * 22050, 0.3f, 8), 64, [&](std::int64_t) {
            if (!rig.fx.isEngaged())
                return;
            gains.see(rig.fx.loopReaderGain());
            ratios.see(rig.fx.loopRatio());
        });
        // An assertion, not an expectation: the loop below indexes the recorded values and would
        // run past a shorter list.
        ASSERT_GE(gains.values.size(), c.firstGains.size());
        for (std::size_t k = 0; k < c.firstGains.size(); ++k)
            EXPECT_NEAR(gains.values[k], c.firstGains[k], 1e-6) << k;
        ASSERT_GE(ratios.values.size(), c.firstRatios.size());
        for (std::size_t k = 0; k < c.firstRatios.size(); ++k)
            EXPECT_NEAR(ratios.values[k], c.firstRatios[k], 1e-5) << k;
        if (c.stops)
        {
            // 0.5^10 is 0.00098 and still counts as a chunk; 0.5^11 is 0.00049, below 0.0005, and
            // ends the loop. Powers 0 to 11 make the twelve values.
            EXPECT_EQ(gains.values.size(), 12u) << "gains 1 down to 0.5^10, then one below 0.0005";
            // -2 is what loopNextEvent gives once nothing more is due; a loop that goes on gives a
            // value of 0 or more.
            EXPECT_EQ(rig.fx.loopNextEvent(), -2);
        }
        else
        {
            EXPECT_GE(rig.fx.loopNextEvent(), 0) << "still playing";
        }
    }
}

TEST(DJDelay, RollStartedAtTheTopOfTheSongWaitsUntilItsLengthIsRecorded)
{
    DJDelayRig rig(DJDelay::Roll);
    rig.fx.setParameter(DJDelay::Param1, menuItem(3, 7)); // "Time 1/4"
    rig.fx.setParameter(DJDelay::Depth, 0.5f);
    rig.bench.stream().songPosition = -0.5; // a count-in before the song
    rig.fx.setParameter(DJDelay::On, 1.0f);
    // One beat of input carries the song from -0.5 to 0.5. The quarter beat needed after position
    // 0 is reached after 0.75 beat, about 16538 frames, so both waiting and capture are seen.
    const auto input = noise(22050, 0.3f, 9);
    bool waitedEngaged = false;
    float worstDryDifference = 0.0f;
    for (std::int64_t done = 0; done < 22050; done += 64)
    {
        // Read before the run, since the run moves the song on. Both limits below refer to where
        // the block began.
        const double blockStart = rig.bench.stream().songPosition;
        const auto block = slice(input, done, 64);
        const auto out = rig.bench.run(block).output.channel(0);
        // Engaged but not captured is the state under test: the roll has been started, yet the
        // stretch it should repeat is not recorded in full.
        if (rig.fx.isEngaged() && !rig.fx.rollCaptured())
        {
            waitedEngaged = true;
            EXPECT_LE(blockStart, 0.25 + 1e-9) << "captured as soon as a quarter beat lies behind";
            worstDryDifference = std::max(worstDryDifference, maxAbsDifference(out, block));
        }
        if (rig.fx.rollCaptured())
        {
            EXPECT_GT(blockStart, 0.25);
        }
    }
    // Without this the check on the dry signal would also pass if the effect had never waited,
    // because the worst difference starts at 0.
    EXPECT_TRUE(waitedEngaged);
    EXPECT_TRUE(rig.fx.rollCaptured());
    EXPECT_EQ(worstDryDifference, 0.0f) << "while it waits the input passes as when off";
}

TEST(DJDelay, ALoopOfNoSamplesAtTempoZeroNeverPlays)
{
    for (const int mode : {DJDelay::TRHelix, DJDelay::TRDuckDown})
    {
        SCOPED_TRACE(mode);
        Q7EffectBench bench;
        auto& fx = bench.create<DJDelay>();
        // Lengths counted in beats come to 0 samples at this tempo.
        bench.setTempo(0.0);
        fx.setParameter(DJDelay::Mode, menuItem(mode, DJDelay::NumModes));
        bench.run(silence(64));
        // On by itself just arms the mode, so the pulled fader is what brings it to the engaged
        // state checked next.
        fx.setParameter(DJDelay::On, 1.0f);    // arms
        fx.setParameter(DJDelay::Fader, 0.0f); // pulling the fader starts a TR mode at once
        EXPECT_TRUE(fx.isEngaged());
        EXPECT_EQ(fx.loopNextEvent(), -2) << "a 0-sample loop would restart at every sample";
        const auto out = bench.run(noise(16384, 0.5f, 10)).output;
        EXPECT_TRUE(allFinite(out.channel(0)));
        // Looks at the last 4096 of 16384 samples, leaving the first 12288 for the fade of the dry
        // signal.
        EXPECT_LT(peak(slice(out.channel(0), 12288, 4096)), 1e-6f)
            << "once the pulled fader has faded the dry, nothing plays";
    }
}

TEST(DJDelay, CallsLongerThanTheStreamBlockRunInPieces)
{
    const auto input = noise(20000, 0.5f, 11);
    // Applied to both runs, so they differ in call length alone.
    auto configure = [](DJDelay& fx) {
        fx.setParameter(DJDelay::Depth, 0.6f);
        fx.setParameter(DJDelay::LPHP, 0.3f);
        fx.setParameter(DJDelay::On, 1.0f);
    };
    // A call of 1024 frames on a stream block of 64 is worked off in 16 pieces and has to match 16
    // separate calls of 64.
    const auto pieces = TestSupport::outputInCallsOf<DJDelay>(64, 1024, input, configure);
    const auto blocks = TestSupport::outputInCallsOf<DJDelay>(64, 64, input, configure);
    EXPECT_LT(maxAbsDifference(pieces, blocks), 1e-6f);
}
