#pragma once

#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/shared/FilterVoice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@RCSMPL", "RC multi (fast)": the gentle 6 dB-per-octave slope of a resistor and a
// capacitor, as a low-pass, a high-pass or both in series as a band-pass. Cheap
// enough for every voice: the coefficient comes from a cubic of the frequency
// instead of an exponential, and only while the cutoff glides is it recomputed per
// sample.
class OneZeroLowpassEffect : public ModuleKit<OneZeroLowpassEffect, ZntFilter, "@RCSMPL">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5, // note 127·v of the default scale, times 1.75
        Mode = 6,   // low-pass, high-pass or band-pass (shown unnamed)
        NumParameters = 7
    };

    // The three filters Mode selects.
    enum FilterMode
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2, // the high-pass, then the low-pass on its output
        NumModes = 3
    };

    // "pluginSettings" of the filter.
    class OneZeroLowpassSettings : public TableSettings<OneZeroLowpassSettings>
    {
    public:
        OneZeroLowpassSettings() { reset(); }
        static const SettingsFields<OneZeroLowpassSettings>& fields();

        /** The left input feeds both outputs. */
        bool monoInput;
        /** Glide time of cutoff changes in ms (0: they take effect at the next sample). */
        float cutoffSmoothingTimeMs;
    };

    // One stereo (or mono) voice.
    class Voice : public Filter::FilterVoice<>
    {
    public:
        explicit Voice(OneZeroLowpassEffect* module);

        /** Filters the block in the selected mode, mixing with the dry input by the block's "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff sets the glide's target (at once without a glide time); Mode picks the filter. */
        void setParameter(int index, float value, float previous) override;
        /** New settings reach the voice through a reset. */
        void settingsChanged() override { clearState(); }
        /** The modulation of a global start, then the cutoff jumps to its target: a new voice does not glide. */
        void applyInitialModulations() override;
        /** Silence in the filter, and the cutoff at its target. */
        void clearState() override;

        float getCoefficient() const noexcept { return coefficient; }
        const Tamber::Dsp::Smoother& getCutoffGlide() const noexcept { return cutoff; }
        int getMode() const noexcept { return mode; }

    private:
        // The glide's time from the settings, then the cutoff at its target.
        void snapCutoff() noexcept;
        template <int FilterMode, bool Glides, bool Mono>
        void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                 float mix) noexcept;
        template <bool Glides, bool Mono>
        void runMode(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                     float mix) noexcept;

        OneZeroLowpassEffect* effect;
        float coefficient;
        float lastInputL = 0.0f, lastInputR = 0.0f;
        float lowL = 0.0f, lowR = 0.0f;
        float highL = 0.0f, highR = 0.0f;
        Tamber::Dsp::Smoother cutoff; // normalised frequency, cycles per sample
        int mode = LowPass;
    };

    OneZeroLowpassEffect(InstrumentContext* instrument, const std::string& name);
    ~OneZeroLowpassEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The filter's response at the module's stored Cutoff and Mode. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    bool affectsResponse(int index) override { return index == Cutoff || index == Mode; }

    /** The filter a Mode value selects; any value, even outside 0..1, selects one of the three. */
    static int modeForValue(float value) noexcept;
    /** The coefficient of a normalised frequency: ((1.448 f − 3.482) f + 2.897) f. */
    static float coefficientFor(float normalisedFrequency) noexcept
    {
        return ((1.448f * normalisedFrequency - 3.482f) * normalisedFrequency + 2.897f) * normalisedFrequency;
    }

    /** The cutoff glide time in ms; a negative stored time counts as 0. */
    float getCutoffSmoothingTimeMs() const noexcept;
    bool isMonoInput() const noexcept { return filterSettings().monoInput; }
    const OneZeroLowpassSettings& filterSettings() const noexcept
    {
        return static_cast<const OneZeroLowpassSettings&>(*getSettings());
    }
};

} // namespace Znt
