// The diffusing echoes: the diffuser delay and the diffusor delay MKII.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/delay/DiffuserDelay.h"
#include "dsplib/effects/delay/DiffusingLine.h"
#include "dsplib/effects/delay/DiffusorDelayMKII.h"

using Fenn::Q7M::DiffuserDelay;
using Fenn::Q7M::DiffusorDelayMKII;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// The normalised value of item index of a 17-item menu.
constexpr float item(int index)
{
    // Seventeen items leave sixteen gaps: index 0 gives 0.0, item(4) gives 0.25 and index 16 gives
    // 1.0. Sixteenths are exact in a float, so rounding cannot tip a value towards a neighbour.
    return static_cast<float>(index) / 16.0f;
}

constexpr int wholeNote = 16; // "4/4"

// An echo for the line alone: each tap to its side over half the input, the mono sum and
// tap A fed back.
struct PlainFrames
{
    // The returned value goes round again: the gain of 0.7 on a lets the loop die away, while b is
    // heard but not fed back.
    float frame(float a, float b, float l, float r, float& outL, float& outR) const noexcept
    {
        outL = 0.5f * l + a;
        outR = 0.5f * r + b;
        return (l + r) * 0.5f + 0.7f * a;
    }

    // f = 0 leaves the output as it is and f = 1 replaces it with the input. At f = 0.25, an
    // output of 0.8 and an input of 0.4 give 0.6 + 0.1 = 0.7.
    static void fadeToDry(float f, float l, float r, float& outL, float& outR) noexcept
    {
        outL = (1.0f - f) * outL + f * l;
        outR = (1.0f - f) * outR + f * r;
    }
};

} // namespace

// A block with no restart runs a form of its own, with the positions in registers and
// counted in stretches between their wraps; frame by frame is the reference it must give
// bit for bit, through restarts and whatever the block size.
TEST(DiffusingLine, ABlockGivesWhatItsFramesGiveThroughWrapsAndRestarts)
{
    struct Case
    {
        float amount;
        float time;
        const char* why;
    };
    // The times are in samples and must fit the line with their spread. The longest reach is full
    // spread at its second new time: 1.25 * 450 + 400 = 962.5, under the length of 1000.
    const Case cases[] = {
        {0.0f, 300.0f, "no diffusion: the stages one sample apart, each frame reads what the last wrote"},
        {0.16f, 600.0f, "the defaults' spread"},
        {1.0f, 450.0f, "full spread"},
    };
    constexpr float rate = 10000.0f;      // a spread of 400 samples at full diffusion
    constexpr std::int32_t length = 1000; // short, so that every position wraps often
    // Two seeds keep the sides different, so a block form that swapped left and right would show.
    const auto left = noise(9000, 0.5f, 21);
    const auto right = noise(9000, 0.5f, 22);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        for (const std::int64_t block : {1, 3, 64, 500})
        {
            SCOPED_TRACE(block);
            Fenn::Q7M::DiffusingLine frameByFrame, inBlocks;
            for (auto* line : {&frameByFrame, &inBlocks})
            {
                line->prepare(length, 0);
                line->setAmount(c.amount);
                line->setTime(c.time, rate);
                line->settle();
            }
            std::vector<float> frameL(left.size()), frameR(left.size()), blockL(left.size()), blockR(left.size());
            PlainFrames plain;
            // A new time is set before the block that reaches or crosses a multiple of 3000, so
            // blocks of 64 change at frame 2944. The crossing at the end of the signal sets 1.25
            // again, which is the time already in use.
            for (std::int64_t start = 0; start < static_cast<std::int64_t>(left.size()); start += block)
            {
                // Two new times: each fades out, empties the line and fades back in.
                if (start / 3000 != (start + block) / 3000)
                    for (auto* line : {&frameByFrame, &inBlocks})
                        line->setTime(c.time * (start < 3000 ? 0.5f : 1.25f), rate);
                const std::int64_t n = std::min<std::int64_t>(block, static_cast<std::int64_t>(left.size()) - start);
                const auto at = static_cast<std::size_t>(start);
                frameByFrame.runFrames(&left[at], &right[at], &frameL[at], &frameR[at], n, plain, 0.6f, 0.01f);
                inBlocks.run(&left[at], &right[at], &blockL[at], &blockR[at], n, plain, 0.6f, 0.01f);
            }
            EXPECT_EQ(firstBitDifference(frameL, blockL), -1);
            EXPECT_EQ(firstBitDifference(frameR, blockR), -1);
            // Guards against two forms that agree because neither echoes: the input's own share is
            // at most 0.25 in the mix and 0.5 when faded to dry, so a peak above 0.6 needs the
            // taps.
            EXPECT_GT(peak(blockL), 0.6f) << "the echo was heard";
        }
    }
}

TEST(DiffuserDelay, TapsSitAroundTheDivisionFurtherApartAsDiffusionRises)
{
    struct Case
    {
        float diffusion;
        std::int32_t a;
        std::int32_t b;
        const char* why;
    };
    // The spread is 40 ms (1764 samples) times the square of the diffusion. At 0.4 that is 0.16 *
    // 1764 = 282.24, so the taps are 8268.75 + 282.24 = 8550.99 and 8268.75 - 282.24 = 7986.51,
    // both truncated after the sum.
    const Case cases[] = {
        {0.4f, 8550, 7986, "defaults: 1/16D at 120 BPM is 8268.75 samples, spread 282"},
        {0.0f, 8268, 8268, "no diffusion: both taps at trunc(T)"},
        {1.0f, 8268 + 1764, 8268 - 1764, "full diffusion: 40 ms either side"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<DiffuserDelay>();
        delay.setParameter(DiffuserDelay::Diffusion, c.diffusion);
        EXPECT_EQ(delay.tapA(), c.a) << c.why;
        EXPECT_EQ(delay.tapB(), c.b) << c.why;
    }
}

TEST(DiffuserDelay, AWholeNoteFitsAtSixtyBpmAndHalvesOnceJustBelow)
{
    struct Case
    {
        double bpm;
        std::int32_t expected;
        const char* why;
    };
    // At 60 BPM one and a half times 4 s is 6.0 s, which fits. At 59 BPM the note lasts 240 / 59 =
    // 4.068 s and needs 6.10 s, so it is halved to 89694.9 samples and truncated.
    const Case cases[] = {
        {60.0, 176400, "4 s: one and a half times it fits the 6.01 s line"},
        {59.0, 89694, "about 4.07 s does not: halved to about 2.03 s"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<DiffuserDelay>();
        delay.setParameter(DiffuserDelay::Diffusion, 0.0f);
        delay.setParameter(DiffuserDelay::Delay, item(wholeNote));
        // The tempo comes after the parameters, so the tap has to be worked out again from a tempo
        // change alone.
        bench.setTempo(c.bpm);
        EXPECT_EQ(delay.tapA(), c.expected) << c.why;
    }
}

TEST(DiffusorDelayMKII, ADivisionThatOverfillsTheShortLineHalves)
{
    Q7EffectBench bench;
    auto& delay = bench.create<DiffusorDelayMKII>();
    delay.setParameter(DiffusorDelayMKII::Diffusion, 0.0f);
    delay.setParameter(DiffusorDelayMKII::Delay, item(wholeNote));
    EXPECT_EQ(delay.tapA(), 44100) << "2 s at 120 BPM halved once to fit 1.51 s one and a half times";
    EXPECT_EQ(delay.tapB(), 44100) << "no diffusion: a centred echo";
    delay.setParameter(DiffusorDelayMKII::Sync, 0.0f);
    EXPECT_EQ(bench.displayText("Delay", 0.4f), "161 ms");
}

// A gain of 0.995 still decays, if slowly: after 1000 passes an echo is down to about 0.7 % of its
// level. At 1.0 it would ring on without end.
TEST(DiffuserDelay, FullFeedbackIsJustBelowUnityInBoth)
{
    Q7EffectBench diffuser, mkII;
    auto& a = diffuser.create<DiffuserDelay>();
    auto& b = mkII.create<DiffusorDelayMKII>();
    a.setParameter(DiffuserDelay::Fdbk, 1.0f);
    b.setParameter(DiffusorDelayMKII::Fdbk, 1.0f);
    EXPECT_FLOAT_EQ(a.feedbackGain(), 0.995f);
    EXPECT_FLOAT_EQ(b.feedbackGain(), 0.995f);
}

// A beat lasts 60 / BPM seconds, which is infinite at 0, and half of infinity is still infinity:
// halving until the time fits would not end. The taps are read before the change, so the check
// does not depend on the default time.
TEST(DiffuserDelay, ATempoOfZeroKeepsTheTimeInsteadOfHalvingForEver)
{
    Q7EffectBench diffuser, mkII;
    auto& a = diffuser.create<DiffuserDelay>();
    auto& b = mkII.create<DiffusorDelayMKII>();
    const auto beforeA = a.tapA();
    const auto beforeB = b.tapA();
    diffuser.setTempo(0.0);
    mkII.setTempo(0.0);
    EXPECT_EQ(a.tapA(), beforeA);
    EXPECT_EQ(b.tapA(), beforeB);
}

TEST(DiffuserDelay, FlaggedSilenceKeepsItRunningForTenSeconds)
{
    Q7EffectBench bench;
    auto& delay = bench.create<DiffuserDelay>();
    delay.setParameter(DiffuserDelay::Fdbk, 0.0f);
    bench.run(noise(44100, 0.5f, 9));
    const auto rest = bench.runSilence(12 * 44100);
    // Starting at the number of blocks means "none found", which the assertion after the loop
    // turns into a failure.
    std::size_t firstSilent = rest.blockFlags.size();
    for (std::size_t block = 0; block < rest.blockFlags.size() && firstSilent == rest.blockFlags.size(); ++block)
        if (rest.reportedSilent(block))
            firstSilent = block;
    ASSERT_LT(firstSilent, rest.blockFlags.size()) << "it rests in the end";
    // Ten seconds after the last unflagged block, or later while the smeared echo is still heard.
    EXPECT_GE(firstSilent * 512, 441000u);
    // In blocks of 512 the two bounds allow a first silent block from 862 to 947. The twelve
    // seconds of silence hold 1034 blocks, so the end of the run cannot cut the search short.
    EXPECT_LT(firstSilent * 512, 441000u + 44100u);
}

TEST(DiffuserDelay, ATimeChangeFadesToDryEmptiesTheLineAndReturns)
{
    // The run without a change is the control: it shows that the echoes would still be ringing at
    // the moment of measurement.
    for (const bool change : {false, true})
    {
        Q7EffectBench bench;
        auto& delay = bench.create<DiffuserDelay>();
        delay.setParameter(DiffuserDelay::Mix, 1.0f);
        delay.setParameter(DiffuserDelay::Fdbk, 0.9f);
        bench.run(noise(44100, 0.5f, 4));
        if (change)
            delay.setParameter(DiffuserDelay::Delay, item(4));
        // 1/32 s out, the line emptied, 1/32 s back: only what the damping still held returns.
        bench.run(silence(2 * 1378 + 512));
        // Measured after both fades (1378 samples is 1/32 s) and 512 samples to spare, so the
        // fades themselves do not count towards the peak.
        const float left = peak(bench.run(silence(44100)).output.channel(0));
        if (change)
        {
            EXPECT_LT(left, 1e-3f) << "the old echoes went with the line";
        }
        else
        {
            EXPECT_GT(left, 0.05f) << "without a change the echoes ring on";
        }
    }
}

TEST(DiffusorDelayMKII, AMonoStreamLeavesTheOutputsAlone)
{
    Q7EffectBench bench;
    bench.create<DiffusorDelayMKII>();
    bench.setChannels(2, 1);
    TestSupport::Q7AudioBuffer input = TestSupport::Q7AudioBuffer::fromSignal(noise(512), 2);
    TestSupport::Q7AudioBuffer output(2, 512);
    // A fill of 0.25 tells outputs left alone from outputs cleared to zero.
    output.fill(0.25f);
    bench.processBlock(input, output, 0, 512, 0);
    EXPECT_EQ(output.channel(0), std::vector<float>(512, 0.25f));
}
