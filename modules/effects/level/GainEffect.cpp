/*
 * Turns a normalised Gain value into one linear factor and multiplies both channels by it. The
 * settings hold three decibel points and linear copies of them, and the module interpolates
 * between those points. A voice folds Dry/Wet into the result and gives it to a dezipper as a
 * target, which render then approaches sample by sample. The linear copies have to be refreshed
 * whenever the decibel points change, because the linear curve reads nothing else.
 */
#include "modules/effects/level/GainEffect.h"

#include "modules/effects/shared/Decibels.h"

#include <cassert>
#include <cmath>

namespace Znt {

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<GainEffect::GainEffectSettings>& GainEffect::GainEffectSettings::fields()
{
    using S = GainEffectSettings;
    static const SettingsFields<S> table{
        field("minGain", &S::minGain, -1000.0f, gainDecibels),
        field("maxGain", &S::maxGain, 6.0f, gainDecibels),
        field("centerGain", &S::centerGain, 0.0f, gainDecibels),
        field("linear", &S::linear, true),
        field("invert", &S::invert, false),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 50.0f),
    };
    return table;
}

bool GainEffect::GainEffectSettings::setState(picojson::value& in)
{
    // The base reads the table's keys first, so the minimum, maximum and linear flag are already
    // in place when a missing centre is derived from them.
    TableSettings<GainEffectSettings>::setState(in);
    float centre = 0.0f;
    if (!Tamber::Json::readFloat(in, "centerGain", centre))
    {
        if (linear)
        {
            // The midpoint is taken in amplitude: -1000 and 6 dB are about 0 and 1.995, so the
            // middle is about 0.998, close to 0 dB.
            const float middle = (decibelsToGain(minGain) + decibelsToGain(maxGain)) * 0.5f;
            // A middle of zero has no logarithm, so -96 dB takes its place.
            centerGain = middle <= 0.0f ? -96.0f : gainToDecibels(middle);
        }
        else
        {
            centerGain = (minGain + maxGain) * 0.5f;
        }
    }
    updateLinearGains();
    return true;
}

void GainEffect::GainEffectSettings::reset()
{
    TableSettings<GainEffectSettings>::reset();
    updateLinearGains();
}

void GainEffect::GainEffectSettings::updateLinearGains() noexcept
{
    minGainLinear = decibelsToGain(minGain);
    maxGainLinear = decibelsToGain(maxGain);
    centerGainLinear = decibelsToGain(centerGain);
}

// Module -----------------------------------------------------------------------------------------------

GainEffect::GainEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<GainEffectSettings>());
}

GainEffect::~GainEffect() = default;

std::string GainEffect::getParameterName(int index)
{
    return index == Gain ? "Gain" : ZntEffect::getParameterName(index);
}

float GainEffect::getParameterDefaultValue(int index)
{
    // 0.5 is the point where both halves of the curve meet, so a new module starts at the centre
    // gain.
    return index >= Gain ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

bool GainEffect::isParameterBipolar(int index)
{
    const auto& settings = gainSettings();
    return index == Gain && settings.minGain + settings.maxGain == 0.0f;
}

std::string GainEffect::getParameterDisplay(int index, float value)
{
    // An inverted gain is negative and has no decibel value, hence the absolute value.
    if (index == Gain)
        return gainToDecibelText(std::fabs(gainForValue(value)));
    return ZntEffect::getParameterDisplay(index, value);
}

float GainEffect::gainForValue(float value) const noexcept
{
    const auto& s = gainSettings();
    const bool upper = value > 0.5f;
    // Each half of the range is stretched to 0..1: 0.75 gives t = 0.5 in the upper half, while 0.5
    // itself belongs to the lower half with t = 1 and lands on the centre.
    const float t = upper ? 2.0f * value - 1.0f : 2.0f * value;
    float gain;
    if (s.linear)
    {
        const float a = upper ? s.centerGainLinear : s.minGainLinear;
        const float b = upper ? s.maxGainLinear : s.centerGainLinear;
        gain = a + t * (b - a);
    }
    else
    {
        // Here the decibels are interpolated: with -24 dB and a centre of 0 dB, a value of 0.25
        // gives -12 dB.
        const float a = upper ? s.centerGain : s.minGain;
        const float b = upper ? s.maxGain : s.centerGain;
        gain = decibelsToGain(a + t * (b - a));
    }
    return s.invert ? -gain : gain;
}

// Voice ------------------------------------------------------------------------------------------------

GainEffect::Voice::Voice(GainEffect* module) : StereoVoice(module), engine(module)
{
    updateCoefficient();
}

bool GainEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    if (frames <= 0)
        return true;
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    if (gain.settled)
    {
        const float g = gain.target;
        for (int i = 0; i < frames; ++i)
            outLeft[i] = inLeft[i] * g;
        for (int i = 0; i < frames; ++i)
            outRight[i] = inRight[i] * g;
        return true;
    }
    for (int i = 0; i < frames; ++i)
    {
        // One glide step serves both channels, so the stereo balance does not shift while the gain
        // moves.
        const float g = gain.next();
        outLeft[i] = inLeft[i] * g;
        outRight[i] = inRight[i] * g;
    }
    // Called once after the loop, so a glide that arrives inside a block still runs per sample to
    // the block's end.
    gain.settle();
    return true;
}

void GainEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index != Gain && index != DryWet)
        return;
    const float g = engine->gainForValue(getWorkingValue(Gain));
    const float w = getWorkingValue(DryWet);
    // Equals dry plus wet in one factor: g = 0.5 at w = 0.5 gives 0.75, and w = 0 gives 1.
    gain.setTarget((g - 1.0f) * w + 1.0f);
}

void GainEffect::Voice::settingsChanged()
{
    updateCoefficient();
}

void GainEffect::Voice::applyAllParameters()
{
    // Comes before the parameters are replayed, since the sample rate may have changed and the
    // coefficient depends on it.
    updateCoefficient();
    ZntPlugin::ZntVoice::applyAllParameters();
}

void GainEffect::Voice::reset()
{
    gain.snap();
}

void GainEffect::Voice::updateCoefficient() noexcept
{
    gain.coefficient = Dezipper::coefficientFor(engine->getDezipperTime(), engine->getSampleRate());
}

} // namespace Znt
