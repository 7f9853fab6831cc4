#include "modules/filters/TwoPolesLowpassEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/registry/ModuleTable.h"

#include <cassert>

namespace Znt {

using Tamber::Dsp::cubicClip;

namespace {

// The response is measured with a small impulse and scaled back: a unit impulse
// drives a resonant pair far into the soft clip, and the curve would show a
// flattened peak, several dB below what the filter does to ordinary signals. A
// power of two keeps the scaling exact; resonance gains of thousands still stay
// in the clip's linear part.
constexpr float responseImpulse = 1.0f / 65536.0f;

} // namespace

TwoPolesLowpassEffect::TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name)
    : PoleZeroFilter(instrument, name)
{
}

const ZntPluginInfo& TwoPolesLowpassEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@2PLP");
    return info;
}

Tamber::IVoiceManager* TwoPolesLowpassEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

void TwoPolesLowpassEffect::computeImpulseResponse(std::vector<float>& buffer)
{
    PolePair poles;
    poles.setFrequency(normalisedFrequency(getParameter(Cutoff)));
    poles.setRadius(radiusFor(getParameter(Radius)));
    float y1 = 0.0f, y2 = 0.0f;
    for (std::size_t n = 0; n < buffer.size(); ++n)
    {
        const float x = n == 0 ? responseImpulse : 0.0f;
        const float y = cubicClip(poles.coeff1 * y1 + x - (x + y2) * poles.coeff2);
        y2 = y1;
        y1 = y;
        buffer[n] = y / responseImpulse;
    }
}

bool TwoPolesLowpassEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    const float mix = getWorkingValue(DryWet);
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    const float c1 = poles.coeff1, c2 = poles.coeff2;
    float y1Left = delay1L, y2Left = delay2L, y1Right = delay1R, y2Right = delay2R;
    for (int i = 0; i < frames; ++i)
    {
        // Both inputs are read before an output is written: they may be the same memory.
        const float dryLeft = inLeft[i];
        const float dryRight = inRight[i];
        // Opposite offsets on the two channels keep the recursions out of denormals in silence.
        const float xLeft = dryLeft + 1e-24f;
        const float xRight = dryRight - 1e-24f;
        // 2r cos θ · y1 − r² · y2 + (1 − r²) · x
        const float yLeft = cubicClip(c1 * y1Left + xLeft - (xLeft + y2Left) * c2);
        const float yRight = cubicClip(c1 * y1Right + xRight - (xRight + y2Right) * c2);
        y2Left = y1Left;
        y1Left = yLeft;
        y2Right = y1Right;
        y1Right = yRight;
        outLeft[i] = dryLeft + (yLeft - dryLeft) * mix;
        outRight[i] = dryRight + (yRight - dryRight) * mix;
    }
    delay1L = y1Left;
    delay2L = y2Left;
    delay1R = y1Right;
    delay2R = y2Right;
    return true;
}

void TwoPolesLowpassEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == Cutoff)
        poles.setFrequency(effect->normalisedFrequency(value));
    else if (index == Radius)
        poles.setRadius(effect->radiusFor(value));
}

void TwoPolesLowpassEffect::Voice::clearState()
{
    delay1L = delay1R = delay2L = delay2R = 0.0f;
}

} // namespace Znt
