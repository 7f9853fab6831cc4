#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    A delay line of frames of Lanes floats (two: left and right; four: the four lines of
    a small network or four springs), interleaved in one ring whose length is a power of
    two, so that a read wraps with a mask. A frame goes in as one register; it comes out
    whole, or lane by lane, each lane read at a delay of its own.

    Delays count back from the frame written last: 0 reads that frame, d the one written
    d frames before it. prepare allocates (only when the length changes); the rest runs
    on the audio thread.
*/
template <std::size_t Lanes>
class LaneRing
{
public:
    static_assert(Lanes == 2 || Lanes == 4, "a ring of stereo pairs or of four lanes");
    using Frame = VSimd<float, Lanes>;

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

    void write(Frame x) noexcept
    {
        last = (last + 1) & mask;
        float* at = samples.data() + static_cast<std::size_t>(last) * Lanes;
        if constexpr (Lanes == 2)
            x.storePair(at);
        else
            x.store(at);
    }

    /** The whole frame written delay frames before the last one. */
    Frame read(std::int32_t delay) const noexcept
    {
        const float* at = samples.data() + static_cast<std::size_t>((last - delay) & mask) * Lanes;
        if constexpr (Lanes == 2)
            return Frame::loadPair(at);
        else
            return Frame::load(at);
    }

    /** A frame between whole delays, linearly interpolated; delay within 0 .. size - 2. */
    Frame readFractional(float delay) const noexcept
    {
        const float whole = std::floor(delay);
        const auto d = static_cast<std::int32_t>(whole);
        const Frame a = read(d);
        return a + (read(d + 1) - a) * Frame(delay - whole);
    }

    /** One lane of the frame written delay frames before the last one. */
    float lane(std::size_t which, std::int32_t delay) const noexcept
    {
        return samples[static_cast<std::size_t>((last - delay) & mask) * Lanes + which];
    }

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
    Frame gather(std::int32_t leftDelay, std::int32_t rightDelay) const noexcept
        requires(Lanes == 2)
    {
        return Frame::gather(samples.data() + static_cast<std::size_t>((last - leftDelay) & mask) * 2,
                             samples.data() + static_cast<std::size_t>((last - rightDelay) & mask) * 2 + 1);
    }

    /** The four lanes, each read at its own whole delay. */
    Frame gather(const std::int32_t* delays) const noexcept
        requires(Lanes == 4)
    {
        return Frame(lane(0, delays[0]), lane(1, delays[1]), lane(2, delays[2]), lane(3, delays[3]));
    }

    /** gather, each lane between its whole delays, linearly interpolated. */
    Frame gatherFractional(const float* delays) const noexcept
        requires(Lanes == 4)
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
    std::vector<float> samples;
    std::int32_t mask = 0;
    std::int32_t last = 0;
};

} // namespace Fenn::Q7M
