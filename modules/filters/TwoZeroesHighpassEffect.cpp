#include "modules/filters/TwoZeroesHighpassEffect.h"

#include "engine/modules/registry/ModuleTable.h"

#include <algorithm>
#include <cassert>

namespace Znt {

TwoZeroesHighpassEffect::TwoZeroesHighpassEffect(InstrumentContext* instrument, const std::string& name)
    : PoleZeroFilter(instrument, name)
{
}

const ZntPluginInfo& TwoZeroesHighpassEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@2ZHP");
    return info;
}

Tamber::IVoiceManager* TwoZeroesHighpassEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

void TwoZeroesHighpassEffect::computeImpulseResponse(std::vector<float>& buffer)
{
    PolePair zeroes;
    zeroes.setFrequency(normalisedFrequency(getParameter(Cutoff)));
    zeroes.setRadius(radiusFor(getParameter(Radius)));
    const float taps[3] = {1.0f, -zeroes.coeff1, zeroes.coeff2};
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    std::copy_n(taps, std::min<std::size_t>(3, buffer.size()), buffer.begin());
}

bool TwoZeroesHighpassEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    const float mix = getWorkingValue(DryWet);
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    const float c1 = zeroes.coeff1, c2 = zeroes.coeff2;
    float x1Left = delay1L, x2Left = delay2L, x1Right = delay1R, x2Right = delay2R;
    for (int i = 0; i < frames; ++i)
    {
        // Both inputs are read before an output is written: they may be the same memory.
        const float dryLeft = inLeft[i];
        const float dryRight = inRight[i];
        const float xLeft = dryLeft + 1e-24f;
        const float xRight = dryRight - 1e-24f;
        // x − 2r cos θ · x1 + r² · x2
        const float yLeft = c2 * x2Left + (xLeft - c1 * x1Left);
        const float yRight = c2 * x2Right + (xRight - c1 * x1Right);
        x2Left = x1Left;
        x1Left = xLeft;
        x2Right = x1Right;
        x1Right = xRight;
        outLeft[i] = dryLeft + (yLeft - dryLeft) * mix;
        outRight[i] = dryRight + (yRight - dryRight) * mix;
    }
    delay1L = x1Left;
    delay2L = x2Left;
    delay1R = x1Right;
    delay2R = x2Right;
    return true;
}

void TwoZeroesHighpassEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == Cutoff)
        zeroes.setFrequency(effect->normalisedFrequency(value));
    else if (index == Radius)
        zeroes.setRadius(effect->radiusFor(value));
}

void TwoZeroesHighpassEffect::Voice::clearState()
{
    delay1L = delay1R = delay2L = delay2R = 0.0f;
}

} // namespace Znt
