// The band-splitting filters of the crossovers, apart from the modules: the stage
// (one split, both channels in one register, and its scalar form) and the 3-band
// Linkwitz-Riley splitter.
#include "modules/routing/Crossover3BandsEffect.h"
#include "modules/routing/CrossoverStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using Znt::BasicCrossoverStage;
using Znt::CrossoverStage;
using Splitter = Znt::Crossover3BandsEffect::Splitter;

namespace {

constexpr double pi = 3.141592653589793;
constexpr float rate = 44100.0f;
// Stands for any precision other than 0 and 1, which select the polynomial tangents.
constexpr std::int64_t exact = 2;

// The amplitude and phase of a steady sine of hz in a signal, from its last second
// (a whole number of periods for whole hz): what a filter does to that frequency.
struct Tone
{
    double amplitude;
    double phase;
};

// Correlates the last second with a cosine and a sine of hz. Over whole periods the sums come to
// amplitude * length / 2, which the factor 2 / length undoes. The signal must last at least one
// second, or start would wrap around.
Tone measure(const std::vector<float>& signal, double hz)
{
    const std::size_t length = static_cast<std::size_t>(rate);
    const std::size_t start = signal.size() - length;
    double re = 0.0, im = 0.0;
    for (std::size_t n = start; n < signal.size(); ++n)
    {
        // n counts from the beginning of the signal and not of the window, so the phase is
        // relative to the sine that response feeds in.
        const double w = 2.0 * pi * hz * static_cast<double>(n) / rate;
        re += signal[n] * std::cos(w);
        im += signal[n] * std::sin(w);
    }
    // For a signal A * sin(w + p), re is proportional to sin(p) and im to cos(p), so atan2(re, im)
    // gives p. The unfiltered input therefore measures as phase 0, and an inverted one as pi.
    return {2.0 * std::hypot(re, im) / static_cast<double>(length), std::atan2(re, im)};
}

// Two seconds of a unit sine of hz through a per-sample filter: its outputs, one per band.
std::vector<std::vector<float>> response(double hz, int outputs, const std::function<void(float, float*)>& filter)
{
    // The first second lets the filter settle; measure reads only the second one.
    const std::size_t length = 2 * static_cast<std::size_t>(rate);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(length));
    std::vector<float> bands(static_cast<std::size_t>(outputs));
    for (std::size_t n = 0; n < length; ++n)
    {
        // The same bands buffer is reused for each sample, so the filter has to write all of its
        // outputs or a value from the sample before is recorded again.
        filter(static_cast<float>(std::sin(2.0 * pi * hz * static_cast<double>(n) / rate)), bands.data());
        for (int b = 0; b < outputs; ++b)
            out[static_cast<std::size_t>(b)][n] = bands[static_cast<std::size_t>(b)];
    }
    return out;
}

// The stage's two outputs and their sum for a unit sine of hz (left lane; the right lane carries the same).
std::vector<std::vector<float>> stageResponse(CrossoverStage& stage, double hz)
{
    return response(hz, 3, [&stage](float x, float* out) {
        CrossoverStage::Lanes low, high;
        stage.process(CrossoverStage::Lanes(x, x), low, high);
        out[0] = low[0];
        out[1] = high[0];
        out[2] = low[0] + high[0];
    });
}

// Runs on channel 0 only and leaves the splitter's states as they end up, so a caller that tries
// several frequencies resets it in between.
std::vector<std::vector<float>> splitterResponse(Splitter& splitter, double hz)
{
    return response(hz, 4, [&splitter](float x, float* out) {
        const Splitter::Bands bands = splitter.process(x, 0);
        out[0] = bands.low;
        out[1] = bands.mid;
        out[2] = bands.high;
        out[3] = bands.low + bands.mid + bands.high;
    });
}

double phaseDistance(double a, double b)
{
    // Phases wrap, so the difference is folded into -pi to pi first: 3.14 and -3.14 come out about
    // 0.003 apart, not 6.28.
    return std::fabs(std::remainder(a - b, 2.0 * pi));
}

} // namespace

TEST(CrossoverStageTest, AtItsCutoffBothOutputsAreAQuarterAndTheirSumHalfTheInputInverted)
{
    CrossoverStage stage;
    stage.setCutoff(1000.0f, rate, exact);
    const auto out = stageResponse(stage, 1000.0);
    EXPECT_NEAR(measure(out[0], 1000.0).amplitude, 0.25, 1e-4) << "low: 12 dB down";
    EXPECT_NEAR(measure(out[1], 1000.0).amplitude, 0.25, 1e-4) << "high: 12 dB down";
    // 0.25 + 0.25 reaches 0.5 only because the two outputs are in phase at the cutoff; out of
    // phase they would partly cancel.
    const Tone sum = measure(out[2], 1000.0);
    EXPECT_NEAR(sum.amplitude, 0.5, 1e-4);
    // An inverted sine may measure near pi or near -pi, and phaseDistance treats the two alike.
    EXPECT_NEAR(phaseDistance(sum.phase, pi), 0.0, 1e-3) << "the sum is the input inverted";
}

TEST(CrossoverStageTest, FarFromItsCutoffTheOutputsSumToNearlyUnity)
{
    CrossoverStage stage;
    stage.setCutoff(1000.0f, rate, exact);
    for (const double hz : {40.0, 15000.0})
    {
        SCOPED_TRACE(hz);
        // The stage is shared by both frequencies; the reset keeps the tail of the first out of
        // the second.
        stage.reset();
        EXPECT_NEAR(measure(stageResponse(stage, hz)[2], hz).amplitude, 1.0, 0.02);
    }
}

TEST(CrossoverStageTest, ACutoffOfZeroSilencesTheLowOutputAndATooHighOneIsClamped)
{
    CrossoverStage stage;
    stage.setCutoff(0.0f, rate, 0);
    CrossoverStage::Lanes low, high;
    for (int n = 0; n < 64; ++n)
    {
        stage.process(CrossoverStage::Lanes(1.0f, -0.5f), low, high);
        // Exactly zero, not merely small, from the first sample on and with a different input in
        // each lane.
        EXPECT_EQ(low[0], 0.0f);
        EXPECT_EQ(low[1], 0.0f);
    }
    stage.setCutoff(30000.0f, rate, exact);
    // 30000 Hz lies above half the sample rate. The limit is 0.499 * 44100 = 22005.9 Hz, and
    // getCutoff reports this clamped value, not the one asked for.
    EXPECT_EQ(stage.getCutoff(), 0.499f * rate);
}

TEST(CrossoverStageTest, EveryPrecisionButZeroAndOneComputesTheExactTangent)
{
    // Same input, same states: equal coefficients give equal outputs to the bit.
    const auto lowOutput = [](std::int64_t precision) {
        // A fresh stage for each call, so every run starts from the same histories and only the
        // coefficients can differ.
        CrossoverStage stage;
        stage.setCutoff(5000.0f, rate, precision);
        std::vector<float> out;
        CrossoverStage::Lanes low, high;
        for (int n = 0; n < 32; ++n)
        {
            stage.process(CrossoverStage::Lanes(n == 0 ? 1.0f : 0.0f), low, high);
            out.push_back(low[0]);
        }
        return out;
    };
    const std::vector<float> reference = lowOutput(exact);
    // -1 and 7 lie on either side of the two special values, so neither a negative nor a large
    // precision may fall into a polynomial branch.
    EXPECT_EQ(lowOutput(-1), reference);
    EXPECT_EQ(lowOutput(7), reference);
    EXPECT_NE(lowOutput(0), reference) << "the cubic tangent";
    EXPECT_NE(lowOutput(1), reference) << "the quartic tangent";
    EXPECT_NE(lowOutput(0), lowOutput(1));
}

TEST(CrossoverStageTest, ThePolynomialTangentsMoveTheCutoffOnlyByTheirSmallError)
{
    // At the cutoff the exact low output is 12 dB down; the polynomials stay close.
    for (const std::int64_t precision : {std::int64_t{0}, std::int64_t{1}})
    {
        SCOPED_TRACE(precision);
        CrossoverStage stage;
        stage.setCutoff(8000.0f, rate, precision);
        // A quarter is the exact result at the cutoff. The cubic may miss it by 0.01, which is 4
        // percent, the quartic by 0.002, which is 0.8 percent.
        EXPECT_NEAR(measure(stageResponse(stage, 8000.0)[0], 8000.0).amplitude, 0.25, precision == 0 ? 0.01 : 0.002);
    }
}

TEST(CrossoverStageTest, TheScalarFormGivesTheSameSamplesAsTheTwoLaneStage)
{
    CrossoverStage lanes;
    BasicCrossoverStage<float> left, right;
    for (auto* stage : {&left, &right})
        stage->setCutoff(2345.0f, rate, 1);
    lanes.setCutoff(2345.0f, rate, 1);
    for (int n = 0; n < 2000; ++n)
    {
        // Both the cutoff and the precision change here, halfway through and without a reset, so
        // the new coefficients meet histories built up under the old ones.
        if (n == 1000)
        {
            // A new cutoff keeps the histories in both forms alike.
            lanes.setCutoff(300.0f, rate, exact);
            left.setCutoff(300.0f, rate, exact);
            right.setCutoff(300.0f, rate, exact);
        }
        const float x = static_cast<float>(std::sin(0.05 * n) + 0.3 * std::sin(1.7 * n));
        // The right lane gets a signal of its own; with equal inputs, swapped or mixed lanes would
        // go unnoticed.
        const float y = static_cast<float>(std::cos(0.11 * n));
        CrossoverStage::Lanes low, high;
        lanes.process(CrossoverStage::Lanes(x, y), low, high);
        float lowLeft, highLeft, lowRight, highRight;
        left.process(x, lowLeft, highLeft);
        right.process(y, lowRight, highRight);
        ASSERT_EQ(low[0], lowLeft) << n;
        ASSERT_EQ(high[0], highLeft) << n;
        ASSERT_EQ(low[1], lowRight) << n;
        ASSERT_EQ(high[1], highRight) << n;
    }
}

TEST(CrossoverStageTest, ResetClearsTheHistoriesButKeepsTheCutoff)
{
    CrossoverStage stage;
    stage.setCutoff(440.0f, rate, exact);
    CrossoverStage::Lanes first, high, again;
    stage.process(CrossoverStage::Lanes(1.0f), first, high);
    // A long run at 0.7 moves the histories away from their starting state, so that reset has
    // something to clear.
    for (int n = 0; n < 100; ++n)
        stage.process(CrossoverStage::Lanes(0.7f), again, high);
    stage.reset();
    stage.process(CrossoverStage::Lanes(1.0f), again, high);
    // The first output after the reset must equal that of the new stage to the bit, which needs
    // both cleared histories and untouched coefficients.
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(stage.getCutoff(), 440.0f);
}

// The 3-band splitter ---------------------------------------------------------------------------------------

class SplitterTest : public ::testing::Test
{
protected:
    // The splitter takes its cutoffs as fractions of the sample rate, 300 / 44100 = 0.0068 here,
    // where the stage takes hertz and the rate. The flag false asks for the exact sine, true for
    // the polynomial one.
    void SetUp() override
    {
        splitter.setLowCrossover(300.0f / rate, false);
        splitter.setHighCrossover(3000.0f / rate, false);
    }

    Splitter splitter;
};

TEST_F(SplitterTest, TheThreeBandsSumToUnityMagnitudeAtEveryFrequency)
{
    for (const double hz : {30.0, 150.0, 300.0, 700.0, 1500.0, 3000.0, 6000.0, 12000.0, 19000.0})
    {
        SCOPED_TRACE(hz);
        splitter.reset();
        // Index 3 is the sum of the bands. Only its amplitude is checked: the sum is an allpass,
        // so its phase may differ from the input's.
        EXPECT_NEAR(measure(splitterResponse(splitter, hz)[3], hz).amplitude, 1.0, 1e-3);
    }
}

TEST_F(SplitterTest, NeighbouringBandsAreEach6DbDownAtTheirCrossover)
{
    const struct
    {
        const char* why;
        double hz;
        int lower, upper;
    } cases[] = {
        {"low and mid meet at the low point", 300.0, 0, 1},
        {"mid and high meet at the high point", 3000.0, 1, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        splitter.reset();
        const auto out = splitterResponse(splitter, c.hz);
        // 6 dB down is half the amplitude, and the two neighbours together make up the whole at
        // their crossover.
        EXPECT_NEAR(measure(out[static_cast<std::size_t>(c.lower)], c.hz).amplitude, 0.5, 0.01);
        EXPECT_NEAR(measure(out[static_cast<std::size_t>(c.upper)], c.hz).amplitude, 0.5, 0.01);
    }
}

TEST_F(SplitterTest, ALowPointAboveTheHighPointStillSumsToAnAllpass)
{
    // The points are crossed on purpose, 5000 Hz below and 400 Hz above. The bands must still add
    // up to unity amplitude.
    splitter.setLowCrossover(5000.0f / rate, false);
    splitter.setHighCrossover(400.0f / rate, false);
    for (const double hz : {100.0, 1000.0, 8000.0})
    {
        SCOPED_TRACE(hz);
        splitter.reset();
        EXPECT_NEAR(measure(splitterResponse(splitter, hz)[3], hz).amplitude, 1.0, 1e-3);
    }
}

TEST_F(SplitterTest, ItsFiltersAreTheSharedButterworthDesignClampedTo0Point0001And0Point49)
{
    using Filter = Tamber::Dsp::ButterFilter<float, float, 2>;
    const struct
    {
        const char* why;
        float given, designed;
    } cases[] = {
        {"a zero cutoff is computed as the smallest", 0.0f, 0.0001f},
        {"the voice's top is computed as 0.49", 0.499f, 0.49f},
        {"within range as given", 0.1f, 0.1f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        splitter.setLowCrossover(c.given, false);
        // Both crossovers get the same cutoff but opposite sine flags, so a filter reached by the
        // wrong setter can show in its coefficients.
        splitter.setHighCrossover(c.given, true);
        for (int f = 0; f < 6; ++f)
        {
            // Even filters are highpass, odd ones lowpass. Filters 0 and 1 belong to the low
            // crossover and 2 to 5 to the high one, which is why f >= 2 selects the polynomial
            // sine below.
            const bool highpass = f % 2 == 0;
            Filter expected;
            expected.setCutoff(c.designed);
            expected.setHighpass(highpass);
            expected.updateCoefficients(f >= 2);
            // Equal coefficients give equal impulse responses to the bit.
            Filter actual = splitter.getFilter(f);
            // actual is a copy, so clearing it and feeding it an impulse leaves the splitter
            // alone.
            actual.clear();
            for (int n = 0; n < 64; ++n)
            {
                const float x = n == 0 ? 1.0f : 0.0f;
                ASSERT_EQ(actual.processSections(x, 0), expected.processSections(x, 0)) << f << ", sample " << n;
            }
            EXPECT_EQ(actual.isHighpass(), highpass);
        }
    }
}

TEST_F(SplitterTest, ThePolynomialSineMovesTheCrossoversOnlySlightly)
{
    Splitter approximate;
    approximate.setLowCrossover(300.0f / rate, true);
    approximate.setHighCrossover(3000.0f / rate, true);
    const double exactMid = measure(splitterResponse(splitter, 3000.0)[1], 3000.0).amplitude;
    const double approximateMid = measure(splitterResponse(approximate, 3000.0)[1], 3000.0).amplitude;
    // Guards the closeness check below: if the flag had no effect, the two values would be equal
    // and that check would prove nothing.
    EXPECT_NE(exactMid, approximateMid);
    EXPECT_NEAR(approximateMid, exactMid, 0.01);
}

TEST_F(SplitterTest, TheChannelsKeepStatesOfTheirOwn)
{
    Splitter other;
    other.setLowCrossover(300.0f / rate, false);
    other.setHighCrossover(3000.0f / rate, false);
    for (int n = 0; n < 500; ++n)
    {
        const float x = static_cast<float>(std::sin(0.07 * n));
        const Splitter::Bands both = splitter.process(x, 0);
        // Channel 1 gets a signal three times as large and inverted, which the splitter named
        // other never sees. If the channels shared a state, channel 0 would drift away from it.
        splitter.process(-3.0f * x, 1);
        const Splitter::Bands alone = other.process(x, 0);
        ASSERT_EQ(both.low, alone.low) << n;
        ASSERT_EQ(both.high, alone.high) << n;
    }
}

// The crossover's voice splits a block with both channels in the two lanes of one register
// (processBlock); its frame form is process on one sample of one channel. However the blocks
// are cut, every band of both channels must come out as the frame form gives it, to the bit,
// with the states carried on for the next block.
TEST_F(SplitterTest, BlocksOfBothChannelsGiveWhatProcessGivesFrameByFrame)
{
    const std::size_t length = 4000;
    std::vector<float> left(length), right(length);
    for (std::size_t n = 0; n < length; ++n)
    {
        left[n] = static_cast<float>(0.8 * std::sin(0.031 * static_cast<double>(n)) +
                                     0.1 * std::sin(1.7 * static_cast<double>(n)));
        right[n] = static_cast<float>(0.5 * std::sin(0.2 * static_cast<double>(n) + 1.0));
    }
    // Copied before anything is processed, so the frame form and each block form start from the
    // same coefficients and states.
    Splitter frameForm = splitter;
    std::vector<std::vector<float>> expected(6, std::vector<float>(length)); // low, mid, high of left, then of right
    for (std::size_t n = 0; n < length; ++n)
        for (int c = 0; c < 2; ++c)
        {
            const Splitter::Bands bands = frameForm.process(c == 0 ? left[n] : right[n], c);
            expected[static_cast<std::size_t>(3 * c)][n] = bands.low;
            expected[static_cast<std::size_t>(3 * c + 1)][n] = bands.mid;
            expected[static_cast<std::size_t>(3 * c + 2)][n] = bands.high;
        }

    // 4000 is no multiple of 3, 17 or 128, so these sizes end in a shorter block: 17 leaves 5
    // frames, 128 leaves 32. A size of 1 tests the smallest block.
    for (const std::size_t block : {1, 3, 4, 17, 128, 1000})
    {
        SCOPED_TRACE(block);
        Splitter blockForm = splitter;
        std::vector<std::vector<float>> bands(6, std::vector<float>(length));
        for (std::size_t start = 0; start < length; start += block)
        {
            const float* in[2] = {left.data() + start, right.data() + start};
            // bands holds low, mid and high of the left channel at 0 to 2 and of the right at 3 to
            // 5, so the two low outputs are entries 0 and 3.
            float* low[2] = {bands[0].data() + start, bands[3].data() + start};
            float* mid[2] = {bands[1].data() + start, bands[4].data() + start};
            float* high[2] = {bands[2].data() + start, bands[5].data() + start};
            blockForm.processBlock(in, low, mid, high, static_cast<int>(std::min(block, length - start)));
        }
        // The failure message takes b apart again: b = 4 is band 1, the mid, of channel 1.
        for (std::size_t b = 0; b < bands.size(); ++b)
            for (std::size_t n = 0; n < length; ++n)
                ASSERT_EQ(bands[b][n], expected[b][n]) << "band " << b % 3 << " of channel " << b / 3 << " at " << n;
    }
}
