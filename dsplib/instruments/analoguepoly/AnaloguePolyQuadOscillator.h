#pragma once

#include "dsplib/instruments/analoguepoly/AnaloguePolyBlitOscillator.h"

namespace Fenn::Q7M {

/**
    AnaloguePoly's "Quad" oscillator 1 (AnaloguePoly::QuadOscillator): five band-limited
    oscillators with one shared shape, summed; only the first reports its cycle restart
    (for hard sync). Audio thread only.
*/
struct AnaloguePolyQuadOscillator
{
    static constexpr int count = 5;

    void setShape(float x) noexcept;
    void reset() noexcept;
    /** One sample of the five at their increments; resetPosition is the first one's. */
    float process(const float* increments, float& resetPosition) noexcept;

    AnaloguePolyBlitOscillator oscillators[count];
};

} // namespace Fenn::Q7M
