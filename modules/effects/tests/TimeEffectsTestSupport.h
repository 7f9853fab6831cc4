#pragma once

#include "EffectTestSupport.h"

#include "framework/plugin/VstPluginTiming.h"

#include <cmath>
#include <vector>

namespace EffectTests {

// The granular and time effects at a rate of the test's choosing: the instance
// runs at 44.1 kHz until runAt says otherwise, as the VST face would.
class TimeEffectsFixture : public EffectsFixture
{
protected:
    void TearDown() override
    {
        Tamber::setVstPluginTimingReader(nullptr);
        EffectsFixture::TearDown();
    }

    /** Makes the instance run at rate; modules made afterwards size themselves for it. */
    void runAt(float rate)
    {
        timing.sampleRate = rate;
        timing.inverseSampleRate = 1.0f / rate;
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
        Tamber::setVstPluginTimingReader(
            [](const Tamber::VstPlugin& face) { return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face); });
    }

    /** A parameter change reaches the voices (at the next tick), then a reset ends every glide. */
    static void applyNow(Znt::ZntPlugin& module)
    {
        module.controlBlockTick();
        module.resetAllVoices();
    }

    /** frames of silence through the module. */
    static void renderSilence(Znt::ZntPlugin& module, std::size_t frames)
    {
        const std::vector<float> silence(frames, 0.0f);
        process(module, silence, silence);
    }

    Tamber::VstPluginTiming timing;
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
