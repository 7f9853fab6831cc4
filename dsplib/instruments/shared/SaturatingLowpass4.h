#pragma once

#include <algorithm>

namespace Fenn::Q7M {

/**
    A four-stage one-pole low-pass whose resonance feedback saturates: the difference
    between the last stage and the input is held to +-2 and bent by a cubic before it
    is fed back, so a high resonance sings without running away. One channel of the
    voice filter of the library's classic instruments (the sampler runs one per
    channel, the super-oscillator synth one at half input level).

    The owner computes the coefficients once per control tick (setCutoff) and runs
    process per sample. A plain value type for the audio thread.
*/
struct SaturatingLowpass4
{
    /** The coefficient each stage moves by (g) and the feedback gain (k), shared by the channels of a voice. */
    struct Coefficients
    {
        float g = 0.0f;
        float k = 0.0f;
    };

    /** Coefficients for a cutoff (angular frequency per sample) and a resonance (0..1):
        the stages' coefficient follows the cutoff up to near Nyquist, and the feedback
        is scaled so that the resonance peak keeps its height across the range. */
    static Coefficients coefficients(float cutoff, float resonance) noexcept
    {
        float e = cutoff * 0.278f;
        e = std::min(e + 0.426f * e * e, 0.99f);
        Coefficients c;
        c.g = (1.0f - e) * 0.8f * e + e;
        const float f = (e - 0.366f) * (e - 0.366f);
        c.k = ((20.0f * f + 7.0f) * f + 2.5f) * resonance * 1.0576f * (1.0f - e);
        return c;
    }

    /** Empties the stages (a note start). */
    void clear() noexcept { *this = SaturatingLowpass4(); }

    /** One sample through the filter; the output is the fourth stage. */
    float process(float x, const Coefficients& c) noexcept
    {
        const float difference = std::clamp(s4 - x, -2.0f, 2.0f);
        const float u = x - c.k * (difference - 0.083333f * difference * difference * difference);
        // Each stage sees the previous stage's old and new values (a trapezoidal step).
        const float old1 = s1;
        s1 += c.g * (previousInput + u - 2.0f * s1);
        const float old2 = s2;
        s2 += c.g * (old1 + s1 - 2.0f * s2);
        const float old3 = s3;
        s3 += c.g * (old2 + s2 - 2.0f * s3);
        s4 += c.g * (old3 + s3 - 2.0f * s4);
        previousInput = u;
        return s4;
    }

    float previousInput = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};

} // namespace Fenn::Q7M
