#pragma once

#include <cstdint>

#include "dsplib/instruments/analoguepoly/AnaloguePolyImpulseRing.h"

namespace Fenn::Q7M {

/**
    AnaloguePoly's band-limited oscillator (AnaloguePoly::BlitOscillator): unit impulses
    at each cycle start, pulse edges and triangle-half steps go into impulse rings and
    are integrated by leaky integrators. The shape runs from a triangle (-1) through a
    saw (0) and a square (1) to a thin pulse (1.99). Oscillator 1 and the sub oscillator.
    Fields are public so that the quad oscillator and tests reach them; audio thread only.
*/
struct AnaloguePolyBlitOscillator
{
    /** Sets blend, saw amount and width from a shape value. */
    void setShape(float x) noexcept;
    /** Empties the rings, clears flags and phase, sets the integrators to their start values. */
    void reset() noexcept;
    /**
        One sample at increment f (cycles per sample). resetPosition is the part of this
        sample before the cycle restarted, or -1 when it did not.
    */
    float process(float f, float& resetPosition) noexcept;

    float phase = 0.0f;
    bool pulseHigh = false;
    bool triangleHalf = false;
    AnaloguePolyImpulseRing pulseRing;
    AnaloguePolyImpulseRing triangleRing;
    float y = 0.681337f;
    float q = -2.24575f;
    float blend = 0.0f;
    float saw = 1.0f;
    float width = 0.5f;
};

} // namespace Fenn::Q7M
