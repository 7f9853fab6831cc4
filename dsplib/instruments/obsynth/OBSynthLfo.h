#pragma once

#include "dspblocks/random/RandomSources.h"

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The LFO of the OBSynth (the instrument's global one, and each voice's): a phase over
    -1..1, eight shapes ("Sine", "Triangle", "Ramp Up", "Ramp Down", "Square", two random
    ones from the library's thread-local generator (the C library's rand takes a lock),
    and a stepper over up to 16 values), a direction
    (scale and offset), a depth and a one-shot mode that holds its last value after one
    cycle. Set and stepped by the rendering thread only (the instrument hands parameter
    changes over at a block's start).
*/
struct OBSynthLfo
{
    float increment = 0.0f;
    float phase = -1.0f;
    float pendingOffset = 0.0f;
    float random = 0.5f;
    float previousRandom = 0.5f;
    std::int32_t shape = 0;
    float depth = 1.0f;
    float scale = 1.0f;
    float offset = 0.0f;
    float lastOutput = 0.5f;
    bool oneShot = false;
    bool stopped = false;
    float stepCount = 2.0f;
    std::array<float, 16> steps{};

    static float drawRandom() noexcept { return randomUnipolar(); }

    /** A new shape; a random one draws a new value. */
    void setShape(std::int32_t s) noexcept
    {
        shape = s;
        if (s == 5 || s == 6)
        {
            previousRandom = random;
            random = drawRandom();
        }
    }

    /** The shape's value (0..1) at phase p. */
    float shapeValue(float p) const noexcept
    {
        const float d = 1.0f - (p < 0.0f ? -p : p);
        switch (shape)
        {
        case 0: return 0.5f - d * 2.0f * p;
        case 1: return d;
        case 2: return (p + 1.0f) * 0.5f;
        case 3: return 1.0f - (p + 1.0f) * 0.5f;
        case 4: return p < 0.0f ? 0.0f : 1.0f;
        case 5: return random;
        case 6: return random + (previousRandom - random) * (1.0f - p) * 0.5f;
        case 7:
        {
            const auto k = static_cast<std::int32_t>((p + 1.0f) * stepCount * 0.5f);
            return steps[static_cast<std::size_t>(k < 0 ? 0 : k > 15 ? 15 : k)];
        }
        default: return 0.5f;
        }
    }

    /** One sample: (shape x scale + offset) x depth. */
    float step() noexcept
    {
        float p = phase + pendingOffset;
        pendingOffset = 0.0f;
        if (p >= 1.0f)
        {
            if (oneShot)
                stopped = true;
            p -= 2.0f;
            if (shape == 5 || shape == 6)
            {
                previousRandom = random;
                random = drawRandom();
            }
        }
        phase = p + increment;
        if (stopped)
            return lastOutput;
        lastOutput = (shapeValue(p) * scale + offset) * depth;
        return lastOutput;
    }
};

} // namespace Fenn::Q7M
