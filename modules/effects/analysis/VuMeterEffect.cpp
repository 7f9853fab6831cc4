/*
 * Feeds a two-channel peak meter from the audio thread and republishes its linear levels as
 * control outputs. createVoiceManager configures the meter from the settings before the voices
 * exist; each render call then lets the meter measure the block, reads the levels back and
 * publishes them with their maximum.
 */
#include "modules/effects/analysis/VuMeterEffect.h"

#include "engine/modules/context/InstrumentContext.h"

#include <algorithm>
#include <cassert>

namespace Znt {

const SettingsFields<VuMeterEffect::VuMeterEffectSettings>& VuMeterEffect::VuMeterEffectSettings::fields()
{
    using S = VuMeterEffectSettings;
    static const SettingsFields<S> table{
        field("dbMin", &S::dbMin, -96.0f),
        field("dbMax", &S::dbMax, 0.0f),
        field("dbMode", &S::dbMode, false),
    };
    return table;
}

VuMeterEffect::VuMeterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name), ZntQmodSource(instrument != nullptr ? &instrument->getLinkPool() : nullptr)
{
    // The registration order must match the Output enumeration, since render publishes by those
    // indices.
    addOutput("Peak L", 0.0f);
    addOutput("Peak R", 0.0f);
    addOutput("Peak Mono", 0.0f);
    setSettings(std::make_unique<VuMeterEffectSettings>());
}

VuMeterEffect::~VuMeterEffect() = default;

Tamber::IVoiceManager* VuMeterEffect::createVoiceManager()
{
    const auto& s = meterSettings();
    meter.setDbRange(s.dbMin, s.dbMax);
    meter.setDbMode(s.dbMode);
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

std::string VuMeterEffect::getParameterName(int index)
{
    return index == UnusedParameter ? "Unused" : ZntEffect::getParameterName(index);
}

float VuMeterEffect::getParameterDefaultValue(int index)
{
    // Index 5 and everything above it defaults to 0; the lower ones belong to the base effect.
    return index >= UnusedParameter ? 0.0f : ZntEffect::getParameterDefaultValue(index);
}

bool VuMeterEffect::Voice::render(float** inputs, float**, int offset, int frames) noexcept
{
    assert(inputs != nullptr);
    owner->meter.process(inputs, offset, frames);
    // Read back as the displays read them: a display's release may zero them meanwhile.
    const float left = owner->meter.getLinearLevel(0);
    const float right = owner->meter.getLinearLevel(1);
    owner->setControlOutputValue(PeakLeftOutput, left);
    owner->setControlOutputValue(PeakRightOutput, right);
    // The louder channel and not an average: levels 0.2 and 0.7 publish 0.7.
    owner->setControlOutputValue(PeakMonoOutput, std::max(left, right));
    return true;
}

void VuMeterEffect::Voice::reset()
{
    // The meter belongs to the module, so a voice's reset clears the levels that displays read
    // too.
    owner->meter.resetLevels(true);
}

} // namespace Znt
