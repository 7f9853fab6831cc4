#pragma once

#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/BlampTriangle.h"

namespace Fenn::Q7M {

/**
    Oscillator model "Waveshaper": a skewed band-limited triangle bent through a morph of
    five transfer curves, folded, low-passed, folded again and mixed with a pure sine of
    the plain triangle. Shaping fades out as the pitch nears the Nyquist frequency.
    Parameters glide on a tick every 4 samples. Plain value; the voice's audio thread.
*/
class WaveshaperModel
{
public:
    void init(float sampleRate, float initialPhase) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    /** Current morph (0..4), drives, mix and corner, for inspection. */
    float morph() const noexcept { return current.morph; }
    float driveA() const noexcept { return current.driveA; }
    float driveB() const noexcept { return current.driveB; }
    float mix() const noexcept { return current.mix; }
    float corner() const noexcept { return current.corner; }

    /** Morph curve k (0..4) entry i (0..256), x = -1 + i / 128. */
    static float curve(std::int32_t k, std::int32_t i) noexcept;
    /** Fold curve 1 or 2, entry i (0..514; entry 255 is the centre). */
    static float fold(std::int32_t which, std::int32_t i) noexcept;

private:
    struct Values
    {
        float morph = 2.0f, driveA = 0.03f, driveB = 0.03f, mix = 0.0f, corner = 0.5f, lowpass = 1.0f;
    };

    float rate = 48000.0f;
    BlampTriangle skewed, plain;
    Values target, current;
    float lp = 0.0f;
    float smoothing = 0.0f;
    std::int32_t tick = 1;
};

} // namespace Fenn::Q7M
