#pragma once

#include "modules/routing/BandChainsEffect.h"
#include "modules/routing/BandChainsVoice.h"

#include <array>
#include <span>
#include <string>

namespace Znt {

// What the three crossovers share: bands that each run their own effect chain, one
// frequency parameter per crossover point after the effect's own parameters, then
// "Soloed Band"; a frequency parameter maps linearly onto its crossover's range from
// the settings (read afresh for every display and recomputation, so presets may
// change the ranges); a voice splits the input into the bands, runs each band's chain
// in place, mutes all bands but the soloed one, and blends the band sum with the input
// by "Dry/Wet" without smoothing. The concrete crossovers bring the settings and the
// splitting filters.
class CrossoverEffect : public BandChainsEffect
{
public:
    /** The first frequency parameter; "Soloed Band" follows the last. */
    static constexpr int firstFrequency = NumEffectParameters;
    /** The most crossover points a crossover has. */
    static constexpr int maxCrossovers = maxBands - 1;

    // A frequency parameter: its name and default.
    struct FrequencyParameter
    {
        const char* name;
        float defaultValue;
    };

    // A crossover's range in Hz: the frequency at parameter value 0 and at 1.
    struct FrequencyRange
    {
        float atZero;
        float atOne;
    };

    // The voice of every crossover: flags the crossovers whose parameter moved and
    // recomputes them at the next render, splits each block into the bands (the
    // concrete voice's filters), runs the band chains and mixes their sum.
    class Voice : public BandChainsVoice
    {
    public:
        explicit Voice(CrossoverEffect* owner);

        /** Split, band chains, mix; always true. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** A frequency parameter marks its crossover for recomputation; "Soloed Band" selects the band. */
        void setParameter(int index, float value, float previous) override;
        /** Every crossover is recomputed at the next render (a new rate), then every parameter again. */
        void applyAllParameters() override;

        /** The band heard alone (1-based); 0 when none is soloed. */
        int getSoloedBand() const noexcept { return soloedBand; }

    protected:
        /** New coefficients of crossover index (0 the lowest parameter) for f Hz. */
        virtual void updateCrossover(int index, float hertz) noexcept = 0;
        /** Splits count samples of in into the band channels of the scratch. */
        virtual void split(float* const* in, int count) noexcept = 0;

        CrossoverEffect* crossover;

    private:
        std::array<bool, maxCrossovers> changed{};
        int soloedBand = 0;
    };

    /**
     * A crossover of instrument named name with a chain per band, a frequency
     * parameter per crossover point and the names "Soloed Band" shows ("OFF" first).
     */
    CrossoverEffect(InstrumentContext* instrument, const std::string& name, std::span<const Band> bands,
                    std::span<const FrequencyParameter> frequencies, std::span<const char* const> soloNames);

    int getNumParameters() override { return getSoloedBandIndex() + 1; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int) override { return false; }
    /** Frequencies as "{} Hz" or "{:.2f} kHz" over the current range; "Soloed Band" as a band name. */
    std::string getParameterDisplay(int index, float value) override;

    /** The range of crossover index in the current settings. */
    virtual FrequencyRange getFrequencyRange(int index) const noexcept = 0;
    /** The frequency in Hz a normalised value of crossover index's parameter gives now. */
    float frequencyFor(int index, float value) const noexcept;

    int getNumCrossovers() const noexcept { return static_cast<int>(frequencies.size()); }
    int getSoloedBandIndex() const noexcept { return firstFrequency + getNumCrossovers(); }

    /**
     * The band a "Soloed Band" value selects for bands bands, int(value × bands + 0.5);
     * 0 (none) below the range or for NaN, the last band above it.
     */
    static int soloedBandFor(float value, int bands) noexcept;

private:
    std::span<const FrequencyParameter> frequencies;
    std::span<const char* const> soloNames;
};

} // namespace Znt
