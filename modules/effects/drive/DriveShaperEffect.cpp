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

namespace {

/** Whether two runs of n samples share some samples without starting at the same one. */
bool overlapsAside(const float* a, const float* b, int n) noexcept
{
    return a != b && a < b + n && b < a + n;
}

} // namespace

bool DriveShaperEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float mix = getWorkingValue(DryWet);
    updateCurve();
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    // The block form reads four frames ahead of what it writes: an output that overlaps an
    // input it is not would change that input first, and there the frames go one at a time.
    bool aside = false;
    for (const float* in : {inLeft, inRight})
        for (const float* out : {outLeft, outRight})
            aside = aside || overlapsAside(in, out, frames);
    if (!aside)
    {
        shapeBlock(inLeft, inRight, outLeft, outRight, frames, mix);
        return true;
    }
    for (int i = 0; i < frames; ++i)
    {
        float left = inLeft[i];
        float right = inRight[i];
        shapeFrame(left, right, mix);
        outLeft[i] = left;
        outRight[i] = right;
    }
    return true;
}

void DriveShaperEffect::Voice::updateCurve() noexcept
{
    if (curve.normaliser == 0.0f)
        curve = Curve::of(curve.drive, curve.bias);
}

void DriveShaperEffect::Voice::shapeFrame(float& left, float& right, float wet) const noexcept
{
    using Lanes = VSimd<float, 2>;
    const Lanes dry(left, right);
    const Lanes out = dry + (curve(dry) - dry) * Lanes(wet);
    out.store(left, right);
}

void DriveShaperEffect::Voice::shapeBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                          int frames, float wet) const noexcept
{
    // The curve copied into locals: no store into the outputs can reach them, so they stay
    // in registers instead of being read from the voice again every frame.
    const Curve shape = curve;
    using Lanes = VSimd<float, 4>;
    const Lanes mix(wet);
    int i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        // Both channels read before either is written: an output that is the other
        // channel's input loses nothing.
        const Lanes left = Lanes::load(inLeft + i);
        const Lanes right = Lanes::load(inRight + i);
        (left + (shape(left) - left) * mix).store(outLeft + i);
        (right + (shape(right) - right) * mix).store(outRight + i);
    }
    for (; i < frames; ++i)
    {
        float left = inLeft[i];
        float right = inRight[i];
        shapeFrame(left, right, wet);
        outLeft[i] = left;
        outRight[i] = right;
    }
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
