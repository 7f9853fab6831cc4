/*
 * Scales the left and right channel by separate gains derived from one pan position. The module
 * picks the law and the centre normalisation from its settings, and the voice stores the two
 * resulting gains. Dry/Wet is folded into both before they become glide targets, so a change of
 * Dry/Wet alone reuses the stored gains. Render multiplies by constants when both sides have
 * settled and otherwise treats the sides one after the other.
 */
#include "modules/effects/level/PanEffect.h"

#include "engine/modules/base/ModuleDisplay.h"
#include "framework/display/ValueTexts.h"

#include <cassert>

namespace Znt {

namespace {

// One side times its gain: a plain multiply when settled, else the glide per sample.
void applySide(Dezipper& side, const float* in, float* out, int frames) noexcept
{
    // Decided per side, so one channel can take the constant path while the other still glides.
    if (side.settled)
    {
        const float g = side.target;
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * g;
        return;
    }
    for (int i = 0; i < frames; ++i)
        out[i] = in[i] * side.next();
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<PanEffect::PanEffectSettings>& PanEffect::PanEffectSettings::fields()
{
    using S = PanEffectSettings;
    static const SettingsFields<S> table{
        field("unityCenterGain", &S::unityCenterGain, false),
        field("linearFade", &S::linearFade, false),
        field("dezipperTime", &S::dezipperTime, 0.0f),
    };
    return table;
}

// Module -----------------------------------------------------------------------------------------------

PanEffect::PanEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<PanEffectSettings>());
}

PanEffect::~PanEffect() = default;

std::string PanEffect::getParameterName(int index)
{
    return index == Pan ? "Pan" : ZntEffect::getParameterName(index);
}

float PanEffect::getParameterDefaultValue(int index)
{
    return index >= Pan ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

std::string PanEffect::getParameterDisplay(int index, float value)
{
    if (index == Pan)
        return Tamber::formatBalance(value);
    return ZntEffect::getParameterDisplay(index, value);
}

float PanEffect::sineCenterCompensation() noexcept
{
    // Computed once from the quarter sine itself instead of from the exact root of two, so the
    // factor cancels that function's own centre value: 1.4136045 rather than 1.4142.
    static const float compensation = 1.0f / ModuleDisplay::quarterSine(0.5f);
    return compensation;
}

float PanEffect::getCenterCompensation() const noexcept
{
    if (!isUnityCenterGain())
        return 1.0f;
    // The linear law gives each side 0.5 at the centre, and 0.5 x 2 = 1.
    return isLinearFade() ? 2.0f : sineCenterCompensation();
}

void PanEffect::panGainsFor(float position, float& leftGain, float& rightGain) const noexcept
{
    // Unity mode passes its own centre factor to the display helpers; without it the inherited
    // functions apply the project's compensation instead.
    const bool unity = isUnityCenterGain();
    if (isLinearFade())
    {
        if (unity)
            ModuleDisplay::linearPanGains(position, 2.0f, leftGain, rightGain);
        else
            computeLinearPanGains(position, leftGain, rightGain);
    }
    else
    {
        if (unity)
            ModuleDisplay::panGains(position, sineCenterCompensation(), leftGain, rightGain);
        else
            computePanGains(position, leftGain, rightGain);
    }
}

// Voice ------------------------------------------------------------------------------------------------

bool PanEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    // Noted before any sample is processed, so that settle below runs just for the sides that were
    // gliding on entry.
    const bool leftMoving = !left.settled;
    const bool rightMoving = !right.settled;
    if (frames > 0 && !leftMoving && !rightMoving)
    {
        // Both gains settled (the usual case): one pass over the pair.
        const float* inLeft = inputs[0] + offset;
        const float* inRight = inputs[1] + offset;
        float* outLeft = outputs[0] + offset;
        float* outRight = outputs[1] + offset;
        const float gl = left.target;
        const float gr = right.target;
        for (int i = 0; i < frames; ++i)
        {
            outLeft[i] = inLeft[i] * gl;
            outRight[i] = inRight[i] * gr;
        }
    }
    else if (frames > 0)
    {
        // Finishing the left side before the right works in place too, since neither output
        // depends on the other channel's input.
        applySide(left, inputs[0] + offset, outputs[0] + offset, frames);
        applySide(right, inputs[1] + offset, outputs[1] + offset, frames);
    }
    if (leftMoving)
        left.settle();
    if (rightMoving)
        right.settle();
    return true;
}

void PanEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    // The law is evaluated for a new position alone; its gains are kept, so a Dry/Wet change goes
    // straight to the targets.
    if (index == Pan)
        engine->panGainsFor(value, leftPanGain, rightPanGain);
    else if (index != DryWet)
        return;
    const float w = getWorkingValue(DryWet);
    // A law gain of 0 at w = 0.5 gives a target of 0.5, and at w = 0 both targets are 1 whatever
    // the position.
    left.setTarget((leftPanGain - 1.0f) * w + 1.0f);
    right.setTarget((rightPanGain - 1.0f) * w + 1.0f);
}

void PanEffect::Voice::reset()
{
    // Recomputed here because both the glide time and the sample rate enter it; a settings change
    // also comes through this method.
    const float coefficient = Dezipper::coefficientFor(engine->getDezipperTime(), engine->getSampleRate());
    left.coefficient = right.coefficient = coefficient;
    left.snap();
    right.snap();
}

} // namespace Znt
