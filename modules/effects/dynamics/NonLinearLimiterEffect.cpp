/*
 * Applies a static cubic clip to two channels and draws the same clip for the editor. Parameter
 * values become linear gains in the voice's setParameter, and render only reads them. The gain law
 * comes from LimiterEffect::gainFor, so a change there alters this module's sound, texts and
 * drawing too.
 */
#include "modules/effects/dynamics/NonLinearLimiterEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "modules/effects/dynamics/LimiterEffect.h"
#include "modules/effects/shared/Decibels.h"

#include <cassert>

namespace Znt {

NonLinearLimiterEffect::NonLinearLimiterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

NonLinearLimiterEffect::~NonLinearLimiterEffect() = default;

std::string NonLinearLimiterEffect::getParameterName(int index)
{
    switch (index)
    {
    case PreGain: return "PreGain";
    case PostGain: return "PostGain";
    default: return ZntEffect::getParameterName(index);
    }
}

float NonLinearLimiterEffect::getParameterDefaultValue(int index)
{
    // A value of 0.5 maps to 2^0 = 1, so both gains start at unity, matching the voice's initial
    // members.
    return index == PreGain || index == PostGain ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

std::string NonLinearLimiterEffect::getParameterDisplay(int index, float value)
{
    if (index == PreGain || index == PostGain)
        return gainToDecibelText(LimiterEffect::gainFor(value));
    return ZntEffect::getParameterDisplay(index, value);
}

void NonLinearLimiterEffect::drawCurve(std::vector<float>& points)
{
    const float gain = LimiterEffect::gainFor(getParameter(PreGain));
    // With 150 points the step is 0.01 and the last x is 1.49, so the end point 1.5 is not drawn.
    // An empty vector skips the loop, leaving the infinite step unused.
    const float step = 1.5f / static_cast<float>(points.size());
    float x = 0.0f;
    for (float& point : points)
    {
        point = Tamber::Dsp::cubicClip(gain * x);
        x += step;
    }
}

bool NonLinearLimiterEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float wet = getWorkingValue(DryWet);
    for (int i = offset; i < offset + frames; ++i)
    {
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        // Both inputs are read before either output is written, so the buffers may be shared. At
        // unity gains and wet 0.5, an input of 0.75 clips to 0.6875 and leaves as 0.71875.
        outputs[0][i] = left + (Tamber::Dsp::cubicClip(left * preGain) * postGain - left) * wet;
        outputs[1][i] = right + (Tamber::Dsp::cubicClip(right * preGain) * postGain - right) * wet;
    }
    return true;
}

void NonLinearLimiterEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == PreGain)
        preGain = LimiterEffect::gainFor(value);
    else if (index == PostGain)
        postGain = LimiterEffect::gainFor(value);
}

} // namespace Znt
