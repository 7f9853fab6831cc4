#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/formant/BiquadBank.h"
#include "modules/filters/formant/VowelPresets.h"
#include "modules/filters/shared/FilterVoice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@Formant", "Formant filter": gives its input the five formants of a sung vowel,
// chosen from the vowel table by Start and End and morphed between them by Morph,
// through one bank of five peaking bands or two banks in series for a sharper,
// more vocal colour. The wet signal is built in the instrument's shared scratch
// channels whenever the output would overwrite the input before it is read.
class FormantFilterEffect : public ModuleKit<FormantFilterEffect, ZntFilter, "@Formant">
{
public:
    using Formant = Vowel::Formant;
    using VowelPreset = Vowel::VowelPreset;
    using BiquadBank = Vowel::BiquadBank;

    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Start = 5, // vowel at Morph 0 (a row of the vowel table)
        End = 6,   // vowel at Morph 1
        Morph = 7, // 0 sings the Start vowel, 1 the End vowel, between them a blend of both
        NumParameters = 8
    };

    // "pluginSettings" of the filter.
    class FormantFilterSettings : public TableSettings<FormantFilterSettings>
    {
    public:
        FormantFilterSettings() { reset(); }
        static const SettingsFields<FormantFilterSettings>& fields();

        /** 0: band designs with the exact tangent; any other value: with the fast rational one. */
        std::int64_t accuracy;
        /** A second bank after the first, for steeper formants. */
        bool useTwoStages;
    };

    // One stereo voice: two banks and whether the bands need new designs.
    class Voice : public Filter::FilterVoice<>
    {
    public:
        explicit Voice(FormantFilterEffect* module);

        /** Filters the block (designing the bands first when due) and mixes by the block's "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Start, End and Morph make the bands due for new designs before the next block. */
        void setParameter(int index, float value, float previous) override;
        /** A changed stage count makes the bands due. */
        void settingsChanged() override;
        /** Every band takes the module's rate, then every parameter is sent again. */
        void applyAllParameters() override;
        /** Silence in every band, the stage count read again, the bands due. */
        void clearState() override;

        const BiquadBank& getFirstBank() const noexcept { return firstBank; }
        const BiquadBank& getSecondBank() const noexcept { return secondBank; }
        bool isDirty() const noexcept { return dirty; }
        bool usesTwoStages() const noexcept { return twoStages; }

    private:
        // The wet signal built in the scratch channels, then mixed into the outputs.
        void renderThroughScratch(const float* const* in, float* const* out, int frames, float mix) noexcept;
        // The wet signal built in the outputs themselves, which share no memory with the inputs.
        void renderIntoOutputs(const float* const* in, float* const* out, int frames, float mix) noexcept;

        FormantFilterEffect* effect;
        BiquadBank firstBank;
        BiquadBank secondBank; // gains stay 1
        bool dirty = false;
        bool twoStages = false;
    };

    FormantFilterEffect(InstrumentContext* instrument, const std::string& name);
    ~FormantFilterEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The banks' response at the module's stored Start, End and Morph and its settings; Dry/Wet plays no part. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    bool affectsResponse(int index) override { return index >= Start && index <= Morph; }

    /** The vowel table row a Start or End value selects. */
    static const VowelPreset& presetForValue(float value) noexcept { return Vowel::presetForValue(value); }
    /** Designs both banks for Start, End and Morph (see Vowel::updateBands). */
    static void updateBands(BiquadBank& first, BiquadBank& second, float start, float end, float morph, bool twoStages,
                            bool approximate) noexcept
    {
        Vowel::updateBands(first, second, start, end, morph, twoStages, approximate);
    }

    /** "accuracy" as a 32-bit value. */
    int getAccuracy() const noexcept { return static_cast<int>(filterSettings().accuracy); }
    bool getUseTwoStages() const noexcept { return filterSettings().useTwoStages; }
    /** Bands designed with the fast tangent (any "accuracy" but 0, however large). */
    bool usesApproximateTangent() const noexcept { return filterSettings().accuracy != 0; }
    const FormantFilterSettings& filterSettings() const noexcept
    {
        return static_cast<const FormantFilterSettings&>(*getSettings());
    }
};

} // namespace Znt
