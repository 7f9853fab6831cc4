// The oscilloscope's history and trace requests, and the tuning reference tone.
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/utility/Oscilloscope.h"
#include "dsplib/effects/utility/TuningReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Oscilloscope;
using Fenn::Q7M::TuningReference;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** Asks for a trace of count points into an array one larger, whose last pair is a marker. */
std::vector<std::int16_t> requestTrace(Q7EffectBench& bench, std::int32_t count, bool* taken = nullptr)
{
    // For 1000 points this makes 2002 values, a minimum and a maximum for each point, with the
    // marker at 2000 and 2001. The rest starts as 12345 too, so points left unfilled can be
    // recognised. A negative count is treated as 0.
    std::vector<std::int16_t> points(2 * static_cast<std::size_t>(std::max(count, 0)) + 2, 12345);
    // The request carries a bare pointer into the vector, which has to stay alive and unresized
    // until writeValue returns.
    Oscilloscope::TraceRequest request{count, points.data()};
    const bool answer = bench.writeValue(Oscilloscope::keyTrace, request);
    if (taken)
        *taken = answer;
    return points;
}

/** Rising zero crossings per second of a channel. */
double frequencyOf(const std::vector<float>& signal, double sampleRate)
{
    // -1 means that no crossing has been found yet.
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t crossings = 0;
    for (std::size_t i = 1; i < signal.size(); ++i)
        if (signal[i - 1] <= 0.0f && signal[i] > 0.0f)
        {
            if (first < 0)
                first = static_cast<std::int64_t>(i);
            last = static_cast<std::int64_t>(i);
            ++crossings;
        }
    // n crossings enclose n - 1 periods. Crossings at 100, 200 and 300 give 2 x 44100 / 200 = 441
    // Hz. With fewer than two there is no period to measure and last - first would be 0, hence the
    // early 0.
    return crossings < 2 ? 0.0 : static_cast<double>(crossings - 1) * sampleRate / static_cast<double>(last - first);
}

/** The reference tone after its fade-in, with the input silent. */
std::vector<float> tone(Q7EffectBench& bench, std::int64_t frames)
{
    // The first 100 ms are thrown away, which also lets a parameter changed just before the call
    // settle.
    bench.run(silence(4410));
    return bench.run(silence(frames)).output.channel(0);
}

} // namespace

TEST(OscilloscopeTest, TheHistoryHoldsAQuarterSecondAtEveryRate)
{
    Q7EffectBench bench;
    auto& scope = bench.create<Oscilloscope>();
    // 44100 / 4 = 11025, and 48000 / 4 = 12000 after the rate change.
    EXPECT_EQ(scope.getHistoryLength(), 11025);
    bench.setSampleRate(48000.0f);
    EXPECT_EQ(scope.getHistoryLength(), 12000);
}

TEST(OscilloscopeTest, ASilentInputGivesATraceOfZeros)
{
    Q7EffectBench bench;
    bench.create<Oscilloscope>();
    bench.run(silence(8192));
    bool taken = false;
    const auto points = requestTrace(bench, 1000, &taken);
    EXPECT_TRUE(taken);
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(points[i], 0) << i;
    EXPECT_EQ(points[2000], 12345) << "nothing written past the points asked for";
}

TEST(OscilloscopeTest, ATraceEndsAtTheLatestRisingZeroCrossingAndReachesFullScale)
{
    Q7EffectBench bench;
    bench.create<Oscilloscope>();
    // 441 Hz: a period of 100 samples; the history holds L + R summed over two samples,
    // so a sine of 0.25 peaks near 1.
    bench.run(sine(8192 + 37, 441.0, rate, 0.25f));
    const auto points = requestTrace(bench, 1000);
    // One sample per point (1000 points exceed the 882 samples of 20 ms).
    const auto minOf = [&](int i) { return points[2 * static_cast<std::size_t>(i)]; };
    // Each point is a pair with the minimum first, so the maximum of point i is at 2i + 1.
    const auto maxOf = [&](int i) { return points[2 * static_cast<std::size_t>(i) + 1]; };
    // At a crossing this sine climbs by 2 pi / 100 of full scale per sample, about 2060, so the
    // limit allows an error of little more than one sample.
    EXPECT_LT(std::abs(maxOf(999)), 2500) << "the newest point sits at the crossing";
    // Point 974 is 25 samples before the crossing, where a sine about to rise through zero is at
    // its lowest; point 924 below is the crest before that.
    EXPECT_LT(minOf(999 - 25), -31000) << "a quarter period before it lies the trough";
    EXPECT_GT(maxOf(999 - 75), 31000) << "three quarters before it the crest";
}

TEST(OscilloscopeTest, RequestsBeyondThePointStoreOrOfTheWrongShapeAreHeldOrRefused)
{
    Q7EffectBench bench;
    bench.create<Oscilloscope>();
    bench.run(sine(8192, 441.0, rate, 0.25f));
    bool taken = false;
    // The point store holds 1000: a larger request is filled up to there and no further.
    const auto points = requestTrace(bench, 1500, &taken);
    EXPECT_TRUE(taken);
    // Index 1998 belongs to point 999, the last one the store can supply. Index 2000 starts point
    // 1000, and 2999 ends point 1499, the last one asked for.
    EXPECT_NE(points[1998], 12345);
    EXPECT_EQ(points[2000], 12345);
    EXPECT_EQ(points[2999], 12345);

    const auto none = requestTrace(bench, 0, &taken);
    EXPECT_TRUE(taken) << "a request for no points is taken and fills nothing";
    EXPECT_EQ(none[0], 12345);
    // Four bytes, less than a count and a pointer take, so the size alone tells the record apart.
    std::int32_t wrong = 5;
    EXPECT_FALSE(bench.writeValue(Oscilloscope::keyTrace, wrong)) << "a record of another size";
    // The null array makes the key matter: a scope that accepted this request would have to write
    // ten points through it.
    Oscilloscope::TraceRequest request{10, nullptr};
    EXPECT_FALSE(bench.writeValue(1u, request)) << "another key";
}

TEST(OscilloscopeTest, ItWritesNoAudioAndLeavesTheFlagsAlone)
{
    Q7EffectBench bench;
    bench.create<Oscilloscope>();
    auto input = Q7AudioBuffer::fromSignal(sine(512, 441.0, rate), 2);
    Q7AudioBuffer output(2, 512);
    // The output starts at a known level, so anything written or added by the scope would show in
    // the checks below.
    output.fill(0.25f);
    const auto flags = bench.processBlock(input, output, 0, 512, 0x1234);
    EXPECT_EQ(flags, 0x1234u);
    EXPECT_EQ(peak(output.channel(1)), 0.25f);
    EXPECT_EQ(output.channel(0)[100], 0.25f);
}

TEST(TuningReferenceTest, TheToneIsTheNoteAtTheReferencePitch)
{
    struct Case
    {
        // 0.5 gives 440 Hz and 0.4 gives 400 + 80 x 0.4 = 432 Hz.
        float reference; ///< normalised: 400 + 80 x Hz
        int note;
        double hertz;
        const char* reason;
    };
    // A note sounds at the reference times 2^((note - 69) / 12): 432 x 2^((81 - 69) / 12) = 864.
    const Case cases[] = {
        {0.5f, 69, 440.0, "A4 at 440"},
        {0.5f, 81, 880.0, "an octave up"},
        {0.5f, 57, 220.0, "an octave down"},
        {0.4f, 69, 432.0, "another reference moves every note alike"},
        {0.4f, 81, 864.0, "the same ratio an octave up"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& reference = bench.create<TuningReference>();
        bench.setParameter("Reference", c.reference);
        bench.setParameter("Note", static_cast<float>(c.note) / 127.0f);
        bench.setParameter("On", 1.0f);
        // The reported frequency is checked first and then the one measured in the audio, so a
        // right formula with a wrong oscillator step still fails.
        EXPECT_NEAR(reference.frequency(), c.hertz, 1e-3 * c.hertz) << c.reason;
        EXPECT_NEAR(frequencyOf(tone(bench, 44100), rate), c.hertz, 0.5) << c.reason;
    }
}

TEST(TuningReferenceTest, AtTheDefaultLevelTheTonePeaksNearAnEighth)
{
    Q7EffectBench bench;
    bench.create<TuningReference>();
    bench.setParameter("On", 1.0f);
    EXPECT_NEAR(peak(tone(bench, 4410)), 0.125f, 0.004f);
    // Note 100 is about 2637 Hz, or 16.7 samples per period, still dense enough for samples to
    // fall close to the crest.
    bench.setParameter("Note", 100.0f / 127.0f);
    EXPECT_NEAR(peak(tone(bench, 4410)), 0.125f, 0.004f) << "the high sine keeps the peak";
}

TEST(TuningReferenceTest, TheMidiDisabledMessageFadesTheToneOutAndSwitchesItOff)
{
    Q7EffectBench bench;
    bench.create<TuningReference>();
    bench.setParameter("On", 1.0f);
    // The tone has to be at full level before it is switched off, or the fade would have nothing
    // to start from.
    tone(bench, 4410);
    // The key alone is the message; it carries no data.
    EXPECT_TRUE(bench.writeData(TuningReference::keyToneOff, nullptr, 0));
    // The parameter reads off at once, while the audio is still fading.
    EXPECT_EQ(bench.getParameter("On"), 0.0f);
    const auto fading = bench.run(silence(22050)).output.channel(0);
    EXPECT_GT(peak(slice(fading, 0, 100)), 0.05f) << "no click: it fades";
    // The last 100 ms of the half second, starting 0.4 s after the message.
    EXPECT_LT(peak(slice(fading, 17640, 4410)), 1e-4f);
    EXPECT_FALSE(bench.writeData(Fenn::Q7M::kxFourCC("Q7zy"), nullptr, 0));
}

TEST(TuningReferenceTest, ASampleRateChangeKeepsThePitch)
{
    Q7EffectBench bench;
    bench.create<TuningReference>();
    bench.setParameter("On", 1.0f);
    bench.setSampleRate(96000.0f);
    // With a step left over from 44.1 kHz the tone would come out at 440 x 96000 / 44100, about
    // 958 Hz.
    EXPECT_NEAR(frequencyOf(tone(bench, 96000), 96000.0), 440.0, 0.5);
}

TEST(TuningReferenceTest, SwitchedOffItAddsNothingAndLeavesASilentBlockSilent)
{
    Q7EffectBench bench;
    bench.create<TuningReference>();
    Q7AudioBuffer input(2, 256);
    Q7AudioBuffer output(2, 256);
    output.fill(0.25f);
    auto flags =
        bench.processBlock(input, output, 0, 256, Fenn::Q7M::kxProcessInputSilent | Fenn::Q7M::kxProcessOutputSilent);
    EXPECT_EQ(flags, Fenn::Q7M::kxProcessInputSilent | Fenn::Q7M::kxProcessOutputSilent);
    // Without the input flag the input counts as sounding, whatever samples it holds, so the
    // output may no longer be reported as silent.
    flags = bench.processBlock(input, output, 0, 256, Fenn::Q7M::kxProcessOutputSilent);
    EXPECT_EQ(flags, 0u) << "a sounding input is not silent output";
    // The level from before both calls is still there, so neither of them added a tone.
    EXPECT_EQ(peak(output.channel(0)), 0.25f);
}
