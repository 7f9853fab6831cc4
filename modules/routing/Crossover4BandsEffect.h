#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/routing/CrossoverEffect.h"
#include "modules/routing/CrossoverStage.h"

#include <cstdint>
#include <string>

namespace Znt {

// "@Crossover4" ("Crossover (4 bands)"): a tree of three crossover stages splits the
// input at "Mid" into a lower and an upper part, the lower at "Low" into the low and
// Mid1 bands, the upper at "Hi" into the Mid2 and hi bands. Nothing compensates the
// phase between the branches, and nothing keeps Low below Mid below Hi.
class Crossover4BandsEffect : public ModuleRow<Crossover4BandsEffect, CrossoverEffect, "@Crossover4">
{
public:
    // The module's own parameters, after those of every effect.
    enum Parameter
    {
        Low = 5,        // the lowest point, over minLowFreq .. maxLowFreq
        Mid = 6,        // the middle point, over minMidFreq .. maxMidFreq
        Hi = 7,         // the highest point, over minHiFreq .. maxHiFreq
        SoloedBand = 8, // OFF, Low, Mid1, Mid2 or Hi heard alone
        NumParameters = 9
    };

    // The bands, in band order (1-based, as "Soloed Band" counts them).
    enum BandNumber
    {
        LowBand = 1,
        Mid1Band = 2,
        Mid2Band = 3,
        HiBand = 4
    };

    // "pluginSettings": the three ranges and how the stages' tangent is computed.
    class CrossoverSettings : public TableSettings<CrossoverSettings>
    {
    public:
        CrossoverSettings() { reset(); }
        /** The keys with their members and defaults. */
        static const SettingsFields<CrossoverSettings>& fields();

        /** Each point at parameter value 0 and at 1, in Hz. */
        float minLowFreq;
        float maxLowFreq;
        float minMidFreq;
        float maxMidFreq;
        float minHiFreq;
        float maxHiFreq;
        /** 0 cubic, 1 quartic polynomial tangent; any other value the exact tangent. */
        std::int64_t precision;
    };

    // One voice: its own three stages and the band chains' voices.
    class Voice : public CrossoverEffect::Voice
    {
    public:
        explicit Voice(Crossover4BandsEffect* owner);

        /** The stage of crossover index: 0 Low, 1 Mid, 2 Hi. */
        const CrossoverStage& getStage(int index) const noexcept { return stages[index]; }

    protected:
        void updateCrossover(int index, float hertz) noexcept override;
        void split(float* const* in, int count) noexcept override;
        void clearFilters() noexcept override;

    private:
        // In parameter order: Low, Mid, Hi.
        CrossoverStage stages[3];
    };

    Crossover4BandsEffect(InstrumentContext* instrument, const std::string& name);
    ~Crossover4BandsEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    FrequencyRange getFrequencyRange(int index) const noexcept override;

    CrossoverSettings& crossoverSettings() const noexcept { return static_cast<CrossoverSettings&>(*getSettings()); }
};

} // namespace Znt
