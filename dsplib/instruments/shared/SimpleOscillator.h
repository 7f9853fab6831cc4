#pragma once

namespace Fenn::Q7M {

/**
    A plain phase accumulator in radians with the classic shapes: the drum's 909 kick
    plays its triangle, the FM bass its saw and triangle. Every step returns the wave
    at the phase before the step, then advances by clamp(frequency, 0, rate / 2) x 2 pi
    / rate and wraps by 2 pi. The band-limited forms subtract a polyBLEP residual at
    the discontinuities. A value type used on its owner's audio thread.
*/
class SimpleOscillator
{
public:
    static constexpr float twoPi = 6.2831853f;

    /** Sets the rate and the phase to startPhase cycles (0..1). */
    void init(float sampleRate, float startPhase = 0.0f) noexcept;

    /** init with phase 0. */
    void reset(float sampleRate) noexcept { init(sampleRate, 0.0f); }

    /** Triangle, 2 (|2 phi / 2 pi - 1| - 0.5): +1 at the phase 0, -1 half a cycle later. */
    float triangleStep(float frequency) noexcept;
    float triStep(float frequency) noexcept { return triangleStep(frequency); }

    /** Rising saw, 2 phi / 2 pi - 1. When the step wraps, *wrap (when given) receives
        how far past the wrap the phase is, in samples; otherwise it is left alone. */
    float sawStep(float frequency, float* wrap = nullptr) noexcept;

    /** The saw with its falling edge smoothed by a polyBLEP residual. */
    float sawBlepStep(float frequency) noexcept;

    /** +1 for the first half cycle, -1 for the second, both edges smoothed by polyBLEP. */
    float squareBlepStep(float frequency) noexcept;

    // The shapes at the current phase, without stepping.
    float saw() const noexcept;
    float triangle() const noexcept;
    float square() const noexcept;
    /** The phase in cycles, 0..1. */
    float phase01() const noexcept { return phase / twoPi; }

    /** The polyBLEP residual at position t (cycles) for a step of dt cycles. */
    static float polyBlep(float t, float dt) noexcept;

private:
    /** Sets the increment for frequency, advances and wraps; answers whether it wrapped. */
    bool advance(float frequency) noexcept;

    float sampleRate = 44100.0f;
    float radiansPerHz = twoPi / 44100.0f;
    float phase = 0.0f;     ///< radians, 0..2 pi
    float increment = 0.0f; ///< radians of the last step
};

} // namespace Fenn::Q7M
