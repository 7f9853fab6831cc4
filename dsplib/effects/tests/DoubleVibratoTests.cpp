/*
 * Tests the vibrato both through its sound and through the delays it reports for its two sides.
 * The LFO tests first switch off drift and variation, run past the opening depth segment, and then
 * record the delays frame by frame; comparing the curves at a shift of a whole or half cycle shows
 * period and phase. The remaining tests cover the dry path, the extended rate flag, the
 * single-frame calls and the reset. State carries over from one bench.run to the next, which the
 * recording depends on.
 */
#include "dsplib/effects/modulation/DoubleVibrato.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::DoubleVibrato;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// A steady vibrato: no wander, no drift of the depth, so the sweeps are exact LFOs.
void setUpSteady(Q7EffectBench& bench, float depth)
{
    // Ends with prepare(), so a test makes its other settings, such as rates and stereo, before
    // calling this.
    bench.setParameter("VibDepth", depth);
    bench.setParameter("VibDrift", 0.0f);
    bench.setParameter("VibVary", 0.0f);
    bench.prepare();
}

/** The left and right delays sample by sample. */
std::pair<std::vector<float>, std::vector<float>> delaysOver(Q7EffectBench& bench, DoubleVibrato& vibrato,
                                                             std::int64_t frames)
{
    std::pair<std::vector<float>, std::vector<float>> delays;
    // The effect reports the delay of its last frame, so blocks of one frame are needed to see
    // them all.
    Q7RunOptions single;
    single.blockSize = 1;
    const auto input = noise(frames, 0.5f, 2);
    for (std::int64_t i = 0; i < frames; ++i)
    {
        bench.run(slice(input, i, 1), single);
        delays.first.push_back(vibrato.lastLeftDelay());
        delays.second.push_back(vibrato.lastRightDelay());
    }
    return delays;
}

// Compares a, shift frames later, with b. The sum in the loop condition avoids the unsigned wrap
// that a.size() - shift would give for a large shift; without overlap the result is 0. b needs at
// least a.size() - shift values.
float largestShiftedDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t shift)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i + shift < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i + shift] - b[i]));
    return largest;
}

} // namespace

TEST(DoubleVibrato, WithoutDepthOrWithoutMixTheInputPassesBitExactly)
{
    const struct
    {
        float depth;
        float mix;
        const char* why;
    } cases[] = {
        {0.0f, 1.0f, "depth 0: the effect fades itself to the dry signal"},
        {0.3f, 0.0f, "mix 0 above 5 % depth: the vibrato is mixed out"},
    };
    const auto input = noise(44100, 0.5f, 4);
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        bench.create<DoubleVibrato>();
        // Everything else busy: cross-modulation, stereo offsets, wander.
        bench.setParameter("VibXMod", 0.7f);
        bench.setParameter("VibStereo", 1.0f);
        bench.setParameter("VibVary", 1.0f);
        bench.setParameter("VibDepth", c.depth);
        bench.setParameter("VibMix", c.mix);
        // Comes after the settings, since the very first sample already has to equal the input.
        bench.prepare();
        const auto result = bench.run(input);
        EXPECT_EQ(result.output.channel(0), input) << c.why;
        EXPECT_EQ(result.output.channel(1), input) << c.why;
        EXPECT_EQ(result.allocations, 0u);
    }
}

TEST(DoubleVibrato, TheExtendedRateFlagStretchesTheFastRateFromAFifthOfAHertzToTwentyPointTwo)
{
    Q7EffectBench bench;
    auto& vibrato = bench.create<DoubleVibrato>();
    bench.setParameter("VibFlutterRate", 0.0f);
    EXPECT_FLOAT_EQ(vibrato.fastNominalRate(), 0.5f) << "without the flag";
    // The tag alone is the message: there is no data and the size is 0.
    EXPECT_TRUE(bench.writeData(kxFourCC("exfr"), nullptr, 0));
    EXPECT_FLOAT_EQ(vibrato.fastNominalRate(), 0.5f) << "the flag acts from the next setting";
    // Sets the same 0.0 once more, so the rate has to be worked out again even though the value
    // has not changed.
    bench.setParameter("VibFlutterRate", 0.0f);
    EXPECT_FLOAT_EQ(vibrato.fastNominalRate(), 0.2f);
    bench.setParameter("VibFlutterRate", 1.0f);
    EXPECT_FLOAT_EQ(vibrato.fastNominalRate(), 20.2f);
    // An unknown tag is refused, which tells the caller that nobody took the data.
    EXPECT_FALSE(bench.writeData(kxFourCC("nope"), nullptr, 0));
}

TEST(DoubleVibrato, FullStereoPutsTheRightLfosHalfACycleBehindTheLeft)
{
    Q7EffectBench bench;
    auto& vibrato = bench.create<DoubleVibrato>();
    // Inverts the fast rate's scale of 0.5 + 19.5 * value Hz: 4.5 / 19.5 = 0.231 gives 5 Hz.
    bench.setParameter("VibFlutterRate", (5.0f - 0.5f) / 19.5f); // 5 Hz: 8820 samples a cycle
    bench.setParameter("VibStereo", 1.0f);
    setUpSteady(bench, 0.5f);
    // Past the first depth segment (0.1 s), so the depth is steady.
    bench.run(noise(8820, 0.5f, 1));
    // Three cycles leave 22050 pairs to compare at a shift of half a cycle. Half a cycle ahead and
    // half a cycle behind are the same point of a periodic sweep, so comparing the later left with
    // the present right serves for both.
    const auto [left, right] = delaysOver(bench, vibrato, 3 * 8820);
    EXPECT_GT(largestShiftedDifference(left, right, 0), 1.0f) << "the sides differ";
    // Within the rounding of a float phase that runs for thousands of samples.
    EXPECT_LT(largestShiftedDifference(left, right, 4410), 0.05f) << "right now = left half a cycle ago";
}

TEST(DoubleVibrato, AtFastSlowZeroOnlyTheFastLfoSweeps)
{
    Q7EffectBench bench;
    auto& vibrato = bench.create<DoubleVibrato>();
    bench.setParameter("VibFlutterRate", (4.9f - 0.5f) / 19.5f); // 4.9 Hz: 9000 samples a cycle
    // 0.7 Hz takes 63000 samples a cycle, seven fast cycles. If the slow LFO leaked in, it would
    // move on by a seventh of its cycle between the compared points and the delay would not
    // repeat.
    bench.setParameter("VibWowRate", (0.7f - 0.1f) / 3.9f);
    bench.setParameter("VibWowFluttBal", 0.0f);
    setUpSteady(bench, 0.5f);
    bench.run(noise(8820, 0.5f, 1));
    const auto [left, right] = delaysOver(bench, vibrato, 3 * 9000);
    EXPECT_LT(largestShiftedDifference(left, left, 9000), 0.05f) << "the delay repeats with the fast cycle alone";
    // Half a fast cycle apart the delays must differ, or a delay that stands still would pass the
    // check above.
    EXPECT_GT(largestShiftedDifference(left, left, 4500), 1.0f);
    EXPECT_EQ(left, right) << "no stereo offset";
}

TEST(DoubleVibrato, TheFrameEntryPointsPassTheInputWithoutDepthAndKeepTheBlockOneVisible)
{
    Q7EffectBench bench;
    auto& vibrato = bench.create<DoubleVibrato>();
    float left = 0.25f;
    float right = -0.5f;
    vibrato.processFrame(left, right);
    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(right, -0.5f);
    vibrato.processFrameDual(left, right);
    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(right, -0.5f);
    // The base class's frame operation is still there beside the per-sample overloads.
    float a = 0.1f;
    float b = 0.2f;
    // This call has to compile: overloads of the same name in a derived class hide the base's
    // unless they are brought back in. Input and output are the same array, so the frame is
    // processed in place.
    float* channels[2] = {&a, &b};
    vibrato.processFrame(channels, channels);
}

TEST(DoubleVibrato, ResettingWithoutAStreamClearsTheLinesTheFramesRead)
{
    Q7EffectBench bench;
    auto& vibrato = bench.create<DoubleVibrato>();
    setUpSteady(bench, 1.0f);
    const auto loud = noise(4410, 0.5f, 8);
    for (const float x : loud)
    {
        // The call writes its result over its arguments, so it gets copies of the sample.
        float l = x;
        float r = x;
        vibrato.processFrameDual(l, r);
    }
    // Null stands for a reset that keeps the stream already set, as the sample rate at the end
    // confirms.
    vibrato.setStreamInfo(nullptr);
    float heard = 0.0f;
    // As many silent frames as there was noise, at full depth, so leftovers in the lines have time
    // to reach the output. The expected peak is exactly 0.
    for (int i = 0; i < 4410; ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        vibrato.processFrameDual(l, r);
        heard = std::max({heard, std::abs(l), std::abs(r)});
    }
    EXPECT_EQ(heard, 0.0f) << "nothing of the earlier signal comes back";
    EXPECT_EQ(vibrato.getSampleRate(), 44100.0f) << "the kept stream still holds";
}

TEST(DoubleVibrato, DepthBendsThePitchAndMixesTheVibratoIn)
{
    Q7EffectBench bench;
    bench.create<DoubleVibrato>();
    setUpSteady(bench, 1.0f);
    const auto input = sine(44100, 1000.0, 44100.0);
    const auto result = bench.run(input);
    EXPECT_GT(maxAbsDifference(result.output.channel(0), input), 0.1f);
    // Taken from the second half, clear of the start, where the delay lines are still filling.
    EXPECT_NEAR(rms(slice(result.output.channel(0), 22050, 22050)), rms(input), 0.05f) << "pitch moves, level stays";
}
