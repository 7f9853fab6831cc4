/*
 * Supplies the chaotic LFO base with what is specific to the Rössler system: a voice type, output
 * names and the constants taken from the settings.
 */
#include "modules/modulators/ZntRosslerLFO.h"

namespace Znt {

const SettingsFields<ZntRosslerLFO::ZntRosslerLfoSettings>& ZntRosslerLFO::ZntRosslerLfoSettings::fields()
{
    using S = ZntRosslerLfoSettings;
    static const SettingsFields<S> table{
        field("minFreq", &S::minFreq, 0.1f),
        field("maxFreq", &S::maxFreq, 20.0f),
        field("a", &S::a, 0.15f),
        field("b", &S::b, 0.2f),
        field("c", &S::c, 10.0f),
    };
    return table;
}

ZntRosslerLFO::ZntRosslerLFO(InstrumentContext* instrument, const std::string& name) : ModuleRow(instrument, name)
{
    // getConstants() casts the settings to this type unchecked, so no other type may be installed
    // here.
    setSettings(std::make_unique<ZntRosslerLfoSettings>());
}

ZntRosslerLFO::~ZntRosslerLFO() = default;

Tamber::IVoiceManager* ZntRosslerLFO::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 1);
}

std::string ZntRosslerLFO::getModulationOutputName(int index)
{
    static const char* names[] = {"v1", "v2", "v3"};
    // An index outside 0..2 gives an empty name.
    return index >= 0 && index < 3 ? names[index] : std::string();
}

ZntChaoticLfo::Constants ZntRosslerLFO::getConstants() const
{
    const auto& s = static_cast<const ZntRosslerLfoSettings&>(*getSettings());
    // The order is positional: the two rate limits, then a, b and c as the system's coefficients.
    return {s.minFreq, s.maxFreq, {s.a, s.b, s.c}};
}

} // namespace Znt
