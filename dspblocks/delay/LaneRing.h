#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dspblocks/simd/LaneMoves.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    A delay line of frames of Lanes floats (two: left and right; four: the four lines of
    a small network or four springs), interleaved in one ring whose length is a power of
    two, so that a read wraps with a mask. A frame goes in as one register; it comes out
    whole, or lane by lane, each lane read at a delay of its own.

    Delays count back from the frame written last: 0 reads that frame, d the one written
    d frames before it. A reader that walks the ring at a pace of its own (a grain) keeps
    a place instead: lastPlace() is the frame written last, wrapped() keeps a place
    within the ring. prepare allocates (only when the length changes); the rest runs on
    the audio thread.
*/
template <std::size_t Lanes>
class LaneRing
{
public:
    static_assert(Lanes == 2 || Lanes == 4, "a ring of stereo pairs or of four lanes");
    using Frame = VSimd<float, Lanes>;

    /**
        Where the ring's frames are and which was written last: what its reads and writes
        work from. A loop that writes many frames takes a copy (cursor()), whose place
        then stays in a register (through the ring, a store of a frame would have it read
        back from memory, as the store might have changed it), and hands the place back
        with keep() when it is done, not touching the ring itself in between.
    */
    class Cursor
    {
    public:
        void write(Frame x) noexcept
        {
            last = (last + 1) & mask;
            float* at = samples + static_cast<std::size_t>(last) * Lanes;
            if constexpr (Lanes == 2)
                x.storePair(at);
            else
                x.store(at);
        }

        /** The whole frame at a place (wrapped). */
        Frame at(std::int32_t place) const noexcept
        {
            const float* from = samples + static_cast<std::size_t>(place & mask) * Lanes;
            if constexpr (Lanes == 2)
                return Frame::loadPair(from);
            else
                return Frame::load(from);
        }

        /** The whole frame written delay frames before the last one. */
        Frame read(std::int32_t delay) const noexcept { return at(last - delay); }

        /** One lane of the frame written delay frames before the last one. */
        float lane(std::size_t which, std::int32_t delay) const noexcept
        {
            return samples[static_cast<std::size_t>((last - delay) & mask) * Lanes + which];
        }

        /** The left lane read at one whole delay, the right at another. */
        Frame gather(std::int32_t leftDelay, std::int32_t rightDelay) const noexcept requires(Lanes == 2)
        {
            return Frame::gather(samples + static_cast<std::size_t>((last - leftDelay) & mask) * 2,
                                 samples + static_cast<std::size_t>((last - rightDelay) & mask) * 2 + 1);
        }

        /** The four lanes, each read at its own whole delay. */
        Frame gather(const std::int32_t* delays) const noexcept requires(Lanes == 4)
        {
            return Frame(lane(0, delays[0]), lane(1, delays[1]), lane(2, delays[2]), lane(3, delays[3]));
        }

        /**
            Where in the ring's floats the four lanes are, each delays[k] frames before the
            last one: a loop reading taps at fixed delays keeps these places in a register,
            reads them with gatherAt and moves them on with followingPlaces after each
            write, instead of working every lane's place out again each frame.
        */
        VSimd<std::int32_t, 4> placesOf(const std::int32_t* delays) const noexcept requires(Lanes == 4)
        {
            const VSimd<std::int32_t, 4> frames =
                (VSimd<std::int32_t, 4>(last) - VSimd<std::int32_t, 4>::load(delays)) & VSimd<std::int32_t, 4>(mask);
            return shiftLeft<2>(frames) + VSimd<std::int32_t, 4>(0, 1, 2, 3);
        }
        /** The places of the same delays once one more frame is written. */
        VSimd<std::int32_t, 4> followingPlaces(VSimd<std::int32_t, 4> places) const noexcept requires(Lanes == 4)
        {
            return (places + VSimd<std::int32_t, 4>(4)) & VSimd<std::int32_t, 4>(mask * 4 + 3);
        }
        /** The four lanes at their places. */
        Frame gatherAt(VSimd<std::int32_t, 4> places) const noexcept requires(Lanes == 4)
        {
            // The places are never negative: as unsigned they index without a sign extension.
            const auto at = [this](std::int32_t place) { return samples[static_cast<std::uint32_t>(place)]; };
            return Frame(at(::lane<0>(places)), at(::lane<1>(places)), at(::lane<2>(places)), at(::lane<3>(places)));
        }

        /** gather, each lane between its whole delays, linearly interpolated. */
        Frame gatherFractional(const float* delays) const noexcept requires(Lanes == 4)
        {
            const Frame d = Frame::load(delays);
            const Frame whole = truncate(d);
            alignas(16) std::int32_t at[4];
            truncateToInt(d, at);
            const std::int32_t next[4] = {at[0] + 1, at[1] + 1, at[2] + 1, at[3] + 1};
            const Frame a = gather(at);
            return a + (gather(next) - a) * (d - whole);
        }

    private:
        friend class LaneRing;
        Cursor(float* samples_, std::int32_t mask_, std::int32_t last_) noexcept
            : samples(samples_), mask(mask_), last(last_)
        {
        }

        float* samples;
        std::int32_t mask;
        std::int32_t last;
    };

    /** Room for reads up to longestDelay + 1 frames back (an interpolated read's second
        frame), rounded up to a power of two; cleared. */
    void prepare(std::int32_t longestDelay)
    {
        std::int32_t frames = 2;
        while (frames < longestDelay + 2 && frames < (1 << 28))
            frames *= 2;
        const auto floats = static_cast<std::size_t>(frames) * Lanes;
        if (samples.size() != floats)
        {
            // The old line goes before the new one comes, so two never live at once.
            std::vector<float>().swap(samples);
            samples.resize(floats, 0.0f);
        }
        mask = frames - 1;
        clear();
    }

    /** Every frame to silence; the next write goes to the start. */
    void clear() noexcept
    {
        std::fill(samples.begin(), samples.end(), 0.0f);
        last = 0;
    }

    /** Whether prepare has given the ring its frames. */
    bool isPrepared() const noexcept { return !samples.empty(); }

    /** The frames the ring holds. */
    std::int32_t size() const noexcept { return mask + 1; }

    /** The ring's place, for a loop of writes; keep(cursor) after it. */
    Cursor cursor() noexcept { return Cursor(samples.data(), mask, last); }
    /** The place a cursor has come to. */
    void keep(Cursor cursor) noexcept { last = cursor.last; }

    void write(Frame x) noexcept
    {
        Cursor c = cursor();
        c.write(x);
        keep(c);
    }

    /** The whole frame written delay frames before the last one. */
    Frame read(std::int32_t delay) const noexcept { return view().read(delay); }

    /** The place of the frame written last. */
    std::int32_t lastPlace() const noexcept { return last; }
    /** A place taken back within the ring. */
    std::int32_t wrapped(std::int32_t place) const noexcept { return place & mask; }
    /** The whole frame at a place (wrapped). */
    Frame at(std::int32_t place) const noexcept { return view().at(place); }

    /** A frame between whole delays, linearly interpolated; delay within 0 .. size - 2. */
    Frame readFractional(float delay) const noexcept
    {
        const float whole = std::floor(delay);
        const auto d = static_cast<std::int32_t>(whole);
        const Frame a = read(d);
        return a + (read(d + 1) - a) * Frame(delay - whole);
    }

    /** One lane of the frame written delay frames before the last one. */
    float lane(std::size_t which, std::int32_t delay) const noexcept { return view().lane(which, delay); }

    /**
        The n frames from oldest frames before the last one on, oldest first, handed to
        segment(frames, count, first) in at most two pieces where the ring wraps: count
        frames from frames on are the run's frames first .. first + count - 1.
    */
    template <class Segment>
    void forEachPiece(std::int32_t oldest, std::int32_t n, Segment&& segment) const noexcept
    {
        const std::int32_t start = (last - oldest) & mask;
        const std::int32_t before = std::min(n, mask + 1 - start);
        segment(samples.data() + static_cast<std::size_t>(start) * Lanes, before, 0);
        if (before < n)
            segment(samples.data(), n - before, before);
    }

    /** The left lane read at one whole delay, the right at another. */
    Frame gather(std::int32_t leftDelay, std::int32_t rightDelay) const noexcept requires(Lanes == 2)
    {
        return view().gather(leftDelay, rightDelay);
    }

    /** The four lanes, each read at its own whole delay. */
    Frame gather(const std::int32_t* delays) const noexcept requires(Lanes == 4) { return view().gather(delays); }

    /** gather, each lane between its whole delays, linearly interpolated. */
    Frame gatherFractional(const float* delays) const noexcept requires(Lanes == 4)
    {
        return view().gatherFractional(delays);
    }

private:
    /** A cursor for reads alone. */
    Cursor view() const noexcept { return Cursor(const_cast<float*>(samples.data()), mask, last); }

    std::vector<float> samples;
    std::int32_t mask = 0;
    std::int32_t last = 0;
};

} // namespace Fenn::Q7M
