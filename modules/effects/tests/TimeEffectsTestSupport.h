#pragma once

#include "EffectTestSupport.h"

#include <cmath>
#include <vector>

namespace EffectTests {

// The granular and time effects, with silence to render.
class TimeEffectsFixture : public EffectsFixture
{
protected:
    /** Frames of silence through the module, a tick before each control block. */
    static void renderSilence(Znt::ZntPlugin& module, std::size_t frames)
    {
        const std::vector<float> silence(frames, 0.0f);
        process(module, silence, silence);
    }
};

/** The power of a signal at hz (44.1 kHz), by the Goertzel recurrence over every sample. */
inline double powerAt(const std::vector<float>& x, double hz)
{
    const double w = 2.0 * pi * hz / 44100.0;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = static_cast<double>(v) + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(x.size() * x.size());
}

} // namespace EffectTests
