#pragma once

#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/ladder/Z1Z324DB.h"
#include "modules/filters/shared/GlidingFilterVoice.h"
#include "modules/filters/shared/NoteCutoffFilter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt::Filter {

// "@KELF", "Driven Low Pass": a resonant four-pole low-pass with a saturating input
// drive, for the fat, slightly growling low end of an analog ladder. Each voice runs
// the driven ladder core on two channels; cutoff and resonance glide so that
// automation and modulation do not zipper. The settings pick one of six voice
// classes: one, two or four sub-steps of the core per sample ("oversample") and the
// exact or polynomial coefficient law ("cutoffApproximation").
class ZntKelFilter : public NoteCutoffFilter<ZntKelFilter, "@KELF">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5, // note (value × 127 + "cutoffOffset") whose frequency is the cutoff
        Rez = 6,    // resonance: 0 none, 1 just short of self-oscillation
        Drive = 7,  // input gain into the saturation, 1 to 1 + 2 × "maxDrive"
        NumParameters = 8
    };

    // "pluginSettings" of the filter.
    class ZntKelFilterSettings : public TableSettings<ZntKelFilterSettings>
    {
    public:
        ZntKelFilterSettings() { reset(); }
        static const SettingsFields<ZntKelFilterSettings>& fields();

        /**
         * The defaults, then the keys present. States saved before "midiTuning" and
         * "cutoffOffset" existed tuned the cutoff by the factor table from note 0: a
         * state without those keys reads as midiTuning off and offset 0, so it sounds
         * as it was saved.
         */
        bool setState(picojson::value& in) override;
        using TableSettings<ZntKelFilterSettings>::setState;

        /** Cutoff notes sound at their pitch; off, the cutoff is scaled by the sub-step factor. */
        bool midiTuning;
        /** Notes added to the cutoff's note. */
        float cutoffOffset;
        /** The left input feeds both outputs. */
        bool monoInput;
        /** 0, 1, 2: one, two or four sub-steps per sample; any other value builds no voices. */
        std::int64_t oversample;
        /** Polynomial stage coefficients while the cutoff glides. */
        bool cutoffApproximation;
        /** Glide time of the cutoff in ms (0: jumps). */
        float cutoffSmoothingTimeMs;
        /** Glide time of the resonance in ms (0: jumps). */
        float rezSmoothingTimeMs;
        /** Scale of "Drive". */
        float maxDrive;
    };
    using FilterSettings = ZntKelFilterSettings;

    // One filter voice over one form of the core.
    template <class Core>
    class Voice : public GlidingFilterVoice<ZntKelFilter>
    {
    public:
        using GlidingFilterVoice<ZntKelFilter>::GlidingFilterVoice;

        /** Filters the block, mixing with the dry signal by the block's "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff and Rez get new glide targets; Drive applies from the next sample. */
        void setParameter(int index, float value, float previous) override;
        /** Silence in the core, the mono setting and glide times read again, glides snapped. */
        void clearState() override;

        const Core& getCore() const noexcept { return core; }

    private:
        void snapGlides() noexcept override;

        // The resonance glide carries Rez, 0..1.
        Core core;
        bool mono = false;
    };

    ZntKelFilter(InstrumentContext* instrument, const std::string& name);
    ~ZntKelFilter() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** A frequency in Hz for Cutoff becomes its normalised value through the default tuning scale. */
    float toNormalizedValue(int index, float value) override;
    /** The voice class of the settings; null (no voices) for an "oversample" other than 0, 1 or 2. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The response of the four-sub-step core at the stored values, whatever the voices run. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index <= Drive; }

    /** The cutoff in Hz of a normalised Cutoff value. */
    float cutoffToFrequency(float value) const;
    /** 1 with "midiTuning", else 1, 1.5 or 1.75 by "oversample". */
    float getCutoffFactor() const noexcept;
    bool isMonoInput() const noexcept { return filterSettings().monoInput; }
    float getMaxDrive() const noexcept { return filterSettings().maxDrive; }
};

} // namespace Znt::Filter
