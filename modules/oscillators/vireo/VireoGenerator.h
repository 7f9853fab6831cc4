#pragma once

#include <cmath>

namespace Znt::Osc {

// One oscillator of the Vireo voice: three phase-feedback sine generators (a plain
// sine, a square from negative squared feedback, a saw from positive feedback) and
// a leaky integrator that turns the square into a triangle. Phases live in [−1, 1]:
// a generator completes a cycle every 2 / increment steps. A plain value type.
struct VireoGenerator
{
    float sawIncrement = 0.0f;
    float sawFeedback = 0.0f;
    float sawPhase = -1.0f;
    float squareIncrement = 0.0f;
    float squareFeedback = 0.0f;
    float squarePhase = -1.0f;
    float sineIncrement = 0.0f;
    float sinePhase = -1.0f;

    /** The amounts of the four waveforms in the output; the saw signed, the triangle doubled. */
    struct Levels
    {
        float square = 0.0f;
        float saw = 0.0f;
        float triangle = 0.0f;
        float sine = 0.0f;
    };

    /** The mixed output of one step and the plain sine of that step. */
    struct Output
    {
        float mixed;
        float sine;
    };

    /** 3√3 / 2: the third-order sine peaks at exactly 1. */
    static constexpr float sineScale = 2.59807611f;

    /** Every feedback at rest and every phase at −1 (the start of a note). */
    void reset() noexcept
    {
        sawFeedback = squareFeedback = 0.0f;
        sawPhase = squarePhase = sinePhase = -1.0f;
    }

    /** The saw and square step min(f, 0.5), the sine min(f / 2, 0.5) for a normalised frequency f. */
    void setFrequency(float f) noexcept
    {
        // fmin's answer, NaN included (0.5), without a library call.
        sawIncrement = squareIncrement = f < 0.5f ? f : 0.5f;
        const float half = 0.5f * f;
        sineIncrement = half < 0.5f ? half : 0.5f;
    }

    /** x brought into [−1, 1] by whole cycles of 2. */
    __attribute__((always_inline)) static float wrap(float x) noexcept
    {
        // A far-off (or infinite) value is folded at once rather than stepped by 2.
        if (!(std::fabs(x) < 1.0e6f))
            x = std::isfinite(x) ? std::fmod(x, 2.0f) : 0.0f;
        while (x > 1.0f)
            x -= 2.0f;
        while (x < -1.0f)
            x += 2.0f;
        return x;
    }

    /** The sine polynomial: third order K(x − x³), or fifth order K(x − 1.5x³ + 0.5x⁵) (peak about 0.853). */
    template <bool FifthOrder>
    static float sine(float x) noexcept
    {
        const float x2 = x * x;
        if constexpr (FifthOrder)
            return sineScale * (x - 1.5f * x * x2 + 0.5f * x * x2 * x2);
        else
            return sineScale * (x - x * x2);
    }

    /**
     * One step with phase modulation a, frequency modulation b, feedback coefficient
     * c, the integrator's state triangle and the waveform levels.
     */
    template <bool FifthOrder>
    __attribute__((always_inline)) Output step(float& triangle, float a, float b, float c,
                                               const Levels& levels) noexcept
    {
        sinePhase = wrap(sinePhase + b + sineIncrement);
        const float y1 = sine<FifthOrder>(wrap(a + sinePhase));
        squarePhase = wrap(squarePhase + b + squareIncrement);
        const float y2 = sine<FifthOrder>(wrap(a + squareFeedback + squarePhase));
        squareFeedback = (1.0f - c) * squareFeedback - c * y2 * y2;
        sawPhase = wrap(b + sawPhase + sawIncrement);
        const float y3 = sine<FifthOrder>(wrap(a + sawFeedback + sawPhase));
        sawFeedback = c * y3 + (1.0f - c) * sawFeedback;
        triangle = (1.0f - squareIncrement) * triangle + squareIncrement * y2;
        return {levels.triangle * triangle + levels.saw * y3 + levels.square * y2 + levels.sine * y1, y1};
    }

    /**
     * The one-pole coefficient of the feedback paths at sample rate rate for the
     * constant k (k itself at 44100 Hz): a polynomial in the rate's ratio to 44100.
     */
    static float feedbackCoefficient(float rate, float k) noexcept
    {
        const float r = rate / 44100.0f;
        const float u = 1.0f / r;
        const float a = (r - 1.0f) * u * u;
        const float b = -4.0f * u + (8.0f / (r + 1.0f) - 2.0f * a);
        return ((b * k + a) * k + u) * k;
    }

    /** The constant of the voices' feedback. */
    static constexpr float voiceFeedback = 0.374277979f;
    /** The constant of the waveform display's feedback. */
    static constexpr float displayFeedback = 0.314083755f;
};

} // namespace Znt::Osc
