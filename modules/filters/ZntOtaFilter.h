#pragma once

#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/ota/DualSvfWithFeedback.h"
#include "modules/filters/shared/GlidingFilterVoice.h"
#include "modules/filters/shared/NoteCutoffFilter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt::Filter {

// "@OTAF", "Vododar Filter": a multimode resonant filter in the manner of the
// transconductance (OTA) filters of classic polysynths: low-pass, high-pass or
// band-pass at 12 or 24 dB per octave, with band integrators that clip softly, so that
// a pushed resonance thickens instead of whistling. Each voice runs the dual
// state-variable core on two channels; cutoff and resonance glide. The settings pick
// one of six voice classes: one, two or four sub-steps of the core per sample
// ("oversample") and exact or polynomial sines ("cutoffApproximation").
class ZntOtaFilter : public NoteCutoffFilter<ZntOtaFilter, "@OTAF">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,   // note (value × 127 + "cutoffOffset") whose frequency is the cutoff
        Rez = 6,      // resonance; at 24 dB the core gets 0.7 of it, so the steeper slope does not scream
        TwelveDb = 7, // switch: on, the gentler first stage (12 dB per octave); off, both stages (24 dB)
        Mode = 8,     // selector: low-pass, high-pass, band-pass
        NumParameters = 9
    };

    // "pluginSettings" of the filter.
    class ZntOtaFilterSettings : public TableSettings<ZntOtaFilterSettings>
    {
    public:
        ZntOtaFilterSettings() { reset(); }
        static const SettingsFields<ZntOtaFilterSettings>& fields();

        /** The left input feeds both outputs. */
        bool monoInput;
        /** 0, 1, 2: one, two or four sub-steps per sample; any other value builds no voices. */
        std::int64_t oversample;
        /** Notes added to the cutoff's note. */
        float cutoffOffset;
        /** Polynomial sines while the cutoff glides. */
        bool cutoffApproximation;
        /** Glide time of the cutoff in ms (0 or less: jumps). */
        float cutoffSmoothingTimeMs;
        /** Glide time of the resonance in ms (0 or less: jumps). */
        float rezSmoothingTimeMs;
    };
    using FilterSettings = ZntOtaFilterSettings;

    // One filter voice over one form of the core.
    template <class Core>
    class Voice : public GlidingFilterVoice<ZntOtaFilter>
    {
    public:
        using GlidingFilterVoice<ZntOtaFilter>::GlidingFilterVoice;

        /** Filters the block in the block's mode and slope, mixing with the dry signal by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff and Rez get new glide targets; "12dB" switches the slope at once; Mode is read per block. */
        void setParameter(int index, float value, float previous) override;
        /** Silence in the core, the mono setting and glide times read again, glides snapped. */
        void clearState() override;

        const Core& getCore() const noexcept { return core; }
        bool isTwelveDb() const noexcept { return twelveDb; }

    private:
        template <Tamber::Dsp::DualSvfOutputs::Mode M, Tamber::Dsp::DualSvfOutputs::Slope S, bool Mono>
        void renderBlock(float** inputs, float** outputs, int offset, int frames, float mix) noexcept;
        void setResonanceTarget(float value) noexcept;
        void snapGlides() noexcept override;

        // The resonance glide carries Rez after the 24 dB scaling.
        Core core;
        bool mono = false;
        bool twelveDb = false;
    };

    ZntOtaFilter(InstrumentContext* instrument, const std::string& name);
    ~ZntOtaFilter() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The voice class of the settings; null (no voices) for an "oversample" other than 0, 1 or 2. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The response of the four-sub-step polynomial core at the stored values, whatever the voices run. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index <= Mode; }

    /** The mode a "Mode" value selects (values beyond 0..1 select the nearest end). */
    static Tamber::Dsp::DualSvfOutputs::Mode modeOf(float value) noexcept;
    bool isMonoInput() const noexcept { return filterSettings().monoInput; }
};

} // namespace Znt::Filter
