/*
 * Writes short runs of numbered frames into LaneRing and reads them back by delay, by place,
 * between frames and in contiguous pieces. The frame number is part of each value, so a wrong read
 * shows which frame came back. Delays count back from the last frame written, which is delay 0. A
 * cursor taken from a ring does the same writes and reads while carrying its own place, and keep()
 * hands that place to the ring before the ring itself is used again.
 */
#include "dspblocks/delay/LaneRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Fenn::Q7M::LaneRing;
using Pair = LaneRing<2>::Frame;
using Quad = LaneRing<4>::Frame;

namespace {

/** Frame k of the stereo test signal: (k, 100 + k). */
Pair pairAt(int k)
{
    return Pair(static_cast<float>(k), 100.0f + static_cast<float>(k));
}

} // namespace

TEST(LaneRing, ReadsCountBackFromTheLastFrameAcrossTheWrap)
{
    // Room for 5 frames back: a ring of 8, written with 1..11, so the reads cross its end.
    LaneRing<2> ring;
    ring.prepare(5);
    ASSERT_EQ(ring.size(), 8);
    for (int k = 1; k <= 11; ++k)
        ring.write(pairAt(k));

    struct Case
    {
        std::int32_t delay;
        float left;
    };
    const Case cases[] = {{0, 11.0f}, {1, 10.0f}, {4, 7.0f}, {6, 5.0f}};
    // After 11 writes a ring of 8 holds frames 4 to 11, so delay 6 gives frame 5.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(ring.read(c.delay)[0], c.left);
        EXPECT_EQ(ring.read(c.delay)[1], 100.0f + c.left);
        EXPECT_EQ(ring.lane(1, c.delay), 100.0f + c.left);
        EXPECT_EQ(ring.at(ring.lastPlace() - c.delay)[0], c.left) << "a place is the frame's own";
    }
    // Lane 0 comes from frame 10 (delay 1) and lane 1 from frame 7 (delay 4), hence 10 and 107.
    EXPECT_EQ(ring.gather(1, 4)[0], 10.0f) << "each side at its own delay";
    EXPECT_EQ(ring.gather(1, 4)[1], 107.0f);
    // Delay 1.25 lies a quarter of the way from frame 10 to frame 9: 0.75 * 10 + 0.25 * 9 = 9.75.
    EXPECT_EQ(ring.readFractional(1.25f)[0], 9.75f);
    EXPECT_EQ(ring.wrapped(ring.lastPlace() + 8), ring.lastPlace());
}

TEST(LaneRing, ACursorWritesAsTheRingWouldAndHandsItsPlaceBack)
{
    LaneRing<2> byRing;
    LaneRing<2> byCursor;
    byRing.prepare(20);
    byCursor.prepare(20);
    auto cursor = byCursor.cursor();
    for (int k = 1; k <= 40; ++k)
    {
        byRing.write(pairAt(k));
        cursor.write(pairAt(k));
        // In the first rounds these delays reach behind frame 1, where both rings still hold the
        // silence of prepare().
        EXPECT_EQ(cursor.read(3)[0], byRing.read(3)[0]) << k;
        EXPECT_EQ(cursor.gather(2, 5)[1], byRing.gather(2, 5)[1]) << k;
    }
    // keep() has to come before the ring's own write: frame 41 must land right after the cursor's
    // frame 40, or delay 1 would not give 40.
    byCursor.keep(cursor);
    EXPECT_EQ(byCursor.lastPlace(), byRing.lastPlace());
    byCursor.write(pairAt(41));
    EXPECT_EQ(byCursor.read(0)[0], 41.0f) << "the ring goes on from where the cursor stopped";
    EXPECT_EQ(byCursor.read(1)[0], 40.0f);
}

TEST(LaneRing, FourLanesGatherEachAtItsOwnDelayAndAPieceSplitsAtTheEnd)
{
    LaneRing<4> ring;
    ring.prepare(6);
    for (int k = 1; k <= 11; ++k)
        ring.write(Quad(static_cast<float>(k), 10.0f * k, 100.0f * k, 1000.0f * k));
    const std::int32_t delays[4] = {0, 1, 2, 3};
    // Lane n takes frame 11 - n, and the lanes differ by factors of ten, so 900 is lane 2 of frame
    // 9.
    const Quad gathered = ring.gather(delays);
    EXPECT_EQ(gathered[0], 11.0f);
    EXPECT_EQ(gathered[1], 100.0f);
    EXPECT_EQ(gathered[2], 900.0f);
    EXPECT_EQ(gathered[3], 8000.0f);

    // The six frames from five back on, oldest first, whatever the ring's end does to them.
    std::vector<float> firstLanes(6, 0.0f);
    int pieces = 0;
    // The callback gets interleaved frames, so lane 0 of frame f is at 4 * f. `first` is the
    // piece's position within the six frames asked for, which lets the pieces be joined without
    // knowing where the ring ends.
    ring.forEachPiece(5, 6, [&](const float* frames, std::int32_t count, std::int32_t first) {
        ++pieces;
        for (std::int32_t f = 0; f < count; ++f)
            firstLanes[static_cast<std::size_t>(first + f)] = frames[4 * f];
    });
    EXPECT_EQ(firstLanes, (std::vector<float>{6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f}));
    EXPECT_EQ(pieces, 2) << "frames 6 .. 11 of a ring of 8 cross its end";
}

TEST(LaneRing, PlacesKeptInARegisterReadWhatTheDelaysReadAsTheRingWraps)
{
    // A ring of 8 written with 1..30 through a cursor: taps whose places move on with each
    // write read what gather reads at their delays, across the ring's end, and the
    // cursor's read between frames is the ring's.
    LaneRing<4> ring;
    ring.prepare(6);
    auto cursor = ring.cursor();
    const std::int32_t delays[4] = {0, 2, 5, 6};
    cursor.write(Quad(1.0f, 10.0f, 100.0f, 1000.0f));
    auto places = cursor.placesOf(delays);
    for (int k = 2; k <= 30; ++k)
    {
        cursor.write(Quad(static_cast<float>(k), 10.0f * k, 100.0f * k, 1000.0f * k));
        // The places belong to the previous write, so they move on once after each new one; left
        // alone they would fall one frame further behind with every write.
        places = cursor.followingPlaces(places);
        const Quad walked = cursor.gatherAt(places);
        const Quad gathered = cursor.gather(delays);
        for (std::size_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ(walked[lane], gathered[lane]) << "frame " << k << ", lane " << lane;
    }
    EXPECT_EQ(cursor.gatherAt(places)[0], 30.0f);
    EXPECT_EQ(cursor.gatherAt(places)[3], 24000.0f);
    // The cursors taken from the ring below start where this one stopped, so both sides of the
    // comparison see frame 30 as the last.
    ring.keep(cursor);
    const float between[4] = {0.5f, 1.25f, 2.0f, 5.75f};
    for (std::size_t lane = 0; lane < 4; ++lane)
        EXPECT_EQ(ring.cursor().gatherFractional(between)[lane], ring.gatherFractional(between)[lane]) << lane;
    EXPECT_FLOAT_EQ(ring.gatherFractional(between)[0], 29.5f);
}

TEST(LaneRing, PrepareAndClearLeaveSilence)
{
    LaneRing<2> ring;
    EXPECT_FALSE(ring.isPrepared());
    ring.prepare(3);
    EXPECT_TRUE(ring.isPrepared());
    ring.write(pairAt(5));
    ring.clear();
    for (std::int32_t d = 0; d < ring.size(); ++d)
        EXPECT_EQ(ring.read(d)[0], 0.0f) << d;
    // A non-zero frame goes in first: clear() has already emptied the ring, and the second
    // prepare() would have nothing to remove.
    ring.write(pairAt(1));
    ring.prepare(3); // the same length: cleared, nothing allocated
    EXPECT_EQ(ring.read(0)[1], 0.0f);
}
