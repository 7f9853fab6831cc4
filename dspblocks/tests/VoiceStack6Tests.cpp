// The super-oscillator stack: its minimum-phase impulse table, its event clock and the
// waveforms its shape settings make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dspblocks/oscillators/MinimumPhaseImpulseTable.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/oscillators/VoiceStack6.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::toneAmplitude;

namespace {

using TestSupport::rateHz;

/** n samples of a freshly reset stack (seeded, so its start phases repeat). */
std::vector<float> render(float increment, float spread, float saw, float sub, float slope, int n)
{
    // Two renders with the same n and increment start from the same phases, so any difference
    // between them comes from the shape settings alone.
    seedThreadRandom(1234);
    VoiceStack6 stack;
    stack.reset();
    stack.setShape(spread, saw, sub, slope);
    std::vector<float> out(static_cast<std::size_t>(n));
    for (float& y : out)
        y = stack.process(increment);
    return out;
}

/** The signal less its mean, after the integrator has settled. */
std::vector<float> settled(const std::vector<float>& signal, std::size_t skip)
{
    // skip has to be smaller than the signal's length: an empty tail would divide 0 by 0 below.
    std::vector<float> tail(signal.begin() + static_cast<std::ptrdiff_t>(skip), signal.end());
    double mean = 0.0;
    for (float v : tail)
        mean += v;
    mean /= static_cast<double>(tail.size());
    for (float& v : tail)
        v -= static_cast<float>(mean);
    return tail;
}

} // namespace

TEST(MinimumPhaseImpulseTable, EveryPositionSumsToOneAndWholeSamplesAreTheImpulse)
{
    // One tap spans 64 sub-sample positions, so the response for position p is found at p, p + 64,
    // p + 128 and so on. Position 0 therefore reads the impulse at whole samples.
    const auto& k = minimumPhaseImpulseTable;
    for (int p = 0; p < minimumPhaseImpulsePhases; ++p)
    {
        double sum = 0.0;
        for (int n = 0; n < minimumPhaseImpulseTaps; ++n)
            sum += k[static_cast<std::size_t>(p + 64 * n)];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "a step settles at 1 whatever its sub-sample time; position " << p;
    }
    const float wholeSamples[] = {0.0f,    0.008204f, 0.2383f,  0.7953f,   0.1084f,  -0.3116f,  0.2929f, -0.2306f,
                                  0.1716f, -0.1252f,  0.09063f, -0.06551f, 0.04738f, -0.03435f, 0.02499f};
    for (int n = 0; n < static_cast<int>(std::size(wholeSamples)); ++n)
        EXPECT_NEAR(k[static_cast<std::size_t>(64 * n)], wholeSamples[n], 2e-4f) << "tap " << n;
    EXPECT_EQ(k[0], 0.0f) << "nothing before the event";
    EXPECT_EQ(k[minimumPhaseImpulseSize - 1], 0.0f) << "the interpolating read past the last tap";
    // The peak is at entry 3 * 64 + 7 = 199, which is 3 + 7/64, about 3.11 samples after the start
    // of the table.
    const auto peak = std::max_element(k.begin(), k.end()) - k.begin();
    EXPECT_EQ(peak / 64, 3) << "the peak tap";
    EXPECT_EQ(peak % 64, 7) << "the peak position";
    EXPECT_NEAR(k[static_cast<std::size_t>(peak)], 0.8068289f, 1e-4f);
}

TEST(VoiceStack6, ASideVoiceIsBookedOneSpreadPeriodAheadWhenItComesNext)
{
    seedThreadRandom(99);
    VoiceStack6 stack;
    stack.reset();
    stack.setShape(1.0f, 1.0f, 0.0f, 7.0f);
    // process() rewrites the phase of the voice it books, so the start phases are copied first. A
    // phase is the time of that voice's next event in master periods, which makes the smallest one
    // the earliest event.
    float before[VoiceStack6::numVoices];
    std::copy(std::begin(stack.phases), std::end(stack.phases), before);
    const int first = static_cast<int>(std::min_element(before, before + VoiceStack6::numVoices) - before);
    ASSERT_GT(before[first], 0.001f) << "the seed puts no side event inside the first sample";

    // The clock passes 1 by 0.001 and the master's event takes 1 off again. The subtraction near 1
    // loses low bits, hence a tolerance instead of equality.
    stack.process(0.001f); // the master's event at time 1 passes at once
    EXPECT_NEAR(stack.time, 0.001f, 1e-6f) << "the master's event takes one period off the clock";
    EXPECT_EQ(stack.nextVoice, first) << "the earliest side voice comes next";
    EXPECT_EQ(stack.nextEventTime, before[first]);
    for (int v = 0; v < VoiceStack6::numVoices; ++v)
    {
        // The chosen voice's old phase has moved to nextEventTime, and its slot already holds the
        // event after that. At spread 1 its period is 1 plus its detune factor: a phase of 0.3
        // with a factor of 0.01 would become 1.31. The other voices keep their phases.
        const float expected = v == first ? before[v] + 1.0f + VoiceStack6::detuneFactors[v] : before[v];
        EXPECT_FLOAT_EQ(stack.phases[v], expected) << "voice " << v;
    }
    // The master's amplitude sits behind those of the side voices, at index numVoices. Row 0 holds
    // the squares and row 1 the sub-octave squares.
    EXPECT_EQ(stack.stepAmplitudes[0][VoiceStack6::numVoices], -1.0f) << "the master's square flipped";
    EXPECT_EQ(stack.stepAmplitudes[1][VoiceStack6::numVoices], 1.0f) << "its sub flips only every second event";
}

TEST(VoiceStack6, ShapeAndSubSetTheHarmonicsOfTheStack)
{
    // Events at 880 Hz: the squares change sign at each event and sound 440 Hz, the
    // sub-octave squares 220 Hz, the saw part adds the event rate itself.
    const float increment = static_cast<float>(880.0 / rateHz);
    const int n = 44100;
    const std::size_t skip = 4410;
    struct Case
    {
        float saw;
        float sub;
        double strong;
        double weak;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 440.0, 880.0, "a pure square has no even harmonic"},
        {0.0f, 0.0f, 440.0, 220.0, "and no sub-octave"},
        {0.0f, 1.0f, 220.0, 880.0, "the sub square adds the octave below"},
        {1.0f, 0.0f, 880.0, 220.0, "the saw part sounds at the event rate"},
    };
    for (const Case& c : cases)
    {
        // Spread 0 puts the side voices on the master's pitch, so the partials fall on the
        // frequencies measured. The slope is 7 with the saw part and 0 without it.
        const auto tail = settled(render(increment, 0.0f, c.saw, c.sub, 7.0f * c.saw, n), skip);
        const float strong = toneAmplitude(tail, c.strong, rateHz);
        const float weak = toneAmplitude(tail, c.weak, rateHz);
        // The floor stops two amplitudes near zero from passing on their ratio alone.
        EXPECT_GT(strong, 0.05f) << c.why;
        EXPECT_GT(strong, 10.0f * weak) << c.why;
    }
}

TEST(VoiceStack6, WithoutSpreadTheStackRepeatsEveryTwoMasterPeriods)
{
    // An increment of 1/50 makes the master period 50 samples. The squares then repeat after 100
    // samples and the sub-octave ones after 200, the distance compared below.
    const auto still = render(1.0f / 50.0f, 0.0f, 1.0f, 0.5f, 7.0f, 8000);
    const auto wide = render(1.0f / 50.0f, 2.0f, 1.0f, 0.5f, 7.0f, 8000);
    float stillDrift = 0.0f;
    float wideDrift = 0.0f;
    // Four master periods: both squares repeat, the sub-octave one too.
    for (std::size_t i = 4000; i + 200 < still.size(); ++i)
    {
        stillDrift = std::max(stillDrift, std::fabs(still[i + 200] - still[i]));
        wideDrift = std::max(wideDrift, std::fabs(wide[i + 200] - wide[i]));
    }
    EXPECT_LT(stillDrift, 1e-2f) << "every voice on the master's period";
    EXPECT_GT(wideDrift, 0.1f) << "spread voices drift against each other";
}

TEST(VoiceStack6, FastPitchesStayFiniteAndAllocateNothing)
{
    seedThreadRandom(5);
    VoiceStack6 stack;
    stack.reset();
    stack.setShape(5.0f, 1.0f, 1.0f, 7.9f);
    EXPECT_EQ(stack.spread, VoiceStack6::maxSpread) << "the spread is held to 2";
    // Counting starts after the stack is built and shaped, so the check covers process() and not
    // the setup.
    TestSupport::AllocationCounter allocations;
    float largest = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        // At 0.4 the master has an event every 2.5 samples; at 0.0001 it has one in 10000. The
        // pitch drops without a reset, so the slow half starts from the state the fast half left.
        const float y = stack.process(i < 10000 ? 0.4f : 0.0001f);
        ASSERT_TRUE(std::isfinite(y)) << i;
        largest = std::max(largest, std::fabs(y));
    }
    EXPECT_EQ(allocations.allocations(), 0u);
    // A wide bound that catches an integrator running away; it says nothing about the normal
    // level.
    EXPECT_LT(largest, 100.0f);
}
