#include "dsplib/instruments/shared/DeveroZorozaZ2PhaserFilter.h"

#include <cmath>

namespace Fenn::Q7M {

namespace {

/** Four all-passes y = c (previous output - input) + previous input; answers the fourth output. */
float chain(float c, float x, float& previousInput, float (&state)[4]) noexcept
{
    float in = x;
    float prevIn = previousInput;
    previousInput = x;
    for (float& s : state)
    {
        const float y = c * (s - in) + prevIn;
        prevIn = s; // the next stage's previous input is this stage's previous output
        s = y;
        in = y;
    }
    return in;
}

} // namespace

float DeveroZorozaZ2PhaserFilter::process(float x) noexcept
{
    const float y4 = chain(coefficient, x, previousInput, stateA);
    const float m = y4 + feedbackAmount * feedback;
    const float z4 = chain(coefficient, m, previousMiddle, stateB);
    const float d = z4 - dcState;
    dcState += dcCoefficient * d;
    const float magnitude = std::fabs(d);
    if (magnitude > 1.0f)
    {
        const float t = 1.0f / magnitude;
        level += (t - level) * levelCoefficient[level > t ? 1 : 0];
    }
    else
    {
        level += (1.0f - level) * levelCoefficient[0];
    }
    feedback = d * level;
    return z4;
}

} // namespace Fenn::Q7M
