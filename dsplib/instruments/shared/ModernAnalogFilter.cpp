/*
 * Loads the constants of a filter response and computes the coefficients that process in the
 * header uses for each sample. setType must come before setCutoff, because the feedback amount and
 * output gain are scaled by constants of the type.
 */
#include "dsplib/instruments/shared/ModernAnalogFilter.h"

#include <cmath>

namespace Fenn::Q7M {

namespace {

// One row per response, in the order of the Type enum. mix[0] weights the stage input and
// mix[1..4] the four stage outputs; HP12's 1, -2, 1 is (1 - L) squared for a one-pole low-pass L.
struct TypeConstants
{
    float inputGain;
    float mix[5];
    float resonanceScale;
    float resonanceGain;
    float outputGain;
    float clipLevel;
    bool shaping;
};

// The low-passes' output gains are 11.2/7, 9.2/7, 7.6/7 and 6.4/7.
constexpr TypeConstants constants[ModernAnalogFilter::NumTypes] = {
    {0.7f, {0, 0, 0, 0, 1}, 4.1f, 0.7f, 1.6f, 1.5f, true},
    {0.7f, {0, 0, 0, 1, 0}, 4.1f, 0.65f, 1.3142857f, 1.5f, true},
    {0.7f, {0, 0, 1, 0, 0}, 4.0f, 0.6f, 1.0857143f, 1.5f, true},
    {0.7f, {0, 1, 0, 0, 0}, 3.7f, 0.5f, 0.9142857f, 1.5f, false},
    {0.3f, {1, -4, 6, -4, 1}, 3.5f, 0.0f, 2.1333334f, 3.0f, false},
    {0.3f, {1, -2, 1, 0, 0}, 3.5f, 0.0f, 2.1333334f, 3.0f, false},
    {0.5f, {0, 0, 4, -8, 4}, 3.5f, 0.0f, 1.2f, 3.0f, false},
    {0.5f, {0, 2, -2, 0, 0}, 3.5f, 0.0f, 1.2f, 3.0f, false},
};

} // namespace

void ModernAnalogFilter::setType(std::int32_t t) noexcept
{
    type = t;
    // Clearing the states keeps the old response's energy from ringing into the new one.
    for (float& s : state)
        s = 0.0f;
    if (t < 0 || t >= NumTypes)
        return;
    const TypeConstants& c = constants[t];
    inputGain = c.inputGain;
    for (int i = 0; i < 5; ++i)
        mix[i] = c.mix[i];
    resonanceScale = c.resonanceScale;
    resonanceGain = c.resonanceGain;
    outputGain = c.outputGain;
    clipLevel = c.clipLevel;
    shaping = c.shaping;
}

void ModernAnalogFilter::setCutoff(float normalisedCutoff, float resonance) noexcept
{
    k = resonance * resonanceScale;
    // The tangent prewarps the cutoff for the trapezoidal stages: at 0.25 of the rate m is 1 and g
    // is 0.5.
    const float m = std::tan(3.14159265f * normalisedCutoff);
    g = m / (m + 1.0f);
    const float g2 = g * g;
    // Closes the feedback loop algebraically: the fourth output is g^4 times the stage input plus
    // the tap-weighted states, so the input is divided by 1 + k * g^4.
    drive = 1.0f / (k * g2 * g2 + 1.0f);
    // A state reaches the fourth output through its own 1 - g = 1 / (m + 1) and one g for each
    // later stage, hence g cubed for state 0.
    tap[3] = 1.0f / (m + 1.0f);
    tap[2] = g * tap[3];
    tap[1] = g2 * tap[3];
    tap[0] = g2 * g * tap[3];
    outGain = k * resonanceGain + 1.0f;
}

} // namespace Fenn::Q7M
