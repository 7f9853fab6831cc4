#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/modulators/ZntChaoticLfo.h"
#include "modules/modulators/lfo/RosslerSystem.h"

namespace Znt {

// "RosslerLfo", "Rossler LFO": the Rössler system, one Euler step per control block;
// outputs "v1" (x), "v2" (y) and "v3" (z − 0.5).
class ZntRosslerLFO : public ModuleRow<ZntRosslerLFO, ZntChaoticLfo, "RosslerLfo">
{
public:
    // "pluginSettings": the free-rate limits and a, b, c.
    class ZntRosslerLfoSettings : public TableSettings<ZntRosslerLfoSettings>
    {
    public:
        ZntRosslerLfoSettings() { reset(); }
        static const SettingsFields<ZntRosslerLfoSettings>& fields();

        float minFreq;
        float maxFreq;
        float a;
        float b;
        float c;
    };

    using Voice = ZntChaoticLfo::Voice<Tamber::Dsp::RosslerSystem>;

    ZntRosslerLFO(InstrumentContext* instrument, const std::string& name);
    ~ZntRosslerLFO() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumModulationOutputs() override { return Tamber::Dsp::RosslerSystem::numOutputs; }
    std::string getModulationOutputName(int index) override;
    Constants getConstants() const override;
};

} // namespace Znt
