#pragma once

#include <cstdint>

#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Znt {

// The matrix reverb's pre-delay, both channels at once. Per channel it computes what
// the TappedDelayLine the reverb used to set up computed: a main delay of 6000 at
// input gain 0, the input through a one-pole (with the +1 -1 flush) at gain 0.6 into
// the write point, and one undamped output tap at gain 1. With the main input at gain
// 0 a sample of the line is the filtered input alone, and the undamped tap returns
// (v + 1) - 1 of what it reads, so those are all that run. A change of the tap's
// distance mutes both channels for the main delay plus one sample, 6001 frames, as
// the line's did.
//
// Not thread-safe: its owner calls every operation from the thread that processes it.
class StereoPreDelay
{
public:
    /** Samples in each channel's line. */
    static constexpr std::uint32_t length = 131072;
    /** Frames of the mute after a change of distance: the main delay plus one. */
    static constexpr std::uint32_t muteFrames = 6001;

    StereoPreDelay();

    /** Distance of the output tap in whole samples, as TappedDelayLine takes it; the first
        setting, and every change, mutes. */
    void setDistance(float samples) noexcept;
    /** Coefficient of the input's one-pole: 0 passes the input, towards 1 darker. */
    void setDamping(float coefficient) noexcept
    {
        this->coefficient = coefficient;
        weight = 1.0f - coefficient;
    }
    /** The next frames: left and right in, the tap's outputs out (0 while muted). */
    void process(const float* left, const float* right, float* outLeft, float* outRight, int frames) noexcept;

    /** True when the next `frames` outputs read only samples written before those frames
        (no mute, the tap at least that far): they may be read first, the inputs written after. */
    bool readsAhead(int frames) const noexcept
    {
        return muteCountdown == 0 && distance >= static_cast<std::uint32_t>(frames);
    }
    /** The outputs of the next `frames` frames, which readsAhead allows; a Writer then writes
        their inputs. */
    void readAhead(float* outLeft, float* outRight, int frames) const noexcept;

    using Frame = VSimd<float, 2>;

    // Writes the inputs of the frames readAhead read, one frame at a time, with the
    // filters' states and the line's place in registers; they are kept when it ends.
    class Writer
    {
    public:
        explicit Writer(StereoPreDelay& line) noexcept
            : line(line), ring(line.ring.cursor()), b(line.coefficient), w(line.weight),
              state(line.stateLeft, line.stateRight)
        {
        }
        ~Writer() { line.keep(ring, state); }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        /** Both channels in the two lanes of one vector, each lane the line's arithmetic. */
        void write(float left, float right) noexcept
        {
            const Frame one(1.0f);
            state = ((b * state + w * Frame(left, right)) + one) - one;
            ring.write(state * Frame(0.6f));
        }

        /** The tap's outputs for the frame written last. */
        Frame tap() const noexcept { return undamped(ring.read(static_cast<std::int32_t>(line.distance))); }

    private:
        StereoPreDelay& line;
        Fenn::Q7M::LaneRing<2>::Cursor ring;
        Frame b, w, state;
    };
    /** Back to a fresh pre-delay: silent lines, filters at rest, no mute, and no distance
        yet (the next setting mutes, as the first does). */
    void clear() noexcept;

    std::uint32_t getMuteCountdown() const noexcept { return muteCountdown; }
    /** The tap's distance in whole samples. */
    std::uint32_t getDistance() const noexcept { return distance; }

private:
    /** The undamped tap's arithmetic: (v + 1) - 1 of what it reads. */
    template <class V>
    static V undamped(V v) noexcept
    {
        return (v + V(1.0f)) - V(1.0f);
    }

    void keep(Fenn::Q7M::LaneRing<2>::Cursor at, Frame state) noexcept;

    Fenn::Q7M::LaneRing<2> ring; // the two channels' samples side by side
    std::uint32_t distance = length - 1;
    std::uint32_t muteCountdown = 0;
    bool configured = false;
    float coefficient = 0.0f, weight = 1.0f;
    float stateLeft = 0.0f, stateRight = 0.0f;
};

} // namespace Znt
