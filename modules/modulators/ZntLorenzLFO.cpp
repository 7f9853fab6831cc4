/*
 * Supplies the Lorenz modulator's settings table, output names and constants, leaving the stepping
 * to the voice template it instantiates.
 */
#include "modules/modulators/ZntLorenzLFO.h"

namespace Znt {

const SettingsFields<ZntLorenzLFO::ZntLorenzLfoSettings>& ZntLorenzLFO::ZntLorenzLfoSettings::fields()
{
    using S = ZntLorenzLfoSettings;
    static const SettingsFields<S> table{
        field("minFreq", &S::minFreq, 0.1f), field("maxFreq", &S::maxFreq, 20.0f),
        field("sigma", &S::sigma, 10.0f),    field("r", &S::r, 28.0f),
        field("b", &S::b, 8.0f / 3.0f),
    };
    // The table is built on the first call and shared by all instances, so it holds defaults and
    // member pointers, not values.
    return table;
}

ZntLorenzLFO::ZntLorenzLFO(InstrumentContext* instrument, const std::string& name) : ModuleRow(instrument, name)
{
    setSettings(std::make_unique<ZntLorenzLfoSettings>());
}

ZntLorenzLFO::~ZntLorenzLFO() = default;

Tamber::IVoiceManager* ZntLorenzLFO::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 1);
}

std::string ZntLorenzLFO::getModulationOutputName(int index)
{
    static const char* names[] = {"V1", "V2", ""};
    return index >= 0 && index < 3 ? names[index] : std::string();
}

ZntChaoticLfo::Constants ZntLorenzLFO::getConstants() const
{
    // This cast relies on the constructor having installed this settings type.
    const auto& s = static_cast<const ZntLorenzLfoSettings&>(*getSettings());
    return {s.minFreq, s.maxFreq, {s.sigma, s.r, s.b}};
}

} // namespace Znt
