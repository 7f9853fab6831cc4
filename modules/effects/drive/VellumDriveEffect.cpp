/*
 * Builds a saturator whose oversampling rate is a compile-time policy: createVoiceManager turns
 * the stored setting into one of four voice types, so a changed rate takes effect only when voices
 * are built again. At each block render derives the gain, its compensation and the mix from the
 * voice's values and runs both channels as two lanes through the policy. drawCurve uses the same
 * gain and scaling on the stored parameter, so the display follows the audio's shaping without the
 * mix.
 */
#include "modules/effects/drive/VellumDriveEffect.h"

#include <algorithm>
#include <cassert>

namespace Znt {

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<VellumDriveEffect::VellumDriveSettings>& VellumDriveEffect::VellumDriveSettings::fields()
{
    using S = VellumDriveSettings;
    static const SettingsFields<S> table{
        field("oversample", &S::oversample, std::int64_t{0}),
    };
    return table;
}

// Module -----------------------------------------------------------------------------------------------

VellumDriveEffect::VellumDriveEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name)
{
    // Set before anything else can ask for them, as driveSettings dereferences the stored settings
    // without a check.
    setSettings(std::make_unique<VellumDriveSettings>());
}

VellumDriveEffect::~VellumDriveEffect() = default;

int VellumDriveEffect::getOversample() const noexcept
{
    // Clamped while still 64 bits wide: a stored 2^32 becomes 3, where narrowing first would give
    // 0.
    return static_cast<int>(std::clamp(driveSettings().oversample, std::int64_t{0}, MaxOversample));
}

Tamber::IVoiceManager* VellumDriveEffect::createVoiceManager()
{
    // A rate from a state outside 0..3 still builds voices: the framework needs a voice manager.
    switch (getOversample())
    {
    case 1: return makeVoiceManager<Voice<Rate2>>(this, getNumOutputs());
    case 2: return makeVoiceManager<Voice<Rate4>>(this, getNumOutputs());
    case 3: return makeVoiceManager<Voice<Rate8>>(this, getNumOutputs());
    default: return makeVoiceManager<Voice<Rate1>>(this, getNumOutputs());
    }
}

std::string VellumDriveEffect::getParameterName(int index)
{
    return index == Drive ? "Drive" : ZntEffect::getParameterName(index);
}

float VellumDriveEffect::getParameterDefaultValue(int index)
{
    return index == Drive ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

void VellumDriveEffect::drawCurve(std::vector<float>& points)
{
    const float g = gainFor(getParameter(Drive));
    const bool shaped = shapes(g);
    // Dividing by saturate(g) makes an input of 1 come out at exactly the compensation level, up
    // to rounding. A gain that shapes is at least 1.05, so the divisor is not zero.
    const float k = shaped ? compensation(g) / saturate(g) : 1.0f;
    // With no points the step is infinite, but the loop that would use it does not run.
    const float step = 2.0f / static_cast<float>(points.size());
    float x = -1.0f;
    for (float& point : points)
    {
        point = shaped ? saturate(g * x) * k : x;
        x += step;
    }
}

float VellumDriveEffect::compensation(float g) noexcept
{
    // A fourth-degree polynomial in g. The default drive gives g = 5.5 and about 0.425; full drive
    // gives g = 10 and about 0.404.
    const float g2 = g * g;
    return 0.0001783854f * g * (g * g2) + (-0.005281829f * g * g2 + (0.05881076f * g2 + (-0.2979094f * g + 0.999996f)));
}

// Voice ------------------------------------------------------------------------------------------------

template <class Policy>
bool VellumDriveEffect::Voice<Policy>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float mix = this->getWorkingValue(DryWet);
    const float g = gainFor(this->getWorkingValue(Drive));
    // Racks render in place: writing nothing passes the input unchanged, whatever the mix.
    if (!shapes(g) || frames <= 0)
        return true;
    const Lanes gain(g);
    // Constant over the block, so the shaper costs one saturate and two multiplications per
    // oversampled value.
    const Lanes k(compensation(g) / saturate(g));
    const Lanes wet(mix);
    const auto shaper = [gain, k](Lanes x) { return saturate(gain * x) * k; };
    for (int i = offset; i < offset + frames; ++i)
    {
        // Both channels are loaded before the store, which in-place rendering needs.
        const Lanes dry(inputs[0][i], inputs[1][i]);
        const Lanes out = dry + (policy.process(dry, shaper) - dry) * wet;
        out.store(outputs[0][i], outputs[1][i]);
    }
    return true;
}

} // namespace Znt
