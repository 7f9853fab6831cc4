#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/random/SimpleRandom.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The granular layer of the modulated reverb: what it hears is written to a stereo
    ring, from which grains are read, each transposed by its own read speed and shaped
    by a window, four overlapping at a time and spread a little between left and right.
    The grains come from a fixed pool; a new one starts every quarter of a grain length
    (a little early or late at random, so the cloud has no pulse), at the place behind
    the write that a transposed read needs not to overtake it.

    Once: the grains hear their input alone (the reverb's output) and fade with it.
    Infinite: their own output, darkened and passed through a soft clip, returns to the
    ring beside the input, so the cloud sustains itself. The clip's knee follows the
    loudest the layer has heard since it was cleared: at high feedback the loop's gain on
    small signals is above 1, and a fixed knee would grow any sound, or the reverb's own
    floor from silence, into the same tone above full scale; so a sound is sustained near
    its own level, and silence (nothing heard above the floor) keeps the return shut. The
    return being bounded by its knee, the ring never exceeds its input by more than the
    feedback times that level, and the grains' sum (weighed for its power, at most eight
    grains) never exceeds the ring by more than the root of eight: it cannot run away.

    prepare allocates (never on the audio thread); process runs per frame on it.
*/
class GrainLayer
{
public:
    static constexpr int numGrains = 8;
    static constexpr int windowPoints = 512;
    static constexpr float longestGrainSeconds = 0.5f;
    static constexpr float highestRatio = 4.0f; ///< two octaves up
    /** The return's gain at full feedback. */
    static constexpr float largestFeedback = 0.95f;

    /** Sizes the ring for the longest grain at the highest transposition and clears. */
    void prepare(float sampleRate);
    bool isPrepared() const noexcept { return sampleRate > 0.0f; }

    /** Empties the ring and the pool; the random draws start again from their seed. */
    void clear() noexcept;

    /** The length and transposition of the grains that start from now on. */
    void setGrains(float lengthSeconds, float semitones) noexcept;
    /** The window: shape 0 near rectangular, 0.5 a sine arch, 1 a narrow bell; skew -1
        puts its peak early (a sharp attack), +1 late (a swell). */
    void setWindow(float shape, float skew) noexcept;
    /** Infinite mode and the share of the output returned in it (0..1). */
    void setFeedback(bool infinite, float amount) noexcept;

    /** One frame in, the grains' frame out. */
    void process(float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    /** Grains sounding now (for tests). */
    int activeGrains() const noexcept;
    /** The window's value at a phase 0..1. */
    float windowAt(float phase) const noexcept
    {
        const float x = std::clamp(phase, 0.0f, 1.0f) * static_cast<float>(windowPoints);
        const auto k = std::min(static_cast<int>(x), windowPoints - 1);
        const float f = x - static_cast<float>(k);
        return window[k] + (window[k + 1] - window[k]) * f;
    }

private:
    struct Grain
    {
        bool active = false;
        std::int32_t at = 0;   ///< ring place of the frame read
        float fraction = 0.0f; ///< between it and the next
        float ratio = 1.0f;    ///< read speed
        float place = 0.0f;    ///< 0 .. windowPoints through the window
        float placeStep = 0.0f;
        float left = 1.0f;
        float right = 1.0f;
    };

    void startGrain() noexcept;

    using Pair = VSimd<float, 2>;

    LaneRing<2> ring;
    float sampleRate = 0.0f;

    std::array<Grain, numGrains> grains{};
    std::int32_t untilNext = 0;
    float grainSamples = 1.0f;
    float ratio = 1.0f;

    float window[windowPoints + 1] = {};
    float expectedSquares = 1.0f; ///< the windows' sum of squares with four grains overlapping

    bool infinite = false;
    float feedback = 0.0f;
    float feedbackCoefficient = 1.0f;
    float feedbackState[2] = {};
    float lastOut[2] = {};
    float loudestHeard = 0.0f; ///< the input's largest magnitude since the last clear: the return's hold

    SimpleRandom random{0x5eedu};
};

} // namespace Fenn::Q7M
