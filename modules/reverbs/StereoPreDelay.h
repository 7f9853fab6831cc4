#pragma once

#include <cstdint>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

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
    /** Samples in each channel's line; every position wraps through mask. */
    static constexpr std::uint32_t length = 131072;
    static constexpr std::uint32_t mask = length - 1;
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

    // Writes the inputs of the frames readAhead read, one frame at a time, with the
    // filters' states in registers; they are kept when it ends.
    class Writer
    {
    public:
        explicit Writer(StereoPreDelay& line) noexcept
            : line(line), samples(line.ring.data()), at(line.writePoint), b(_mm_set1_ps(line.coefficient)),
              w(_mm_set1_ps(line.weight)), state(_mm_setr_ps(line.stateLeft, line.stateRight, 0.0f, 0.0f))
        {
        }
        ~Writer() { line.keep(at, state); }
        /** Where the last write went. */
        std::uint32_t position() const noexcept { return at; }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        /** Both channels in the two low lanes of one vector, each lane the line's arithmetic. */
        void write(float left, float right) noexcept
        {
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 in = _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right));
            state = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b, state), _mm_mul_ps(w, in)), one), one);
            at = (at + 1) & mask;
            _mm_storeu_si64(samples + 2 * at, _mm_castps_si128(_mm_mul_ps(state, _mm_set1_ps(0.6f))));
        }

    private:
        StereoPreDelay& line;
        float* samples;
        std::uint32_t at;
        __m128 b, w, state;
    };
    /** Zeroes the lines; distance, mute and filter states stay. */
    void clear() noexcept;

    std::uint32_t getMuteCountdown() const noexcept { return muteCountdown; }
    /** The tap's distance in whole samples. */
    std::uint32_t getDistance() const noexcept { return distance; }

private:
    void keep(std::uint32_t at, __m128 state) noexcept;

    std::vector<float> ring; // the two channels' samples side by side
    std::uint32_t writePoint = mask;
    std::uint32_t distance = mask;
    std::uint32_t muteCountdown = 0;
    bool configured = false;
    float coefficient = 0.0f, weight = 1.0f;
    float stateLeft = 0.0f, stateRight = 0.0f;
};

} // namespace Znt
