#include "dspblocks/simd/VSimd.h"

#include "dspblocks/simd/LaneMoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using One = VSimd<float, 1>;
using Stereo = VSimd<float, 2>;
using Generic = VSimd<double, 3>;
using Quad = VSimd<float, 4>;

// Each lane must behave exactly like its own float: the templates that use VSimd run
// the left and right channels through the same code and must give what a mono run gives.
TEST(VSimd, EveryOperationActsOnEachLaneAsOnAScalar)
{
    const float l[] = {0.5f, -3.25f, 1e-30f, 7.0f};
    const float r[] = {-2.0f, 0.125f, 4.0f, -1e20f};
    for (int i = 0; i < 4; ++i)
    {
        const Stereo a(l[i], r[i]);
        const Stereo b(r[(i + 1) % 4], l[(i + 2) % 4]);
        const Stereo results[] = {a + b, a - b, a * b, a / b, -a, min(a, b), max(a, b), abs(a), a * 3.0f};
        const float ra[] = {l[i], r[i]};
        const float rb[] = {r[(i + 1) % 4], l[(i + 2) % 4]};
        for (int lane = 0; lane < 2; ++lane)
        {
            SCOPED_TRACE(lane);
            const float x = ra[lane], y = rb[lane];
            const float expected[] = {x + y,          x - y,          x * y,       x / y,   -x,
                                      std::min(x, y), std::max(x, y), std::abs(x), x * 3.0f};
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(results[k][static_cast<std::size_t>(lane)], expected[k]) << "operation " << k;
        }
    }
}

TEST(VSimd, AScalarBroadcastsAndLanesCanBeSetOneByOne)
{
    Stereo s(0.25f);
    EXPECT_EQ(s[0], 0.25f);
    EXPECT_EQ(s[1], 0.25f);
    s.set(1, -1.0f);
    EXPECT_EQ(s[0], 0.25f);
    EXPECT_EQ(s[1], -1.0f);
    s += Stereo(1.0f, 2.0f);
    EXPECT_EQ(s[0], 1.25f);
    EXPECT_EQ(s[1], 1.0f);
}

TEST(VSimd, DividingNeverLeavesANaNInTheUnusedLanes)
{
    // Unused lanes are zero; 0/0 there would poison comparisons and horizontal sums.
    const Quad raw = asFourLanes(Stereo(1.0f, 2.0f) / Stereo(4.0f, 8.0f));
    EXPECT_EQ(raw[0], 0.25f);
    EXPECT_EQ(raw[1], 0.25f);
    EXPECT_EQ(raw[2], 0.0f);
    EXPECT_EQ(raw[3], 0.0f);
}

// The stereo kernels read a pair from two places or from two neighbours, and hand the
// pair's sum and lanes on; the unused lanes must stay zero all the way.
TEST(VSimd, PairsTravelBetweenPlacesAndLanesWithTheUnusedLanesKeptZero)
{
    const float line[] = {1.5f, -2.25f, 8.0f, 1e-3f};
    const Stereo gathered = Stereo::gather(line + 2, line);
    const Stereo neighbours = Stereo::loadPair(line + 1);
    const Stereo kept = onlyWhere(greaterThan(Stereo(1.0f, -1.0f), Stereo(0.0f)), Stereo(3.0f, 4.0f));
    const Stereo exchanged = swapped(Stereo(5.0f, -6.0f));
    const Stereo equal = select(equalTo(Stereo(1.0f, std::nanf("")), Stereo(1.0f, 2.0f)), Stereo(7.0f), Stereo(8.0f));
    for (const Stereo& pair : {gathered, neighbours, kept, exchanged, equal})
    {
        EXPECT_EQ(asFourLanes(pair)[2], 0.0f);
        EXPECT_EQ(asFourLanes(pair)[3], 0.0f);
    }
    EXPECT_EQ(gathered[0], 8.0f);
    EXPECT_EQ(gathered[1], 1.5f);
    EXPECT_EQ(neighbours[0], -2.25f);
    EXPECT_EQ(neighbours[1], 8.0f);
    EXPECT_EQ(kept[0], 3.0f);
    EXPECT_EQ(kept[1], 0.0f);
    EXPECT_EQ(exchanged[0], -6.0f);
    EXPECT_EQ(exchanged[1], 5.0f);
    EXPECT_EQ(equal[0], 7.0f);
    EXPECT_EQ(equal[1], 8.0f) << "NaN equals nothing";
    EXPECT_EQ(sum(Stereo(0.1f, 0.2f)), 0.1f + 0.2f);

    // A stored pair touches its two floats and no more.
    float target[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    Stereo(-1.0f, 2.0f).storePair(target + 1);
    EXPECT_EQ(target[0], 9.0f);
    EXPECT_EQ(target[1], -1.0f);
    EXPECT_EQ(target[2], 2.0f);
    EXPECT_EQ(target[3], 9.0f);
}

// A recursion moved from floats to one lane must give the same floats, and its choices
// must be those of the comparisons they replace, NaN included.
TEST(VSimd, OneLaneActsAsAFloatAndChoosesAsTheComparisonsWould)
{
    const float values[] = {0.5f, -3.25f, 1e-30f, 7.0f, std::nanf("")};
    for (const float x : values)
        for (const float y : values)
        {
            SCOPED_TRACE(x);
            SCOPED_TRACE(y);
            const One a(x), b(y);
            const One results[] = {a + b, a - b, a * b, a / b, abs(a)};
            const float expected[] = {x + y, x - y, x * y, x / y, std::abs(x)};
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(results[k][0]), std::bit_cast<std::uint32_t>(expected[k]))
                    << "operation " << k;
            EXPECT_EQ(select(greaterThan(a, b), One(1.0f), One(2.0f))[0], x > y ? 1.0f : 2.0f);
            EXPECT_EQ(select(lessThan(a, b), One(1.0f), One(2.0f))[0], x < y ? 1.0f : 2.0f);
            EXPECT_EQ(onlyWhere(lessOrEqual(a, b), One(3.0f))[0], x <= y ? 3.0f : 0.0f);
            // max keeps a where a > b; the larger lane of a pair is std::max(lane 0, lane 1).
            EXPECT_EQ(std::bit_cast<std::uint32_t>(max(a, b)[0]), std::bit_cast<std::uint32_t>(x > y ? x : y));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(largerLane(Stereo(x, y))[0]),
                      std::bit_cast<std::uint32_t>(std::max(x, y)));
        }
    const One loaded = One::load(values + 1);
    EXPECT_EQ(loaded[0], -3.25f);
    EXPECT_EQ(bitsOf(loaded), std::bit_cast<std::uint32_t>(-3.25f));
    EXPECT_EQ((loaded & One(std::bit_cast<float>(0x7fffffffu)))[0], 3.25f);
    EXPECT_EQ((One(1.0f) | One(std::bit_cast<float>(0x00400000u)))[0], 1.5f);
    float stored = 0.0f;
    One(2.5f).store(&stored);
    EXPECT_EQ(stored, 2.5f);
}

TEST(VSimd, TheGenericFormHasTheSameArithmetic)
{
    Generic a(2.0);
    a.set(2, -4.0);
    const Generic b = a * Generic(0.5) - Generic(1.0);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_EQ(b[2], -3.0);
    EXPECT_EQ(abs(b)[2], 3.0);
}

TEST(VSimd, FourLanesActEachAsAScalarAndTheirMasksSelectPerLane)
{
    const Quad a(0.5f, -3.25f, 1e-30f, 7.0f);
    const Quad b(-2.0f, 0.125f, 4.0f, 7.0f);
    const float x[] = {0.5f, -3.25f, 1e-30f, 7.0f};
    const float y[] = {-2.0f, 0.125f, 4.0f, 7.0f};
    const Quad results[] = {a + b, a - b, a * b, a / b, -a, min(a, b), max(a, b), abs(a)};
    // Masks pick 1 or 0 per lane: the comparison must hold in exactly those lanes.
    const Quad picks[] = {
        select(lessThan(a, b), Quad(1.0f), Quad(0.0f)), select(lessOrEqual(a, b), Quad(1.0f), Quad(0.0f)),
        select(greaterThan(a, b), Quad(1.0f), Quad(0.0f)), select(greaterOrEqual(a, b), Quad(1.0f), Quad(0.0f)),
        select(equalTo(a, b), Quad(1.0f), Quad(0.0f))};
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE(lane);
        const float p = x[lane], q = y[lane];
        const float expected[] = {p + q, p - q, p * q, p / q, -p, std::min(p, q), std::max(p, q), std::abs(p)};
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(results[k][lane], expected[k]) << "operation " << k;
        const bool holds[] = {p<q, p <= q, p> q, p >= q, p == q};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(picks[k][lane], holds[k] ? 1.0f : 0.0f) << "comparison " << k;
    }
    EXPECT_FALSE(allOf(lessThan(a, b)));
    EXPECT_TRUE(anyOf(lessThan(a, b)));
    EXPECT_FALSE(anyOf(greaterThan(a, Quad(7.0f))));
    EXPECT_TRUE(allOf(lessOrEqual(a, Quad(7.0f))));
}

TEST(VSimd, FourLanesInterleaveIntoPairsAndKeepOnlyTheMaskedLanes)
{
    const Quad a(0.0f, 1.0f, 2.0f, 3.0f);
    const Quad b(10.0f, 11.0f, 12.0f, 13.0f);
    const Quad low = interleaveLow(a, b);
    const Quad high = interleaveHigh(a, b);
    const float expectedLow[] = {0.0f, 10.0f, 1.0f, 11.0f};
    const float expectedHigh[] = {2.0f, 12.0f, 3.0f, 13.0f};
    const Quad kept = onlyWhere(greaterThan(a, Quad(1.5f)), b);
    const float expectedKept[] = {0.0f, 0.0f, 12.0f, 13.0f};
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(low[lane], expectedLow[lane]);
        EXPECT_EQ(high[lane], expectedHigh[lane]);
        EXPECT_EQ(kept[lane], expectedKept[lane]);
    }
}

TEST(VSimd, FourLanesSumTruncateAndTravelThroughMemory)
{
    const float values[] = {1.5f, -2.75f, 1e9f, -0.5f};
    const Quad q = Quad::load(values);
    EXPECT_EQ(sum(q), (1.5f + 1e9f) + (-2.75f + -0.5f));
    std::int32_t whole[4];
    truncateToInt(q, whole);
    EXPECT_EQ(whole[0], 1);
    EXPECT_EQ(whole[1], -2);
    EXPECT_EQ(whole[2], 1000000000);
    EXPECT_EQ(whole[3], 0);
    // Out of range and NaN lanes give the processor's INT32_MIN, never undefined behaviour.
    // The lanes are read at run time: an optimising gcc folds the conversion of constant
    // lanes to INT32_MAX and 0, which is not what the processor answers.
    const volatile float outOfRange[] = {3e9f, -3e9f, std::nanf(""), 0.0f};
    truncateToInt(Quad(outOfRange[0], outOfRange[1], outOfRange[2], outOfRange[3]), whole);
    EXPECT_EQ(whole[0], INT32_MIN);
    EXPECT_EQ(whole[2], INT32_MIN);
    EXPECT_EQ(truncate(q)[1], -2.0f);
    float out[4];
    Quad(4.0f).store(out);
    EXPECT_EQ(out[3], 4.0f);
    Quad s(0.0f);
    s.set(2, 9.0f);
    EXPECT_EQ(s[2], 9.0f);
    EXPECT_EQ(s[3], 0.0f);
}

// The light reverbs carry a stereo frame into four lanes (four lines, four springs) and
// fold four lanes back into stereo; a pair's unused lanes stay zero on the way back.
TEST(VSimd, PairsSpreadIntoFourLanesAndFourLanesFoldBackIntoPairs)
{
    const Stereo pair(1.5f, -2.0f);
    const Quad twice = repeated(pair);
    const Quad each = doubled(pair);
    const float expectedTwice[] = {1.5f, -2.0f, 1.5f, -2.0f};
    const float expectedEach[] = {1.5f, 1.5f, -2.0f, -2.0f};
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(twice[lane], expectedTwice[lane]) << lane;
        EXPECT_EQ(each[lane], expectedEach[lane]) << lane;
    }

    const Quad q(0.25f, 3.0f, -1e7f, 1e-3f);
    const Stereo halves = halvesAdded(q);
    const Stereo neighbours = neighboursAdded(q);
    EXPECT_EQ(halves[0], 0.25f + -1e7f);
    EXPECT_EQ(halves[1], 3.0f + 1e-3f);
    EXPECT_EQ(neighbours[0], 0.25f + 3.0f);
    EXPECT_EQ(neighbours[1], -1e7f + 1e-3f);
    for (const Stereo& folded : {halves, neighbours})
    {
        EXPECT_EQ(asFourLanes(folded)[2], 0.0f);
        EXPECT_EQ(asFourLanes(folded)[3], 0.0f);
    }

    const Quad across = summedAcross(q);
    for (std::size_t lane = 0; lane < 4; ++lane)
        EXPECT_EQ(across[lane], sum(q)) << "every lane holds the sum, rounded as sum rounds it";
}

std::uint32_t bits(float x)
{
    return std::bit_cast<std::uint32_t>(x);
}

// Kernels choose per lane by comparison masks and by sign bits, and take floats apart
// bit by bit; each operation must do exactly what its scalar form does, NaN included.
TEST(VSimd, MasksBitOperationsAndSquareRootsActOnEachLaneAsOnAScalar)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float x[] = {0.5f, -3.25f, nan, 7.0f};
    const float y[] = {-2.0f, -3.25f, 4.0f, 9.0f};
    const Quad a(x[0], x[1], x[2], x[3]);
    const Quad b(y[0], y[1], y[2], y[3]);
    const Quad one(1.0f), zero(0.0f);
    // Sign-bit masks: a negative value, -0 and a comparison's all-ones lane choose a.
    const Quad signs(-1.0f, 2.0f, -0.0f, 0.0f);
    const bool bySign[] = {true, false, true, false};
    const Quad results[] = {selectBySign(lessThan(a, b), one, zero),
                            selectBySign(greaterOrEqual(a, b), one, zero),
                            selectBySign(notEqualTo(a, b), one, zero),
                            selectBySign(notLessThan(a, b), one, zero),
                            selectBySign(signs, one, zero),
                            exceptWhere(greaterThan(a, b), one)};
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE(lane);
        const float p = x[lane], q = y[lane];
        const bool holds[] = {p < q, p >= q, p != q, !(p < q), bySign[lane], !(p > q)};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(results[k][lane], holds[k] ? 1.0f : 0.0f) << "operation " << k;
        EXPECT_EQ(bits((a & b)[lane]), bits(p) & bits(q));
        EXPECT_EQ(bits((a | b)[lane]), bits(p) | bits(q));
        EXPECT_EQ(bits((a ^ b)[lane]), bits(p) ^ bits(q));
        EXPECT_EQ(bits(signBits(a)[lane]), bits(p) & 0x80000000u);
        EXPECT_EQ(bits(exceptWhere(b, a)[lane]), bits(p) & ~bits(q));
        EXPECT_EQ(bits(sqrt(abs(b))[lane]), bits(std::sqrt(std::abs(q))));
    }
    EXPECT_TRUE(std::isnan(sqrt(Quad(-1.0f))[0]));
    // The pair has the same masks, and its tests of all and any lanes read lanes 0 and 1 only.
    EXPECT_EQ(selectBySign(lessThan(Stereo(1.0f, 3.0f), Stereo(2.0f)), Stereo(5.0f), Stereo(6.0f))[1], 6.0f);
    const Stereo filled = asPair(Quad::mask(true, false, true, true));
    EXPECT_FALSE(allOf(filled));
    EXPECT_TRUE(anyOf(filled));
    EXPECT_FALSE(anyOf(asPair(Quad::mask(false, false, true, true))));
    EXPECT_TRUE(allOf(asPair(Quad::mask(true, true, false, false))));
    EXPECT_EQ(laneBits(Quad::mask(true, false, true, true)), 0b1101);
    EXPECT_EQ(laneBits(signs), 0b0101) << "the bits are the lanes' sign bits";
    EXPECT_EQ(bits(Quad::mask(false, true, false, false)[1]), 0xffffffffu);
}

// Each load and store moves the lanes it names and touches no float beside them.
TEST(VSimd, FourLanesTravelWholeAlignedInPairsAndOneByOne)
{
    alignas(16) float source[8] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    const Quad aligned = Quad::loadAligned(source + 4);
    const Quad first = Quad::loadFirst(source + 2);
    const Quad inFirst = Quad::inFirstLane(-9.0f);
    const Quad lowPair = Quad::loadLowPair(source + 1);
    const Quad pairs = Quad::loadPairs(source + 5, source + 1);
    const struct
    {
        Quad lanes;
        float expected[4];
    } loads[] = {{aligned, {5.0f, 6.0f, 7.0f, 8.0f}},
                 {first, {3.0f, 0.0f, 0.0f, 0.0f}},
                 {inFirst, {-9.0f, 0.0f, 0.0f, 0.0f}},
                 {lowPair, {2.0f, 3.0f, 0.0f, 0.0f}},
                 {pairs, {6.0f, 7.0f, 2.0f, 3.0f}}};
    for (const auto& load : loads)
        for (std::size_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ(load.lanes[lane], load.expected[lane]) << "lane " << lane;

    // Storage made unset and written before it is read holds what was written.
    Quad later = Quad::unset();
    later = aligned;
    EXPECT_EQ(later[3], 8.0f);

    const Quad q(-1.0f, -2.0f, -3.0f, -4.0f);
    const auto storedBy = [&](auto store) {
        alignas(16) float target[8] = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
        store(target);
        return std::to_array(target);
    };
    using Eight = std::array<float, 8>;
    EXPECT_EQ(storedBy([&](float* t) { q.storeAligned(t + 4); }), (Eight{9, 9, 9, 9, -1, -2, -3, -4}));
    EXPECT_EQ(storedBy([&](float* t) { q.storeFirst(t + 3); }), (Eight{9, 9, 9, -1, 9, 9, 9, 9}));
    EXPECT_EQ(storedBy([&](float* t) { q.storeLowPair(t + 1); }), (Eight{9, -1, -2, 9, 9, 9, 9, 9}));
    EXPECT_EQ(storedBy([&](float* t) { q.storeHighPair(t + 5); }), (Eight{9, 9, 9, 9, 9, -3, -4, 9}));
}

// Ring positions wrap by masks and comparisons in integer lanes; a lane must wrap as
// unsigned arithmetic does and compare as a signed integer.
TEST(VSimd, IntegerLanesWrapCompareAndChooseAsScalarIntegers)
{
    using Ints = VSimd<std::int32_t, 4>;
    const std::int32_t x[] = {5, -7, INT32_MAX, 0};
    const std::int32_t y[] = {3, 12, 1, 0};
    const Ints a(x[0], x[1], x[2], x[3]);
    const Ints b(y[0], y[1], y[2], y[3]);
    const auto wrapped = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE(lane);
        const std::int32_t p = x[lane], q = y[lane];
        EXPECT_EQ((a + b)[lane], wrapped(std::int64_t(p) + q));
        EXPECT_EQ((a - b)[lane], wrapped(std::int64_t(p) - q));
        EXPECT_EQ((a & b)[lane], p & q);
        EXPECT_EQ((a | b)[lane], p | q);
        EXPECT_EQ(exceptWhere(b, a)[lane], p & ~q);
        EXPECT_EQ(shiftLeft<29>(b)[lane], wrapped(std::int64_t(q) << 29));
        EXPECT_EQ(min(a, b)[lane], std::min(p, q));
        EXPECT_EQ(max(a, b)[lane], std::max(p, q));
        EXPECT_EQ(greaterThan(a, b)[lane], p > q ? -1 : 0);
        EXPECT_EQ(lessThan(a, b)[lane], p < q ? -1 : 0);
        EXPECT_EQ(equalTo(a, b)[lane], p == q ? -1 : 0);
        // A mask is -1 where set: subtracting it counts the lanes where it holds.
        EXPECT_EQ((a - greaterThan(a, b))[lane], wrapped(std::int64_t(p) + (p > q ? 1 : 0)));
    }
    Ints counted;
    counted += Ints(2);
    counted -= Ints(0, 1, 2, 3);
    EXPECT_EQ(counted[3], -1);
    EXPECT_TRUE(anyOf(greaterThan(a, b)));
    EXPECT_FALSE(anyOf(lessThan(a, Ints(-7))));
    EXPECT_FALSE(allOf(equalTo(a, b)));
    EXPECT_TRUE(allOf(equalTo(a, a)));

    alignas(16) std::int32_t signedOut[4] = {};
    alignas(16) std::uint32_t unsignedOut[4] = {};
    a.storeAligned(signedOut);
    a.storeAligned(unsignedOut);
    EXPECT_EQ(signedOut[1], -7);
    EXPECT_EQ(unsignedOut[1], static_cast<std::uint32_t>(-7));
    EXPECT_EQ(Ints::loadAligned(signedOut)[2], INT32_MAX);
    EXPECT_EQ(Ints::loadAligned(unsignedOut)[1], -7);
    std::int32_t unaligned[5] = {};
    b.store(unaligned + 1);
    EXPECT_EQ(unaligned[0], 0);
    EXPECT_EQ(Ints::load(unaligned + 1)[1], 12);
}

// A kernel computes a position in float lanes, truncates it to integer lanes and goes on
// with the fraction; masks travel between the two kinds unchanged.
TEST(VSimd, FloatAndIntegerLanesConvertByTruncationAndShareTheirBits)
{
    const volatile float values[] = {2.75f, -2.75f, 1e9f, -0.5f};
    const Quad q(values[0], values[1], values[2], values[3]);
    const VSimd<std::int32_t, 4> whole = truncateToInt(q);
    std::int32_t stored[4];
    truncateToInt(q, stored);
    const std::int32_t expected[] = {2, -2, 1000000000, 0};
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(whole[lane], expected[lane]);
        EXPECT_EQ(stored[lane], expected[lane]);
        EXPECT_EQ(toFloat(whole)[lane], static_cast<float>(expected[lane]));
        EXPECT_EQ(bitsOf(q)[lane], std::bit_cast<std::int32_t>(q[lane]));
        EXPECT_EQ(bits(Quad::fromBits(bitsOf(q))[lane]), bits(q[lane]));
    }
    EXPECT_EQ(toFloat(VSimd<std::int32_t, 4>(16777217))[0], 16777216.0f) << "rounded to the nearest float";
    EXPECT_EQ(bits(Quad::fromBits(VSimd<std::int32_t, 4>(0x7fffffff))[0]), 0x7fffffffu);
}

TEST(VSimd, OneLaneRoundsTowardZeroOverTheWholeFloatRangeAndSelectsBySign)
{
    const volatile float values[] = {2.75f, -2.75f, 3e9f, -1e30f, -0.25f, 8388609.0f};
    for (const float x : values)
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(bits(roundTowardZero(One(x))[0]), bits(std::trunc(x)));
    }
    EXPECT_EQ(selectBySign(One(-0.0f), One(1.0f), One(2.0f))[0], 1.0f);
    EXPECT_EQ(selectBySign(greaterThan(One(1.0f), One(2.0f)), One(1.0f), One(2.0f))[0], 2.0f);
}

// The equaliser and the FFT work in double lanes: each operation as its scalar form.
TEST(VSimd, DoubleLanesLoadBroadcastRoundCompareAndFormComplexProducts)
{
    using Doubles = VSimd<double, 2>;
    const double values[] = {2.5, -2.5, 1e300};
    const Doubles loaded = Doubles::load(values);
    EXPECT_EQ(loaded[0], 2.5);
    EXPECT_EQ(loaded[1], -2.5);
    const Doubles both = Doubles::loadBroadcast(values + 2);
    EXPECT_EQ(both[0], 1e300);
    EXPECT_EQ(both[1], 1e300);
    double stored[3] = {7.0, 7.0, 7.0};
    loaded.store(stored + 1);
    EXPECT_EQ(stored[0], 7.0);
    EXPECT_EQ(stored[2], -2.5);

    EXPECT_EQ(floor(loaded)[0], 2.0);
    EXPECT_EQ(floor(loaded)[1], -3.0);
    EXPECT_EQ(swapped(loaded)[0], -2.5);
    const Doubles a(3.0, 5.0), b(0.5, 0.25);
    EXPECT_EQ(subtractThenAdd(a, b)[0], 2.5);
    EXPECT_EQ(subtractThenAdd(a, b)[1], 5.25);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Doubles x(1.0, nan), y(1.0, 0.0);
    const Doubles atLeast = greaterOrEqual(x, y), atMost = lessOrEqual(Doubles(0.5, 2.0), y);
    EXPECT_EQ(onlyWhere(atLeast, Doubles(4.0))[0], 4.0);
    EXPECT_EQ(onlyWhere(atLeast, Doubles(4.0))[1], 0.0) << "NaN compares false";
    EXPECT_EQ(onlyWhere(atMost, Doubles(4.0))[0], 4.0);
    EXPECT_EQ(onlyWhere(atMost, Doubles(4.0))[1], 0.0);
    EXPECT_EQ(onlyWhere(atLeast & atMost, Doubles(4.0))[0], 4.0);
}

} // namespace
