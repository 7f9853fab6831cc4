/*
 * Checks the small register operations that rearrange, extract, fold and convert lanes. Inputs are
 * mostly chosen so that a value tells which lane it came from, and results are read back lane by
 * lane into arrays for comparison. Where NaN or the sign of zero matters, bits are compared
 * instead.
 */
#include "dspblocks/simd/LaneMoves.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace {

using Quad = VSimd<float, 4>;
using Stereo = VSimd<float, 2>;
using Ints = VSimd<std::int32_t, 4>;
using Four = std::array<float, 4>;

Four lanesOf(Quad q)
{
    return {q[0], q[1], q[2], q[3]};
}

// Every move must put each lane where its description says: the kernels that interleave,
// split and reverse samples with them are checked bit for bit against their frame forms.
TEST(LaneMoves, PicksReversalsHalvesAndMergesPlaceEachLaneWhereTheirNamesSay)
{
    // Lane k of a holds k and lane k of b holds 10 + k, so a result such as {3, 1, 10, 12} spells
    // out its sources.
    const Quad a(0.0f, 1.0f, 2.0f, 3.0f);
    const Quad b(10.0f, 11.0f, 12.0f, 13.0f);
    // In the two-register pick the first two indices choose from a and the last two from b, each
    // counted from 0 in its own register. In a merge, true takes the lane from b and false from a,
    // without moving it.
    const struct
    {
        const char* move;
        Quad result;
        Four expected;
    } cases[] = {
        {"pick one", pick<2, 0, 3, 3>(a), {2, 0, 3, 3}},
        {"pick two", pick<3, 1, 0, 2>(a, b), {3, 1, 10, 12}},
        {"broadcast", broadcast<1>(a), {1, 1, 1, 1}},
        {"reversed", reversed(a), {3, 2, 1, 0}},
        {"even lanes", evenLanes(a, b), {0, 2, 10, 12}},
        {"odd lanes", oddLanes(a, b), {1, 3, 11, 13}},
        {"low halves", lowHalves(a, b), {0, 1, 10, 11}},
        {"high halves", highHalves(a, b), {2, 3, 12, 13}},
        {"upper half down", highHalves(a, a), {2, 3, 2, 3}},
        {"interleaved pairs", interleave(Stereo(4.0f, 5.0f), Stereo(6.0f, 7.0f)), {4, 6, 5, 7}},
        {"merged lanes", mergeLanes<true, false, true, false>(a, b), {10, 1, 12, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lanesOf(c.result), c.expected) << c.move;

    const Ints counts(7, 8, 9, 10);
    // An index may repeat: lane 3 is taken twice and lane 2 is dropped.
    const Ints picked = pick<3, 3, 0, 1>(counts);
    EXPECT_EQ((std::array{picked[0], picked[1], picked[2], picked[3]}), (std::array{10, 10, 7, 8}));
    const VSimd<double, 2> pair(1.5, -2.5);
    EXPECT_EQ(broadcast<0>(pair)[1], 1.5);
    EXPECT_EQ(broadcast<1>(pair)[0], -2.5);
}

TEST(LaneMoves, TransposeTurnsFourRowsIntoTheirColumns)
{
    Quad rows[] = {Quad(0, 1, 2, 3), Quad(10, 11, 12, 13), Quad(20, 21, 22, 23), Quad(30, 31, 32, 33)};
    // Works in place on its four arguments. Afterwards rows[2][1] is 12, which was lane 2 of row
    // 1.
    transpose(rows[0], rows[1], rows[2], rows[3]);
    for (std::size_t column = 0; column < 4; ++column)
        for (std::size_t row = 0; row < 4; ++row)
            EXPECT_EQ(rows[column][row], static_cast<float>(10 * row + column)) << column << ", " << row;
}

TEST(LaneMoves, EachLaneIsReadOutOfTheRegisterOfEachLaneType)
{
    const Quad q(1.5f, -2.5f, 3.5f, -4.5f);
    EXPECT_EQ((Four{lane<0>(q), lane<1>(q), lane<2>(q), lane<3>(q)}), lanesOf(q));
    const Stereo s(6.0f, -7.0f);
    EXPECT_EQ(lane<0>(s), 6.0f);
    EXPECT_EQ(lane<1>(s), -7.0f);
    // INT32_MIN has just the top bit set, so the integer lanes are tried with an extreme bit
    // pattern as well as small values.
    const Ints i(-1, 2, INT32_MIN, 4);
    EXPECT_EQ((std::array{lane<0>(i), lane<1>(i), lane<2>(i), lane<3>(i)}), (std::array{-1, 2, INT32_MIN, 4}));
}

// The fold keeps the order of its maxima, so NaN and the two zeros come out as the
// scalar chain max(max(a0, a2), max(a1, a3)) with max(x, y) = x > y ? x : y gives them.
TEST(LaneMoves, TheLargestAndSmallestLaneFoldAsTheirScalarChains)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A comparison with NaN is false, so the second operand is returned. A NaN in lane 0 or 1 is
    // therefore dropped: {nan, 1, 2, 3} gives max(2, 3) = 3.
    const auto larger = [](float x, float y) { return x > y ? x : y; };
    // The second row ends in max(-0, +0), which returns its second operand, +0; swapped operands
    // would give -0. The last row is entirely negative, so a fold that began from 0 would fail.
    const Four rows[] = {{1, -5, 3, 2}, {-0.0f, 0.0f, -1, -2}, {nan, 1, 2, 3}, {1, nan, 5, 2}, {-7, -8, -9, -6}};
    for (const Four& r : rows)
    {
        const float expected = larger(larger(r[0], r[2]), larger(r[1], r[3]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(largestLane(Quad(r[0], r[1], r[2], r[3]))[0]),
                  std::bit_cast<std::uint32_t>(expected))
            << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    }
    EXPECT_EQ(smallestLane(Ints(4, -3, 9, INT32_MIN)), INT32_MIN);
    EXPECT_EQ(smallestLane(Ints(4, 3, -9, 10)), -9);
}

TEST(LaneMoves, WideningAndNarrowingCarryBothHalvesBetweenFloatAndDoubleLanes)
{
    // 3e38 lies near the top of the float range and 1e-45 is the smallest subnormal. Widening is
    // exact for both, and flushing subnormals to zero would break the last check.
    const Quad q(0.1f, -0.2f, 3e38f, 1e-45f);
    EXPECT_EQ(widenLow(q)[0], static_cast<double>(0.1f));
    EXPECT_EQ(widenLow(q)[1], static_cast<double>(-0.2f));
    EXPECT_EQ(widenHigh(q)[0], static_cast<double>(3e38f));
    EXPECT_EQ(widenHigh(q)[1], static_cast<double>(1e-45f));
    // The first pair fills lanes 0 and 1, the second lanes 2 and 3. 1e300 is too large for a float
    // and becomes infinity, while 0.1 rounds to the nearest float.
    const Quad narrowed = narrow(VSimd<double, 2>(0.1, 1e300), VSimd<double, 2>(-0.3, 2.0));
    EXPECT_EQ(lanesOf(narrowed), (Four{0.1f, std::numeric_limits<float>::infinity(), -0.3f, 2.0f}));
}

TEST(LaneMoves, ARegisterSeenWithAnotherLaneCountKeepsEveryLane)
{
    // Widening a shorter register leaves zeros in the added lanes here.
    EXPECT_EQ(lanesOf(asFourLanes(Stereo(1.0f, 2.0f))), (Four{1, 2, 0, 0}));
    EXPECT_EQ(lanesOf(asFourLanes(VSimd<float, 1>(3.0f))), (Four{3, 0, 0, 0}));
    const Quad q(5.0f, 6.0f, 7.0f, 8.0f);
    EXPECT_EQ(asPair(q)[1], 6.0f);
    // Viewing four lanes as a pair does not clear the upper two, so 7 and 8 come back. Code that
    // needs zeros there cannot count on the pair view to provide them.
    EXPECT_EQ(lanesOf(asFourLanes(asPair(q))), lanesOf(q)) << "the other lanes travel along";
    EXPECT_EQ(asOneLane(q)[0], 5.0f);
}

} // namespace
