#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/modulators/ZntChaoticLfo.h"
#include "modules/modulators/lfo/LorenzSystem.h"

namespace Znt {

// "LorenzLfo", "Lorenz LFO": the Lorenz system, 32 Euler steps per control block;
// outputs "V1" (x) and "V2" (y).
class ZntLorenzLFO : public ModuleRow<ZntLorenzLFO, ZntChaoticLfo, "LorenzLfo">
{
public:
    // "pluginSettings": the free-rate limits and σ, r, b.
    class ZntLorenzLfoSettings : public TableSettings<ZntLorenzLfoSettings>
    {
    public:
        ZntLorenzLfoSettings() { reset(); }
        static const SettingsFields<ZntLorenzLfoSettings>& fields();

        float minFreq;
        float maxFreq;
        float sigma;
        float r;
        float b;
    };

    using Voice = ZntChaoticLfo::Voice<Tamber::Dsp::LorenzSystem>;

    ZntLorenzLFO(InstrumentContext* instrument, const std::string& name);
    ~ZntLorenzLFO() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumModulationOutputs() override { return Tamber::Dsp::LorenzSystem::numOutputs; }
    std::string getModulationOutputName(int index) override;
    Constants getConstants() const override;
};

} // namespace Znt
