/*
 * Turns down both channels by one common gain when the detected level exceeds a threshold. The
 * voice's setParameter converts values into detector times and a linear threshold; render then
 * feeds the detector one sample per frame and divides the threshold by its level. The display
 * texts use the same conversion functions, so they follow what the voice applies.
 */
#include "modules/effects/dynamics/VellumLimiterEffect.h"

#include <fmt/format.h>

#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

VellumLimiterEffect::VellumLimiterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

VellumLimiterEffect::~VellumLimiterEffect() = default;

std::string VellumLimiterEffect::getParameterName(int index)
{
    static const std::array<std::string, 3> names{"Attack", "Release", "Threshold"};
    // The names are looked up by distance from Attack, so their order and number must follow the
    // enum.
    if (index >= Attack && index < NumParameters)
        return names[static_cast<std::size_t>(index - Attack)];
    return ZntEffect::getParameterName(index);
}

float VellumLimiterEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Attack:
    case Release: return 1.0f;
    case Threshold: return 0.9375f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string VellumLimiterEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Attack: return fmt::format("{:.1f} ms", attackSeconds(value) * 1000.0f);
    case Release:
    {
        const float seconds = releaseSeconds(value);
        // Below 20 ms one decimal is kept: 0.0125 s reads "12.5 ms", while 0.25 s reads "250 ms".
        return seconds < 0.02f ? fmt::format("{:.1f} ms", seconds * 1000.0f)
                               : fmt::format("{:.0f} ms", seconds * 1000.0f);
    }
    case Threshold: return fmt::format("{:.1f} dB", thresholdDb(value));
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

bool VellumLimiterEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float wet = getWorkingValue(DryWet);
    const float t = threshold;
    for (int i = offset; i < offset + frames; ++i)
    {
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        // The detector runs even at wet 0, so its envelope is current when the mix is raised.
        const float level = detector.process((left + right) * 0.5f);
        // With t = 0.5, a level of 1.0 gives gain 0.5 and a level of 0.4 gives 1. At level = t the
        // quotient is 1, so the gain does not jump there. Silence takes the first branch because t
        // is positive, which avoids dividing by zero.
        const float gain = t - level > 0.0f ? 1.0f : t / level;
        outputs[0][i] = left + (left * gain - left) * wet;
        outputs[1][i] = right + (right * gain - right) * wet;
    }
    return true;
}

void VellumLimiterEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    // Steps follow the module's rate, so that the times shown hold at every host rate.
    case Attack:
        detector.setSampleRate(module->getSampleRate());
        detector.setAttackTime(attackSeconds(value));
        break;
    case Release:
        detector.setSampleRate(module->getSampleRate());
        detector.setReleaseTime(releaseSeconds(value));
        break;
    // The factor equals ln(10) / 20, so this is 10^(dB / 20): -20 dB becomes 0.1.
    case Threshold: threshold = std::exp(thresholdDb(value) * 0.115129255f); break;
    default: break;
    }
}

// Does nothing while both detector values are finite, so gain reduction in progress continues.
void VellumLimiterEffect::Voice::reset()
{
    // The envelope carries over notes and blocks; but NaN or infinite input would
    // otherwise hold the gain at NaN for the voice's life.
    if (!std::isfinite(detector.getEnvelope()) || !std::isfinite(detector.getSmoothed()))
        detector.reset(detector.getSampleRate());
}

} // namespace Znt
