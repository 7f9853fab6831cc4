#pragma once

#include "modules/filters/sh101/Sh101Filter.h"
#include "dspblocks/smoothing/Smoother.h"
#include "dspblocks/simd/VSimd.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/shared/GlidingFilterVoice.h"
#include "modules/filters/shared/NoteCutoffFilter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt::Filter {

// "@SH101F", "SH101 Filter": the resonant low-pass of a classic monosynth, with a
// clipped resonance loop that sings rather than screams and a cross-fade from its
// two-pole (12 dB) to its four-pole (24 dB) output. A little noise proportional to the
// resonance lets it start oscillating on silence, as the analog circuit does. Each voice
// runs both channels through one core in two vector lanes; cutoff, resonance and the
// slope mix glide. The settings pick one of six voice classes: one, two or four
// sub-steps of the core per sample ("oversample") and exact or polynomial sines
// ("cutoffApproximation").
class ZntSh101Filter : public NoteCutoffFilter<ZntSh101Filter, "@SH101F">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,   // note (value × 127 + "cutoffOffset") whose frequency is the cutoff
        Rez = 6,      // resonance: at 1 the filter sustains its own oscillation
        TwelveDb = 7, // mix from the two-pole output (0, 12 dB per octave) to the four-pole one (1, 24 dB)
        NumParameters = 8
    };

    // "pluginSettings" of the filter.
    class ZntSh101FilterSettings : public TableSettings<ZntSh101FilterSettings>
    {
    public:
        ZntSh101FilterSettings() { reset(); }
        static const SettingsFields<ZntSh101FilterSettings>& fields();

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
        /** Glide time of the "12dB" mix in ms (0 or less: jumps). */
        float xfadeSmoothingTimeMs;
    };
    using FilterSettings = ZntSh101FilterSettings;

    /** The core of the voices: both channels in the lanes of one register. */
    template <int N, bool Approximate>
    using StereoCore = Fenn::Q7M::SH101::Sh101Filter<VSimd<float, 2>, N, Approximate>;

    // One filter voice over one form of the core.
    template <class Core>
    class Voice : public GlidingFilterVoice<ZntSh101Filter>
    {
    public:
        using GlidingFilterVoice<ZntSh101Filter>::GlidingFilterVoice;

        /** Adds the resonance noise, filters the block and mixes with the dry signal by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff, Rez and "12dB" get new glide targets. */
        void setParameter(int index, float value, float previous) override;
        /** Silence in the core, glide times read again, glides snapped. */
        void clearState() override;

        const Core& getCore() const noexcept { return core; }
        const Tamber::Dsp::Smoother& getMixSmoother() const noexcept { return mix; }
        float getNoiseLevel() const noexcept { return noiseLevel; }

    private:
        void snapGlides() noexcept override;

        // The resonance glide carries Rez × 0.9 × 0.92.
        Tamber::Dsp::Smoother mix; // "12dB"
        Core core;
        float noiseLevel = 0.0f;
    };

    ZntSh101Filter(InstrumentContext* instrument, const std::string& name);
    ~ZntSh101Filter() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The voice class of the settings; null (no voices) for an "oversample" other than 0, 1 or 2. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The response of the exact two-sub-step core at the stored values, without noise, whatever the voices run. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index <= TwelveDb; }

    float getXfadeSmoothingTimeMs() const noexcept { return filterSettings().xfadeSmoothingTimeMs; }
};

} // namespace Znt::Filter
