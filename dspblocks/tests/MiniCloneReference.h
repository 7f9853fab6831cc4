#pragma once

#include <cmath>

namespace MiniCloneReference {

// The six waveforms of one oscillator at phase t for an increment dt and a shape w,
// written out sample by sample from their definitions (0 triangle, 1 fat triangle,
// 2 half saw, 3 rising saw, 4 falling saw, 5 pulse): what the four-lane bank and
// the oscillators over it are held against.
inline float wave(int type, float t, float dt, float w)
{
    auto c = [dt](float x) { return x < dt ? -1.0f : (x > 1.0f - dt ? 1.0f : 0.0f); };
    auto u = [&](float x) { return (x - (1.0f + c(x)) / 2.0f) / dt + c(x); };
    auto b = [&](float x) { return c(x) == 0.0f ? 0.0f : c(x) * u(x) * u(x); };
    auto a = [&](float x) { return c(x) == 0.0f ? 0.0f : c(x) * u(x) * u(x) * u(x); };
    const float ramp = 2.0f * t - 1.0f - b(t);
    float t2 = t - w + 1.0f;
    if (t2 >= 1.0f)
        t2 -= 1.0f;
    float t3 = t + 0.5f;
    if (t3 >= 1.0f)
        t3 -= 1.0f;
    const float tri = 4.0f * std::fabs(t - 0.5f) - 1.0f + 4.0f * dt * (a(t3) * 0.33333334f - a(t) * 0.33333334f);
    const float fat = tri + (t < 0.5f ? 0.3f : -0.2f) * (tri * tri - 1.0f);
    switch (type)
    {
    case 0: return tri;
    case 1: return fat;
    case 2: return (fat - ramp) * w + ramp;
    case 3: return ramp;
    case 4: return -ramp;
    default: return (t < w ? 1.0f : -1.0f) + b(t) - b(t2);
    }
}

} // namespace MiniCloneReference
