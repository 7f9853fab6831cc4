/*
 * Glides each voice's output towards "Amount", one step per control tick. "Time" is turned into
 * milliseconds by a cubic curve and then into a per-tick coefficient for the voice's glide. If the
 * settings give equal shortest and longest times, the curve is bypassed and voices use a
 * coefficient computed once, when the state is read.
 */
#include "modules/modulators/ZntSmoother.h"

#include "framework/display/ValueTexts.h"

namespace Znt {

const SettingsFields<ZntSmoother::SmootherSettings>& ZntSmoother::SmootherSettings::fields()
{
    using S = SmootherSettings;
    static const SettingsFields<S> table{
        field("minDelayTime", &S::minDelayTime, 1.0f),
        field("maxDelayTime", &S::maxDelayTime, 1000.0f),
        field("displayFromTarget", &S::displayFromTarget, false),
    };
    return table;
}

ZntSmoother::ZntSmoother(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<SmootherSettings>());
}

ZntSmoother::~ZntSmoother() = default;

std::string ZntSmoother::getParameterName(int index)
{
    switch (index)
    {
    case Time: return "Time";
    case Amount: return "Amount";
    default: return ZntModulator::getParameterName(index);
    }
}

float ZntSmoother::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Time: return 0.5f;
    case Amount: return 0.0f;
    default: return ZntModulator::getParameterDefaultValue(index);
    }
}

std::string ZntSmoother::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Time: return Tamber::formatTime(getGlideTime(value) * 0.001f);
    case Amount:
        // The text from the link targets is preferred if the setting asks for it; an empty one
        // falls through to the base's display.
        if (smootherSettings().displayFromTarget)
            if (std::string text = describeLinkTargets(0, value); !text.empty())
                return text;
        return ZntModulator::getParameterDisplay(index, value);
    default: return ZntModulator::getParameterDisplay(index, value);
    }
}

bool ZntSmoother::readState(picojson::value& in, bool fullState)
{
    const bool accepted = ZntModulator::readState(in, fullState);
    const SmootherSettings& settings = smootherSettings();
    // This must follow the base's read, which brings in the times. With equal times the curve
    // gives the same result for every "Time", so one coefficient serves all voices.
    if (settings.minDelayTime == settings.maxDelayTime)
        fixedCoefficient = coefficientFor(settings.maxDelayTime);
    return accepted;
}

float ZntSmoother::getGlideTime(float v) const noexcept
{
    const SmootherSettings& settings = smootherSettings();
    // The cube gives short times more of the knob's travel: with the default 1 to 1000 ms, 0.5
    // gives 1 + 999 × 0.125 = 125.875 ms.
    return settings.minDelayTime + (settings.maxDelayTime - settings.minDelayTime) * v * v * v;
}

float ZntSmoother::coefficientFor(float milliseconds)
{
    // The glide runs once per control tick.
    return Tamber::Dsp::Smoother::coefficientFor(milliseconds, getSampleRate() * getInverseControlBlockSize());
}

// Voice ----------------------------------------------------------------------------------------------------------

void ZntSmoother::Voice::setParameter(int index, float value, float previous)
{
    ModulatorVoice::setParameter(index, value, previous);
    if (index == Time)
    {
        const SmootherSettings& settings = owner->smootherSettings();
        // The coefficient is refreshed only when "Time" is set, not on each tick.
        glide.setCoefficient(settings.minDelayTime != settings.maxDelayTime
                                 ? owner->coefficientFor(owner->getGlideTime(value))
                                 : owner->getFixedCoefficient());
    }
    else if (index == Amount)
    {
        glide.setTarget(value);
    }
}

void ZntSmoother::Voice::start()
{
    ModulatorVoice::start();
    // Target first, then snap: the glide jumps to the current "Amount", so a new voice doesn't
    // slide in from the value of its previous use.
    glide.setTarget(getWorkingValue(Amount));
    glide.snap();
    output = glide.getTarget();
}

void ZntSmoother::Voice::notifySource()
{
    if (glide.isSettled())
    {
        output = glide.getTarget();
        return;
    }
    // The tick on which the glide ends still shows its last step; the next shows the target.
    output = glide.step();
    glide.settle();
}

} // namespace Znt
