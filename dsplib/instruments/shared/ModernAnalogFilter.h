#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A four-pole ladder of trapezoidal (zero-delay) one-pole stages whose resonance
    feedback is solved without a unit delay; the stage input is clipped (and, for the
    steeper low-passes, softly shaped), and the output mixes the stage input and the
    four stage outputs into one of eight responses, "LP24|LP18|LP12|LP6|HP24|HP12|BP24|BP12".
    The FM bass voice keeps one per channel. Plain value type on its owner's audio thread.
*/
struct ModernAnalogFilter
{
    /** Response types, in the order of the owners' filter-mode menus. */
    enum Type : std::int32_t
    {
        LP24 = 0,
        LP18,
        LP12,
        LP6,
        HP24,
        HP12,
        BP24,
        BP12,
        NumTypes
    };

    /** Stores the type and clears the states; types 0..7 load their constants (others keep the previous ones). */
    void setType(std::int32_t type) noexcept;
    /** normalisedCutoff = cutoff / rate (at most 0.49, the owner's limit); resonance 0..1. */
    void setCutoff(float normalisedCutoff, float resonance) noexcept;
    /** One sample. */
    float process(float x) noexcept
    {
        const float f = tap[0] * state[0] + tap[1] * state[1] + tap[2] * state[2] + tap[3] * state[3];
        const float u = x * inputGain - k * f;
        const float c = 1.5f / clipLevel;
        float v = u * c;
        v = v > 1.5f ? 1.5f : v < -1.5f ? -1.5f : v;
        if (shaping)
            v = v * (1.0f - (4.0f / 27.0f) * v * v);
        float in = drive * v / c;
        const float stageInput = in;
        float y[4];
        for (int s = 0; s < 4; ++s)
        {
            const float a = (in - state[s]) * g;
            y[s] = state[s] + a;
            state[s] = y[s] + a;
            in = y[s];
        }
        const float out = mix[0] * stageInput + mix[1] * y[0] + mix[2] * y[1] + mix[3] * y[2] + mix[4] * y[3];
        return out * outGain * outputGain;
    }

    std::int32_t type = LP24;
    float state[4] = {};
    float tap[4] = {};
    float g = 0.0f;
    float drive = 1.0f;
    float k = 0.0f;
    float outGain = 1.0f;
    float inputGain = 0.7f;
    float mix[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float outputGain = 1.6f;
    float resonanceGain = 0.7f;
    float clipLevel = 1.5f;
    float resonanceScale = 4.1f;
    bool shaping = true;
};

} // namespace Fenn::Q7M
