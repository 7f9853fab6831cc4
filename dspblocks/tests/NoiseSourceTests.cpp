/*
 * Checks the random sources and a small record of two phases. The thread-wide generator keeps one
 * state per thread, which single draws, four-lane vectors and block fills all advance, so tests
 * seed it first and compare both values and final state. SimpleRandom instead carries a 16-bit
 * state in each object and reaches both ends of its range, while the thread-wide values stay below
 * 1. Allocation is counted as well, including for the first draw on a new thread.
 */
#include "dspblocks/random/PhaseState.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/random/SimpleRandom.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace Fenn::Q7M;

namespace {

// The ways of drawing several values at once that must agree with repeated single draws.
enum class Form
{
    FillUnipolar,
    FillBipolar,
    Unipolar4,
    Bipolar4
};

std::vector<float> drawWith(Form form, int n)
{
    // -7 lies outside both ranges, so an element the fill skipped cannot pass for a draw.
    std::vector<float> v(static_cast<std::size_t>(n), -7.0f);
    switch (form)
    {
    case Form::FillUnipolar: fillRandomUnipolar(v.data(), n); break;
    case Form::FillBipolar: fillRandomBipolar(v.data(), n); break;
    case Form::Unipolar4:
    {
        // The vector forms give four values whatever n is, so a case using them must have n = 4
        // for its single steps to end in the same state.
        const auto lanes = randomUnipolar4();
        v.assign(lanes.begin(), lanes.end());
        break;
    }
    case Form::Bipolar4:
    {
        const auto lanes = randomBipolar4();
        v.assign(lanes.begin(), lanes.end());
        break;
    }
    }
    return v;
}

bool isBipolar(Form form)
{
    return form == Form::FillBipolar || form == Form::Bipolar4;
}

// The state whose next step is `wanted`: the step multiplies by 48271, which is odd
// and so invertible modulo 2^23.
std::uint32_t stateBefore(std::uint32_t wanted)
{
    // Newton's iteration for an inverse modulo a power of two. A start of 1 is right in the lowest
    // bit, and each round doubles the number of right bits: 2, 4, 8, 16, 32, more than the 23
    // needed. Unsigned overflow wraps, which is the arithmetic wanted here.
    std::uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 48271u * inverse;
    return (wanted * inverse) & 0x7FFFFFu;
}

} // namespace

TEST(ThreadRandom, VectorAndFillFormsGiveTheValuesOfSingleSteps)
{
    struct Case
    {
        Form form;
        int n;
        const char* why;
    };
    const Case cases[] = {
        {Form::FillBipolar, 5, "one group of four lanes, then one single step"},
        {Form::FillUnipolar, 5, "the same for unipolar values"},
        {Form::FillBipolar, 64, "whole groups only"},
        {Form::FillUnipolar, 3, "fewer than one group"},
        {Form::Unipolar4, 4, "four steps as one vector, first step in lane 0"},
        {Form::Bipolar4, 4, "the bipolar vector"},
    };
    for (const auto& c : cases)
    {
        seedThreadRandom(0x2468ACEu);
        const auto together = drawWith(c.form, c.n);
        // Read before the second seeding replaces it.
        const std::uint32_t stateAfter = threadRandomState();

        seedThreadRandom(0x2468ACEu);
        for (int i = 0; i < c.n; ++i)
        {
            const float single = isBipolar(c.form) ? randomBipolar() : randomUnipolar();
            ASSERT_EQ(together[static_cast<std::size_t>(i)], single) << c.why << ", value " << i;
        }
        EXPECT_EQ(threadRandomState(), stateAfter) << c.why << ": the state is written back once, at the end";
    }
}

TEST(ThreadRandom, AFillOfNothingWritesNothingAndKeepsTheState)
{
    seedThreadRandom(99);
    const std::uint32_t before = threadRandomState();
    float value = 5.0f;
    fillRandomBipolar(&value, 0);
    // The count is signed, and a negative one is treated like 0 instead of turning into a huge
    // length.
    fillRandomUnipolar(&value, -3);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(threadRandomState(), before);
}

TEST(ThreadRandom, EachStepMultipliesBy48271Modulo2To23)
{
    seedThreadRandom(1);
    EXPECT_EQ(randomUnipolar(), 48271.0f * 0x1p-23f);
    EXPECT_EQ(threadRandomState(), 48271u);
    // 48271 squared is 2330089441, which leaves 6445025 modulo 2^23; scaled by 2^-22 and shifted
    // down by 1 that is about 0.5366.
    EXPECT_EQ(randomBipolar(), static_cast<float>((48271ull * 48271ull) & 0x7FFFFFu) * 0x1p-22f - 1.0f);
}

TEST(ThreadRandom, TheLargestStateStaysBelowOne)
{
    const std::uint32_t top = (1u << 23) - 1u;
    // The seed found is odd, as an odd number times an odd inverse is, so it can serve as a state
    // unchanged. The generator is seeded again for the bipolar draw because the first draw moves
    // the state on.
    seedThreadRandom(stateBefore(top));
    const float unipolar = randomUnipolar();
    seedThreadRandom(stateBefore(top));
    const float bipolar = randomBipolar();
    EXPECT_LT(unipolar, 1.0f);
    // Both results are exact in a float: (2^23 - 1) / 2^23 is 1 - 2^-23, and twice that minus 1 is
    // 1 - 2^-22.
    EXPECT_EQ(unipolar, 1.0f - 0x1p-23f);
    EXPECT_LT(bipolar, 1.0f);
    EXPECT_EQ(bipolar, 1.0f - 0x1p-22f);
}

TEST(ThreadRandom, ASeedWithItsLow23BitsClearDoesNotStickAtZero)
{
    // A state of 0 would stay 0 under multiplication, so seeding has to set a bit among the low
    // 23.
    EXPECT_EQ(seededRandomState(0), 1u);
    EXPECT_EQ(seededRandomState(0x800000u) & 0x7FFFFFu, 1u);
    seedThreadRandom(0x1800000u);
    float values[16];
    fillRandomUnipolar(values, 16);
    for (float v : values)
        ASSERT_GT(v, 0.0f) << "an odd state stays odd, so never 0";
}

TEST(ThreadRandom, TheFirstDrawOnAFreshThreadAllocatesNothing)
{
    // The starting values fail the checks below, so a thread that did not write them cannot pass.
    std::size_t allocations = 1;
    float first = -5.0f;
    std::uint32_t state = 0;
    std::thread audio([&] {
        // Counting starts inside the thread, which leaves out what creating the thread allocates.
        // The draw is the thread's first use of its generator, so seeding it falls within the
        // count.
        TestSupport::AllocationCounter counter;
        first = randomBipolar();
        allocations = counter.allocations();
        state = threadRandomState();
    });
    // Joining first makes the thread's writes visible here and ends its use of these locals.
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_GE(first, -1.0f);
    EXPECT_LT(first, 1.0f);
    EXPECT_EQ(state & 1u, 1u) << "seeded from the system source and made odd";
}

TEST(ThreadRandom, DrawingABlockAllocatesNothing)
{
    seedThreadRandom(12345);
    std::vector<float> block(512);
    TestSupport::AllocationCounter counter;
    fillRandomBipolar(block.data(), 512);
    fillRandomUnipolar(block.data(), 512);
    // The volatile sink keeps the compiler from dropping draws whose results are not used
    // otherwise.
    volatile float sink = randomUnipolar() + randomBipolar4()[3] + randomGaussianMagnitude(0.5f);
    (void)sink;
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(ThreadRandom, GaussianMagnitudesStayWithinZeroAndOneAndFollowAHalfNormal)
{
    seedThreadRandom(777);
    constexpr int n = 20000;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // At a scale of 0.25 the limit of 1 lies four deviations out, so redraws hardly move the
        // mean, which should be near 0.25 * 0.798 = 0.199.
        const float r = randomGaussianMagnitude(0.25f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        sum += r;
    }
    // E|N(0, 1)| = sqrt(2 / pi); only deviates beyond 4 (1 in 16000) are redrawn.
    EXPECT_NEAR(sum / n, 0.25 * std::sqrt(2.0 / 3.141592653589793), 0.01);

    // A large scale pushes most values above 1, which become fresh unipolar draws.
    for (int i = 0; i < 1000; ++i)
        ASSERT_LE(randomGaussianMagnitude(100.0f), 1.0f);
}

TEST(SimpleRandomGenerator, TwoDefaultGeneratorsGiveTheSameSequence)
{
    SimpleRandom a, b;
    // The default seed behaves as 1234: 1234 * 13709 + 13849 = 16930755, whose low 16 bits are
    // 22467.
    EXPECT_EQ(a.next(), 22467);
    EXPECT_EQ(a.next(), 60288);
    EXPECT_EQ(b.next(), 22467);
    EXPECT_EQ(b.next(), 60288);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.nextBipolar(), b.nextBipolar());
}

TEST(SimpleRandomGenerator, SeedsKeepTheirLow16Bits)
{
    SimpleRandom fromConstructor(0x10000u + 1234u);
    SimpleRandom reseeded(5);
    // Both seeds have 1234 in their low 16 bits, and the new seed has to replace the 5 entirely.
    reseeded.setSeed(0x30000u + 1234u);
    SimpleRandom plain;
    EXPECT_EQ(fromConstructor.next(), plain.next());
    EXPECT_EQ(reseeded.next(), 22467);
}

TEST(SimpleRandomGenerator, BothEndsOfTheRangeAreReached)
{
    // The seeds whose next state is 65535 and 0.
    int toTop = -1, toZero = -1;
    // The multiplier is odd, so the step maps the 65536 states one to one and each target has
    // exactly one seed. The largest product is below 2^31, so int does not overflow.
    for (int seed = 0; seed < 65536; ++seed)
    {
        const int next = (seed * 13709 + 13849) & 0xFFFF;
        if (next == 65535)
            toTop = seed;
        if (next == 0)
            toZero = seed;
    }
    ASSERT_GE(toTop, 0);
    ASSERT_GE(toZero, 0);
    // Each check uses a new generator, because a draw moves the state past the value under test.
    // Here 65535 maps to exactly 1.
    EXPECT_EQ(SimpleRandom(static_cast<std::uint32_t>(toTop)).nextUnipolar(), 1.0f);
    EXPECT_EQ(SimpleRandom(static_cast<std::uint32_t>(toTop)).nextBipolar(), 1.0f);
    EXPECT_EQ(SimpleRandom(static_cast<std::uint32_t>(toZero)).nextBipolar(), -1.0f);
    EXPECT_EQ(SimpleRandom(static_cast<std::uint32_t>(toZero)).nextUnipolar(), 0.0f);
}

TEST(PhaseStateRecord, StartsAndResetsAtZero)
{
    PhaseState phase;
    EXPECT_EQ(phase.values[0], 0.0);
    EXPECT_EQ(phase.values[1], 0.0);
    // Non-zero values, so that reset() has something to undo.
    phase.values[0] = 0.5;
    phase.values[1] = -2.0;
    phase.reset();
    EXPECT_EQ(phase.values[0], 0.0);
    EXPECT_EQ(phase.values[1], 0.0);
}
