#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/routing/CrossoverEffect.h"
#include "modules/routing/CrossoverStage.h"

#include <cstdint>
#include <string>

namespace Znt {

// "@Crossover2" ("Crossover (2 bands)"): one crossover stage splits the input into a
// low and a hi band at "Frequency" (100 Hz .. 7 kHz by default); each band runs its
// own effect chain and the bands are added back together.
class Crossover2BandsEffect : public ModuleRow<Crossover2BandsEffect, CrossoverEffect, "@Crossover2">
{
public:
    // The module's own parameters, after those of every effect.
    enum Parameter
    {
        Frequency = 5,  // the crossover point over minFreq .. maxFreq
        SoloedBand = 6, // OFF, Low or Hi heard alone
        NumParameters = 7
    };

    // The bands, in band order (1-based, as "Soloed Band" counts them).
    enum BandNumber
    {
        Low = 1,
        Hi = 2
    };

    // "pluginSettings": the range of "Frequency" and how the stage's tangent is computed.
    class CrossoverSettings : public TableSettings<CrossoverSettings>
    {
    public:
        CrossoverSettings() { reset(); }
        /** The keys with their members and defaults. */
        static const SettingsFields<CrossoverSettings>& fields();

        /** "Frequency" at 0, in Hz. */
        float minFreq;
        /** "Frequency" at 1, in Hz. */
        float maxFreq;
        /** 0 cubic, 1 quartic polynomial tangent; any other value the exact tangent. */
        std::int64_t precision;
    };

    // One voice: its own stage (both channels in one register) and the band chains' voices.
    class Voice : public CrossoverEffect::Voice
    {
    public:
        explicit Voice(Crossover2BandsEffect* owner);

        const CrossoverStage& getStage() const noexcept { return stage; }

    protected:
        void updateCrossover(int index, float hertz) noexcept override;
        void split(float* const* in, int count) noexcept override;
        void clearFilters() noexcept override { stage.reset(); }

    private:
        CrossoverStage stage;
    };

    Crossover2BandsEffect(InstrumentContext* instrument, const std::string& name);
    ~Crossover2BandsEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    FrequencyRange getFrequencyRange(int index) const noexcept override;

    CrossoverSettings& crossoverSettings() const noexcept { return static_cast<CrossoverSettings&>(*getSettings()); }
};

} // namespace Znt
