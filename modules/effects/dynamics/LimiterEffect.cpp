#include "modules/effects/dynamics/LimiterEffect.h"

#include "dspblocks/simd/LaneMoves.h"
#include "modules/effects/shared/Decibels.h"

#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// Writes dry + (wet x post - dry) x mix for both lanes of one frame.
inline void writeMixed(float** outputs, int i, LimiterEffect::Lanes dry, LimiterEffect::Lanes shaped, float postGain,
                       float mix) noexcept
{
    using Lanes = LimiterEffect::Lanes;
    const Lanes out = dry + (shaped * Lanes(postGain) - dry) * Lanes(mix);
    out.store(outputs[0][i], outputs[1][i]);
}

} // namespace

// Module -----------------------------------------------------------------------------------------------

LimiterEffect::LimiterEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name) {}

LimiterEffect::~LimiterEffect() = default;

std::string LimiterEffect::getParameterName(int index)
{
    static const std::array<std::string, 4> names{"PreGain", "PostGain", "Hardness", "Oversample"};
    if (index >= PreGain && index < NumParameters)
        return names[static_cast<std::size_t>(index - PreGain)];
    return ZntEffect::getParameterName(index);
}

float LimiterEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case PreGain:
    case PostGain:
    case Hardness: return 0.5f;
    case Oversample: return 0.0f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string LimiterEffect::getParameterDisplay(int index, float value)
{
    static const std::array<std::string, NumOversampleChoices> factors{"OFF", "x2", "x4", "x8", "x16"};
    switch (index)
    {
    case PreGain:
    case PostGain: return gainToDecibelText(gainFor(value));
    case Oversample:
    {
        // A script may set any value: the name is kept within the five.
        const float position = 4.0f * value + 0.5f;
        const std::size_t choice = !(position > 0.0f) ? 0 : position >= 4.0f ? 4 : static_cast<std::size_t>(position);
        return factors[choice];
    }
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

void LimiterEffect::drawCurve(std::vector<float>& points)
{
    const float t = thresholdFor(getParameter(Hardness));
    const float step = 1.25f / static_cast<float>(points.size());
    float x = 0.0f;
    for (float& point : points)
    {
        point = softClip(x, t);
        x += step;
    }
}

float LimiterEffect::softClip(float x, float t) noexcept
{
    if (x > t)
        return t + (x - t) * (1.0f - t) / (x + 1.0f - 2.0f * t);
    if (x < -t)
        return -t - (-t - x) * (1.0f - t) / (1.0f - x - 2.0f * t);
    return x;
}

LimiterEffect::Lanes LimiterEffect::softClip(Lanes x, float t) noexcept
{
    // The bend of |x| with the sign put back: the mirrored branch of the scalar curve
    // rounds exactly like this, so both lanes match softClip bit for bit.
    // All four lanes of the register, whose constants take one instruction each and whose
    // division needs no care for the unused lanes: those are zero, not above t, so they
    // pass as zero.
    using Quad = VSimd<float, 4>;
    const Quad v = asFourLanes(x);
    const Quad magnitude = abs(v);
    const Quad threshold(t);
    const Quad numerator = (magnitude - threshold) * Quad(1.0f - t);
    const Quad denominator = (magnitude + Quad(1.0f)) - Quad(2.0f * t);
    const Quad bent = (threshold + numerator / denominator) | signBits(v);
    // Where |x| is not above t (and for NaN) x passes; the quotient there is discarded.
    return asPair(select(greaterThan(magnitude, threshold), bent, v));
}

float LimiterEffect::gainFor(float value) noexcept
{
    return std::exp2((2.0f * value - 1.0f) * 2.0f);
}

int LimiterEffect::oversampleIndexFor(float value) noexcept
{
    const float position = 4.0f * value + 0.5f;
    return position > -1.0f && position < static_cast<float>(NumOversampleChoices) ? static_cast<int>(position) : -1;
}

// Voice ------------------------------------------------------------------------------------------------

bool LimiterEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    if (frames <= 0)
        return true;
    const float wet = getWorkingValue(DryWet);
    switch (oversampleIndex)
    {
    case 0: renderThrough(direct, inputs, outputs, offset, frames, wet); break;
    case 1: renderThrough(chain2, inputs, outputs, offset, frames, wet); break;
    case 2: renderThrough(chain4, inputs, outputs, offset, frames, wet); break;
    case 3: renderThrough(chain8, inputs, outputs, offset, frames, wet); break;
    case 4: renderThrough(chain16, inputs, outputs, offset, frames, wet); break;
    default: break;
    }
    return true;
}

template <class Chain>
void LimiterEffect::Voice::renderThrough(Chain& chain, float** inputs, float** outputs, int offset, int frames,
                                         float wet) noexcept
{
    const float t = threshold;
    const auto curve = [t](Lanes x) { return softClip(x, t); };
    const Lanes pre(preGain);
    for (int i = offset; i < offset + frames; ++i)
    {
        const Lanes dry(inputs[0][i], inputs[1][i]);
        writeMixed(outputs, i, dry, chain.process(dry * pre, curve), postGain, wet);
    }
}

void LimiterEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case PreGain: preGain = gainFor(value); break;
    case PostGain: postGain = gainFor(value); break;
    case Hardness: threshold = thresholdFor(value); break;
    case Oversample:
        reset();
        oversampleIndex = oversampleIndexFor(value);
        break;
    default: break;
    }
}

void LimiterEffect::Voice::reset()
{
    chain2.reset();
    chain4.reset();
    chain8.reset();
    chain16.reset();
}

} // namespace Znt
