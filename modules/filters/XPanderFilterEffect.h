#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/xpander/XPanderFilter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Znt {

// "@XPANDF", "XPander Filter": a four-stage resonant ladder whose output mixes the
// ladder input and the four stage outputs by one of twelve mode rows (low-, band- and
// high-pass slopes, a notch, a phaser), or by a morph between two of them, after a
// saturator that drives it. The settings pick one of eighteen voice classes when the
// voices are built: two or four ladder passes per sample ("oversample"), the
// coefficient law ("cutoffApproximationMode") and the saturator ("distortionModel").
class XPanderFilterEffect : public ModuleRow<XPanderFilterEffect, ZntFilter, "@XPANDF">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,     // note 134·v of the default scale, at most 18 kHz
        Rez = 6,        // resonance: 0 none, 1 close to self-oscillation
        Mode = 7,       // the first mode row (shown by its name)
        SecondMode = 8, // the row the morph moves towards (unnamed)
        Morph = 9,      // position between the two rows, 0 the first (unnamed)
        NumParameters = 10
    };

    // The twelve rows of the mode table, in the order Mode and SecondMode select them.
    enum ModeRow
    {
        LP1,
        LP2,
        LP3,
        LP4,
        BP2,
        BP4,
        HP1,
        HP2,
        HP3,
        HP4,
        Notch,
        Phaser,
        NumModes
    };

    /** Weights of each mode: the ladder input, the four stages, the input drive (2/3 for the rows that use the input).
     */
    static constexpr std::array<Tamber::Dsp::XPanderRow, NumModes> modeTable = {{
        {0, 1, 0, 0, 0, 1},
        {0, 0, 1, 0, 0, 1},
        {0, 0, 0, 1, 0, 1},
        {0, 0, 0, 0, 1, 1},
        {0, -1, 1, 0, 0, 1},
        {0, 0, 1, -2, 1, 1},
        {1, -1, 0, 0, 0, 0.6666f},
        {1, -2, 1, 0, 0, 0.6666f},
        {1, -3, 3, -1, 0, 0.6666f},
        {1, -4, 6, -4, 1, 0.6666f},
        {1, -2, 2, 0, 0, 0.6666f},
        {1, -4, 12, -16, 8, 0.6666f},
    }};

    // "pluginSettings" of the filter.
    class ZntXPanderFilterSettings : public TableSettings<ZntXPanderFilterSettings>
    {
    public:
        ZntXPanderFilterSettings() { reset(); }
        static const SettingsFields<ZntXPanderFilterSettings>& fields();

        /**
         * The defaults, then the keys present. Older states carry the boolean
         * "cutoffApproximation" (true the first approximation, false the tangent), which
         * then wins over "cutoffApproximationMode"; it is never written. An
         * "oversample" above 2 reads as 2.
         */
        bool setState(picojson::value& in) override;
        using TableSettings<ZntXPanderFilterSettings>::setState;

        /** 0 and 1 the rational approximations of the tangent, any other value the tangent itself. */
        std::int64_t cutoffApproximationMode;
        /** Glide times in ms (0: jumps). */
        float cutoffSmoothingTimeMs;
        float rezSmoothingTimeMs;
        float morphSmoothingTimeMs;
        float dryWetSmoothingTimeMs;
        /** 2: four ladder passes per sample; anything else two. */
        std::int64_t oversample;
        /** Saturator 0 (tanh-like), 1 (peaking) or, for any other value, 2 (folding). */
        std::int64_t distortionModel;
    };

    template <class Core>
    class Voice;

    XPanderFilterEffect(InstrumentContext* instrument, const std::string& name);
    ~XPanderFilterEffect() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Cutoff spans note 0 of the default scale to 18 kHz; the others 0 to 100. */
    std::pair<float, float> getParameterRange(int index) override;
    /** A frequency in Hz for Cutoff (above 18 kHz counts as 18 kHz) becomes its note over 134. */
    float toNormalizedValue(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    /** Adds the older states' "cutoffApproximation" switch of the settings. */
    void listStateMembers(StateMembers& members) override;
    /** The voice class of the settings. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The response at the host rate with the exact tangent and the first saturator, whatever the voices run. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index <= Morph; }

    /** The cutoff in Hz of a normalised Cutoff value: note 134·v, at most 18000. */
    static float cutoffFrequency(float value) noexcept;
    /** The mode row a Mode value selects, int(11v + 0.5), held within the twelve rows. */
    static int modeIndexFor(float value) noexcept;
    /** The name of a Mode value's row. */
    static const std::string& modeName(float value);

    /** The settings as the voices read them; negative glide times count as 0. */
    int getCutoffApproximationMode() const noexcept
    {
        return static_cast<int>(filterSettings().cutoffApproximationMode);
    }
    float getCutoffSmoothingTimeMs() const noexcept { return nonNegative(filterSettings().cutoffSmoothingTimeMs); }
    float getRezSmoothingTimeMs() const noexcept { return nonNegative(filterSettings().rezSmoothingTimeMs); }
    float getMorphSmoothingTimeMs() const noexcept { return nonNegative(filterSettings().morphSmoothingTimeMs); }
    float getDryWetSmoothingTimeMs() const noexcept { return nonNegative(filterSettings().dryWetSmoothingTimeMs); }
    const ZntXPanderFilterSettings& filterSettings() const noexcept
    {
        return static_cast<const ZntXPanderFilterSettings&>(*getSettings());
    }

private:
    // A negative time would give a pole above 1 and a glide that runs away.
    static float nonNegative(float milliseconds) noexcept { return milliseconds > 0.0f ? milliseconds : 0.0f; }

    template <int Oversampling, int CutoffApproximation>
    Tamber::IVoiceManager* voicesWithModel(std::int64_t model);
    template <int Oversampling>
    Tamber::IVoiceManager* voicesWithApproximation(std::int64_t approximation, std::int64_t model);
};

} // namespace Znt
