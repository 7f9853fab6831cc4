#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    Oscillator model "Electric": a vibrating element (a polynomial sine at the note, plus
    an optional one at a multiple) read by two inverse-square pickups a quarter turn
    apart; their difference, DC-blocked, is the output. The phases run on from the
    previous note. Values glide on a tick every 4 samples. Plain value; the voice's audio
    thread owns it.
*/
class ElectricModel
{
public:
    void init(float sampleRate) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    /** The modulator's current depth (0: no modulator). */
    float modulatorDepth() const noexcept { return depth; }

    /** The element's shape, x - 1.5 x^3 + 0.5 x^5 on [-1, 1]. */
    static float shape(float x) noexcept
    {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.5f + 0.5f * x2));
    }

private:
    float rate = 48000.0f;
    float p = 0.0f, pm = 0.0f;
    float level = 0.0f, levelTarget = 0.0f;
    float distance = 0.002f, distanceTarget = 0.002f, quarter = 0.0005f, quarterTarget = 0.0005f;
    float offset = 0.0f, offsetTarget = 0.0f, offset7 = 0.0f, offset7Target = 0.0f;
    float depth = 0.0f, depthTarget = 0.0f;
    float w1 = 0.0f, w2 = 0.0f, ratio = 1.0f;
    std::int32_t tick = 1;
    float tickCoefficient = 0.0f, dcCoefficient = 0.0f, dc = 0.0f;
};

} // namespace Fenn::Q7M
