#include "modules/effects/drive/DriveShaperEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/registry/ModuleTable.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

// Curve ------------------------------------------------------------------------------------------------

DriveShaperEffect::Curve DriveShaperEffect::Curve::of(float drive, float bias) noexcept
{
    Curve curve;
    curve.drive = drive;
    curve.bias = bias;
    curve.offset = curve.raw(0.0f);
    const float larger = std::max(std::fabs(curve.raw(1.0f) - curve.offset), std::fabs(curve.raw(-1.0f) - curve.offset));
    curve.normaliser = 1.0f / larger;
    return curve;
}

float DriveShaperEffect::Curve::raw(float x) const noexcept
{
    const float shifted = x + bias;
    return drive * shifted / (drive * std::fabs(shifted) + 1.0f);
}

// Module -----------------------------------------------------------------------------------------------

DriveShaperEffect::DriveShaperEffect(InstrumentContext* instrument, const std::string& name)
    : CurveEffect(instrument, name)
{
}

DriveShaperEffect::~DriveShaperEffect() = default;

const ZntPluginInfo& DriveShaperEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@DriveShaper");
    return info;
}

Tamber::IVoiceManager* DriveShaperEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

std::string DriveShaperEffect::getParameterName(int index)
{
    switch (index)
    {
        case Drive: return "Drive";
        case Bias: return "Bias";
        default: return ZntEffect::getParameterName(index);
    }
}

float DriveShaperEffect::getParameterDefaultValue(int index)
{
    return index == Drive || index == Bias ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

void DriveShaperEffect::drawCurve(std::vector<float>& points)
{
    const Curve curve = Curve::of(driveFor(getParameter(Drive)), biasFor(getParameter(Bias)));
    const float step = 4.0f / static_cast<float>(points.size());
    float x = 0.0f;
    for (float& point : points)
    {
        point = curve(Tamber::Dsp::foldQuarterWave(Tamber::Dsp::cubicQuarterWave, x));
        x += step;
    }
}

// Voice ------------------------------------------------------------------------------------------------

bool DriveShaperEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float mix = getWorkingValue(DryWet);
    if (curve.normaliser == 0.0f)
        curve = Curve::of(curve.drive, curve.bias);
    for (int i = offset; i < offset + frames; ++i)
    {
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        outputs[0][i] = left + (curve(left) - left) * mix;
        outputs[1][i] = right + (curve(right) - right) * mix;
    }
    return true;
}

void DriveShaperEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == Drive)
        curve.drive = driveFor(value);
    else if (index == Bias)
        curve.bias = biasFor(value);
    else
        return;
    curve.normaliser = 0.0f;
}

} // namespace Znt
