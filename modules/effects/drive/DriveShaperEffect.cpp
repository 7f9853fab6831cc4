#include "modules/effects/drive/DriveShaperEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/VSimd.h"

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
    const float larger =
        std::max(std::fabs(curve.raw(1.0f) - curve.offset), std::fabs(curve.raw(-1.0f) - curve.offset));
    curve.normaliser = 1.0f / larger;
    return curve;
}

// Module -----------------------------------------------------------------------------------------------

DriveShaperEffect::DriveShaperEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

DriveShaperEffect::~DriveShaperEffect() = default;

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
    // Both channels in the lanes of one register: one division per frame.
    using Lanes = VSimd<float, 2>;
    const Lanes wet(mix);
    for (int i = offset; i < offset + frames; ++i)
    {
        const Lanes dry(inputs[0][i], inputs[1][i]);
        const Lanes out = dry + (curve(dry) - dry) * wet;
        out.store(outputs[0][i], outputs[1][i]);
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
