/*
 * Checks a stereo compressor through a test bench: its curve, ratio texts, detector, gain, meter,
 * modes and tail. A test creates the effect, sets normalized parameters from 0 to 1, sends a
 * signal through it and compares the output or a value read back by key. Processing, and even
 * reading the meter, changes the effect's state, so comparisons that depend on that state start
 * from a fresh bench. Equality is exact where the gain must be 1 or two ways of processing must
 * agree; tolerances cover levels that settle or are interpolated.
 */
#include "dsplib/effects/dynamics/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Compressor;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// A copy of the three callback arguments that the mode test compares; the sender and the data
// pointer are dropped.
struct Event
{
    std::int32_t kind;
    std::int64_t index;
    float value;
};

// Appends to a vector the test owns: it holds a reference, so the test sees new events at once and
// the vector has to exist whenever one arrives.
class RecordingObserver : public Fenn::Q7M::kxObserver
{
public:
    explicit RecordingObserver(std::vector<Event>& events) : events_(events) {}
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float value) override
    {
        events_.push_back({kind, index, value});
    }

private:
    std::vector<Event>& events_;
};

// Expects a positive amplitude: 1 gives 0 dB and 0.1 gives -20 dB, while 0 gives minus infinity.
float amplitudeToDb(float a)
{
    return 20.0f * std::log10(a);
}

} // namespace

TEST(Compressor, RatioZeroWithTheDefaultOutputPassesTheInputBitForBit)
{
    Q7EffectBench bench;
    bench.create<Compressor>();
    // With no compression the gain has to be exactly 1, however far the noise lies above the
    // threshold; a gain one rounding step away would break the vector comparison below.
    bench.setParameter("Ratio", 0.0f);
    bench.setParameter("Threshold", 0.0f); // -40 dB: everything is far above it
    const auto input = noise(44100, 0.9f, 7);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
    EXPECT_EQ(result.allocations, 0u);
}

TEST(Compressor, KneeDataAtDefaultsRunsFromMinus18To14Point85)
{
    Q7EffectBench bench;
    bench.create<Compressor>();
    const auto byName = bench.readData(kxFourCC("KNEE"));
    // 17 floats of 4 bytes make 68. The size is asserted first because memcpy reads that many
    // bytes.
    ASSERT_EQ(byName.size(), 68u);
    EXPECT_EQ(bench.readData(13), byName) << "key 13 is the same data";
    float curve[17];
    std::memcpy(curve, byName.data(), sizeof curve);
    EXPECT_FLOAT_EQ(curve[0], -18.0f);
    // Point k stands for an input of -18 + 3k dB relative to the threshold, so point 16 is +30 dB.
    // 14.85 is 30 x 0.495: the curve has moved 0.505 of the way from 30 dB down to 0 dB.
    EXPECT_FLOAT_EQ(curve[16], 14.85f) << "+30 dB in, half way to the hard knee's 0 dB at Ratio 2:1";
}

TEST(Compressor, KneeRowsShapeTheCurveAtFullRatio)
{
    struct Case
    {
        float knee;
        int point;
        float expectedDb;
        const char* why;
    };
    // expectedDb is the output relative to the threshold: 0 means held at it, and a value equal to
    // the input means no reduction. Point 8 is -18 + 3 x 8 = +6 dB in.
    const Case cases[] = {
        {0.5f, 8, 0.0f, "the hard knee limits at the threshold (+6 dB in)"},
        {1.0f, 8, 2.5f, "the overshooting knee: +6 dB in comes out 2.5 dB over"},
        {1.0f, 10, 2.2f, "+12 dB in comes out 2.2 dB over"},
        {1.0f, 16, 15.0f, "+30 dB in comes out 15 dB over"},
        {0.0f, 0, -18.0f, "far below the threshold nothing changes"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& compressor = bench.create<Compressor>();
        bench.setParameter("Ratio", 1.0f);
        bench.setParameter("Knee", c.knee);
        // q = 3.999 x knee: at +100 % the curve is a hair short of row 4.
        EXPECT_NEAR(compressor.kneeCurve()[c.point], c.expectedDb, 0.02f) << c.why;
    }
}

TEST(Compressor, RatioTextsReadAsRatios)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The texts fit ratio = 1 / (1 - 0.99 x value): 0.505 gives 1 / 0.50005 = 2.0, 0.9 gives 1 /
    // 0.109 = 9.17, and 1 ends at 100 instead of dividing by zero.
    const Case cases[] = {{0.0f, "1.0:1"}, {0.505f, "2.0:1"}, {0.9f, "9.2:1"}, {1.0f, "100:1"}};
    Q7EffectBench bench;
    bench.create<Compressor>();
    for (const auto& c : cases)
        EXPECT_EQ(bench.displayText("Ratio", c.value), std::string(c.text) + " ");

    bench.setParameterText("Ratio", "4:1");
    // The display rule turned round: (1 - 1/4) / 0.99 = 0.7576.
    EXPECT_NEAR(bench.getParameter("Ratio"), 0.75f / 0.99f, 1e-5f);
    // A ratio of 0.5 would give (1 - 2) / 0.99, below 0, and 1000 would give 0.999 / 0.99 = 1.009,
    // so both ends are clamped.
    bench.setParameterText("Ratio", "0.5");
    EXPECT_EQ(bench.getParameter("Ratio"), 0.0f);
    bench.setParameterText("Ratio", "1000");
    EXPECT_EQ(bench.getParameter("Ratio"), 1.0f);
    bench.setParameterText("Ratio", "hard");
    EXPECT_EQ(bench.getParameter("Ratio"), 1.0f) << "a text without a number changes nothing";
}

TEST(Compressor, AHardKneeAtFullRatioHoldsALoudToneAtTheThreshold)
{
    Q7EffectBench bench;
    bench.create<Compressor>();
    bench.setParameter("Ratio", 1.0f);
    bench.setParameter("Threshold", 0.5f); // -20 dB
    // 12 dB over the threshold, an amplitude of 10^(-8/20) = 0.398.
    const float loud = std::pow(10.0f, (-20.0f + 12.0f) / 20.0f);
    const auto result = bench.run(sine(88200, 1000.0, 44100.0, loud));
    // Leaves out the first of the two seconds, so the peak is taken after the attack has settled.
    const float out = peak(slice(result.output.channel(0), 44100, 44100));
    EXPECT_NEAR(amplitudeToDb(out), -20.0f, 1.5f);
}

TEST(Compressor, AnAttackBelowOnePercentReactsWithinOneSample)
{
    Q7EffectBench bench;
    auto& compressor = bench.create<Compressor>();
    bench.setParameter("Ratio", 1.0f);
    bench.setParameter("Attack", 0.0f);
    std::vector<float> step(1024, 0.0f);
    // The silent half lets the detector rest, which makes index 512 the first sample it can react
    // to.
    std::fill(step.begin() + 512, step.end(), 1.0f);
    const auto result = bench.run(step);
    // 0 dB in, -20 dB threshold, hard knee: about 20 dB of reduction on the first loud sample.
    EXPECT_NEAR(amplitudeToDb(result.output.channel(0)[512]), -20.0f, 1.0f);
    // 20 dB of reduction is a gain of 0.1. The step stays loud to the end of the run, so the gain
    // read afterwards is still held down.
    EXPECT_LT(compressor.currentGain(), 0.2f);
}

TEST(Compressor, ChoosingAModeWritesItsPunchAndAdaptAndTellsTheListener)
{
    struct Case
    {
        float mode;
        float punch;
        float adapt;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.75f}, {0.5f, 0.4f, 0.0f}, {1.0f, 0.1f, 0.25f}};
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& compressor = bench.create<Compressor>();
        std::vector<Event> events;
        // Has to be in place before Mode is set, because the changes are reported during that
        // call.
        compressor.setListener(new RecordingObserver(events));
        bench.setParameter("Mode", c.mode);
        EXPECT_EQ(bench.getParameter("Punch"), c.punch);
        EXPECT_EQ(bench.getParameter("Adapt"), c.adapt);
        // Flags instead of a fixed sequence: other events may come in between, but kind, index and
        // value must match within one event.
        bool punchSeen = false, adaptSeen = false;
        for (const auto& e : events)
        {
            punchSeen |= e.kind == 1 && e.index == Compressor::Punch && e.value == c.punch;
            adaptSeen |= e.kind == 1 && e.index == Compressor::Adapt && e.value == c.adapt;
        }
        EXPECT_TRUE(punchSeen);
        EXPECT_TRUE(adaptSeen);
    }
}

TEST(Compressor, TheMeterShowsReductionAndHalvesItsHoldOnEveryRead)
{
    Q7EffectBench bench;
    bench.create<Compressor>();
    bench.setParameter("Ratio", 1.0f);
    bench.run(sine(22050, 1000.0, 44100.0, 1.0f));
    // No audio runs between the two reads, so reading alone moves the value. A held gain of 0.1
    // would read -0.2; halfway to 1 it is 0.55, or -5.2 dB, and reads -0.052.
    const auto first = bench.readValue<float>(kxFourCC("rmet"));
    const auto second = bench.readValue<float>(kxFourCC("rmet"));
    ASSERT_TRUE(first && second);
    EXPECT_LT(*first, -0.1f) << "more than 10 dB of reduction, as dB / 100";
    EXPECT_GT(*second, *first) << "the held gain moves halfway back to 1";
    EXPECT_LT(*second, 0.0f);
}

TEST(Compressor, AfterSetOutputGainTheOutputParameterIsIgnored)
{
    Q7EffectBench bench;
    auto& compressor = bench.create<Compressor>();
    // Ratio 0 leaves the compression gain at 1, so the fixed 0.5 is the whole change.
    bench.setParameter("Ratio", 0.0f);
    compressor.setOutputGain(0.5f);
    bench.setParameter("Output", 1.0f);
    float l = 0.8f, r = -0.4f;
    compressor.processStereo(l, r);
    EXPECT_FLOAT_EQ(l, 0.4f);
    EXPECT_FLOAT_EQ(r, -0.2f);
    EXPECT_FLOAT_EQ(compressor.processSample(1.0f), 0.5f);
}

TEST(Compressor, TheKeyedFormCompressesTheProgramByTheKey)
{
    Q7EffectBench bench;
    auto& compressor = bench.create<Compressor>();
    bench.setParameter("Ratio", 1.0f);
    bench.setParameter("Attack", 0.0f);
    float l = 0.01f, r = 0.01f;
    for (int i = 0; i < 100; ++i)
    {
        // The call writes its result back into l and r. Without the refill the reduction would
        // multiply from frame to frame.
        l = r = 0.01f;
        compressor.processStereoKeyed(l, r, 1.0f, 1.0f);
    }
    EXPECT_LT(l, 0.002f) << "a quiet program ducks under a loud key";
}

TEST(Compressor, LowSensitivityAtTheBottomTakesTheBassOutOfTheDetector)
{
    auto reductionDb = [](float lowSens) {
        Q7EffectBench bench;
        bench.create<Compressor>();
        bench.setParameter("Ratio", 1.0f);
        bench.setParameter("LowSens", lowSens);
        const float in = std::pow(10.0f, -10.0f / 20.0f);
        const auto result = bench.run(sine(88200, 50.0, 44100.0, in));
        // The gain in dB, negative when the tone is reduced, so a result nearer 0 means less
        // compression.
        return amplitudeToDb(peak(slice(result.output.channel(0), 44100, 44100)) / in);
    };
    const float neutral = reductionDb(0.5f);
    const float bassless = reductionDb(0.0f);
    EXPECT_LT(neutral, -6.0f) << "10 dB over the threshold is held down";
    EXPECT_GT(bassless, neutral + 6.0f) << "without its bass the detector hardly reacts";
}

TEST(Compressor, SilentInputEndsTheTailAfterAFifthOfASecond)
{
    Q7EffectBench bench;
    bench.create<Compressor>();
    bench.run(sine(4410, 1000.0, 44100.0));
    const auto result = bench.runSilence(44100);
    // 8820 samples of tail in blocks of 512: 18 blocks still run, the 19th reports silence.
    EXPECT_FALSE(result.reportedSilent(17));
    // Block 17 covers samples 8704 to 9215 and still contains the end of the tail; block 18 begins
    // at 9216, past it.
    EXPECT_TRUE(result.reportedSilent(18));
}

// The effect works a stretch of frames at a time, its detector some frames ahead of its
// gain and its meter a stretch at once; its owners call it one frame at a time. Every
// way of cutting the blocks must give what the frame-by-frame calls give, bit for bit,
// and leave the same meter reading.
TEST(Compressor, BlocksOfAnySizeGiveWhatOneFrameAtATimeGives)
{
    struct Case
    {
        float mode;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, "Peak: the envelope falls back towards an adaptive floor"},
        {0.5f, "RMS: a smoothed detector"},
        {1.0f, "Opto: the knee hears the gain it makes"},
    };
    // Loud and quiet stretches, so the gain attacks, releases and sets new meter holds.
    auto signal = noise(30000, 0.9f, 7);
    // Alternates every 3000 samples between full level and 0.05, which is 26 dB lower.
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] *= (i / 3000) % 2 == 0 ? 1.0f : 0.05f;
    const auto other = noise(30000, 0.6f, 8);
    const auto input = Q7AudioBuffer::fromChannels({signal, other});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Shared by the reference and the block runs, so that they differ in nothing but how the
        // frames are handed over.
        auto setUp = [&](Q7EffectBench& bench) -> Compressor& {
            auto& compressor = bench.create<Compressor>();
            bench.setParameter("Mode", c.mode);
            bench.setParameter("Threshold", 0.3f);
            bench.setParameter("Ratio", 0.8f);
            bench.setParameter("Attack", 0.3f);
            bench.setParameter("Release", 0.2f);
            bench.prepare();
            return compressor;
        };
        Q7EffectBench reference;
        auto& frameByFrame = setUp(reference);
        // Copies, because processStereo overwrites its arguments; after the loop they hold the
        // reference output.
        std::vector<float> left = signal, right = other;
        for (std::size_t i = 0; i < left.size(); ++i)
            frameByFrame.processStereo(left[i], right[i]);
        // A meter read moves the held gain, so each bench is read exactly once; an extra read on
        // one side would break the match.
        const auto referenceMeter = reference.readValue<float>(kxFourCC("rmet"));

        for (const std::int32_t block : {1, 3, 16, 100, 512, 4096})
        {
            SCOPED_TRACE(block);
            Q7EffectBench bench;
            setUp(bench);
            const auto result = bench.run(input, Q7RunOptions::inPlaceInBlocksOf(block));
            EXPECT_EQ(result.allocations, 0u);
            EXPECT_EQ(firstBitDifference(left, result.output.channel(0)), -1);
            EXPECT_EQ(firstBitDifference(right, result.output.channel(1)), -1);
            EXPECT_EQ(bench.readValue<float>(kxFourCC("rmet")), referenceMeter);
        }
    }
}
