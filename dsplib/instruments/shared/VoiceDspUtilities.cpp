/*
 * Each function computes from its arguments alone, so whatever lasts between calls, such as stage
 * states or the clipper's last input, is owned by the caller and updated through references.
 * reseedStages applies one rule to both channels, and kneeClip2x sends two points per input sample
 * through clipPoint.
 */
#include "dsplib/instruments/shared/VoiceDspUtilities.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M::VoiceDspUtilities {

float transitionCurve(float elapsed, float from, float to, float duration, std::int32_t curveType, bool linear) noexcept
{
    // A duration of 0 or less counts as finished, which also avoids the division. Only the upper
    // end of the fraction is held.
    float a = duration > 0.0f ? std::min(1.0f, elapsed / duration) : 1.0f;
    if (!linear)
    {
        const float r = 1.0f - a;
        switch (curveType)
        {
        case 0: a = 1.0f - r * r * r * r; break;
        case 1: a = 1.0f - r * r * r * r * r * r; break;
        case 2: a = a * a; break;
        case 3: a = a * a * a * a; break;
        // The two halves meet at 0.5: a = 0.25 gives 0.125 and a = 0.75 gives 0.875.
        case 4: a = a < 0.5f ? 2.0f * a * a : 1.0f - 2.0f * r * r; break;
        case 5: a = a < 0.5f ? 8.0f * a * a * a * a : 1.0f - 8.0f * r * r * r * r; break;
        default: break;
        }
    }
    return from + (to - from) * a;
}

namespace {

// Other changes of count, such as 4 to 1, leave the states as they are. Going 2 to 4 turns (p, q)
// into (p, p, q, q), and 4 to 2 keeps entries 0 and 2, which undoes it.
void reseed(std::int32_t from, std::int32_t to, float (&s)[4]) noexcept
{
    if (from == 1 && to == 4)
    {
        s[1] = s[2] = s[3] = s[0];
    }
    else if (from == 1 && to == 2)
    {
        s[1] = s[0];
    }
    else if (from == 2 && to == 4)
    {
        // Both values are copied first because s[1] is overwritten before its old value reaches
        // s[2] and s[3].
        const float s1 = s[0];
        const float s2 = s[1];
        s[0] = s1;
        s[1] = s1;
        s[2] = s2;
        s[3] = s2;
    }
    else if (from == 4 && to == 2)
    {
        s[1] = s[2];
    }
}

// The knee is evaluated on the magnitude and the sign put back, so the curve is odd. It joins
// smoothly only if a, b and c make the quadratic meet m at the lower edge and 1 at the upper.
float clipPoint(const KneeClipParams& p, float v) noexcept
{
    const float y = v * p.drive;
    const float m = std::fabs(y);
    const float sign = v < 0.0f ? -1.0f : 1.0f;
    if (m > p.kneeCentre + p.kneeHalfWidth)
        return sign;
    if (m > p.kneeCentre - p.kneeHalfWidth)
        return sign * ((p.a * m + p.b) * m + p.c);
    return y;
}

} // namespace

void reseedStages(std::int32_t fromCount, std::int32_t toCount, float (&stateL)[4], float (&stateR)[4]) noexcept
{
    if (fromCount == toCount)
        return;
    reseed(fromCount, toCount, stateL);
    reseed(fromCount, toCount, stateR);
}

float kneeClip2x(const KneeClipParams& p, float& previous, float x) noexcept
{
    const float first = clipPoint(p, 0.5f * (previous + x));
    const float second = clipPoint(p, x);
    previous = x;
    return (first * p.outGain + second * p.outGain) * 0.5f;
}

float applyModulationDepth(std::int32_t kind, float value, float depth, float modulator) noexcept
{
    if (kind == 2)
    {
        // Value -0.3 with depth 0.5 and modulator 0.4 gives v = 0.5 and answers -0.5. A sum below
        // zero stops at 0 instead of crossing to the other sign.
        float v = depth * modulator + std::fabs(value);
        if (value < 0.0f)
            return std::clamp(-v, -1.0f, 0.0f);
        return std::clamp(v, 0.0f, 1.0f);
    }
    if (kind == 1)
        modulator = (modulator + 1.0f) * 0.5f;
    float m = std::clamp(modulator, 0.0f, 1.0f);
    // A negative depth inverts the modulator: at depth -0.5, modulator 1 halves the value and
    // modulator 0 leaves it whole.
    if (depth < 0.0f)
        m = 1.0f - m;
    return value * (1.0f + (m - 1.0f) * std::fabs(depth));
}

std::int32_t rangeBucket(std::int32_t n) noexcept
{
    if (n < 5)
        return 0;
    if (n < 10)
        return 1;
    if (n < 20)
        return 2;
    if (n < 25)
        return 3;
    if (n < 30)
        return 4;
    return 5;
}

} // namespace Fenn::Q7M::VoiceDspUtilities
