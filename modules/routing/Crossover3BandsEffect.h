#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "dspblocks/filters/ButterFilter.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/routing/CrossoverEffect.h"

#include <string>

namespace Znt {

// "@Crossover" ("Crossover (3 bands)"): a Linkwitz-Riley network splits the input
// into low, mid and hi bands at "Low" (100 Hz .. 2 kHz) and "Hi" (2.5 .. 5 kHz); the
// low band is phase-compensated at the upper point so that the three bands always sum
// to an allpass, whatever the two points. Each band runs its own effect chain.
class Crossover3BandsEffect : public ModuleRow<Crossover3BandsEffect, CrossoverEffect, "@Crossover">
{
public:
    // The module's own parameters, after those of every effect.
    enum Parameter
    {
        Low = 5,        // the lower crossover point over minLow .. maxLow
        Hi = 6,         // the upper crossover point over minHigh .. maxHigh
        SoloedBand = 7, // OFF, Low, Mid or Hi heard alone
        NumParameters = 8
    };

    // The bands, in band order (1-based, as "Soloed Band" counts them).
    enum BandNumber
    {
        LowBand = 1,
        MidBand = 2,
        HiBand = 3
    };

    // "pluginSettings": the ranges of "Low" and "Hi" and the sine used for the coefficients.
    class CrossoverSettings : public TableSettings<CrossoverSettings>
    {
    public:
        CrossoverSettings() { reset(); }
        /** The keys with their members and defaults. */
        static const SettingsFields<CrossoverSettings>& fields();

        /** "Low" at 0 and at 1, in Hz. */
        float minLow;
        float maxLow;
        /** "Hi" at 0 and at 1, in Hz. */
        float minHigh;
        float maxHigh;
        /** A polynomial sine instead of the library's in the coefficients (cheaper when swept). */
        bool approximateCutoff;
    };

    // The band-splitting network: six fourth-order Butterworth filters (two equal
    // sections each, written by the filter's own coefficient design) run section by
    // section, with no clipping or mix. Audio thread.
    class Splitter
    {
    public:
        // One sample of the three bands of one channel.
        struct Bands
        {
            float low;
            float mid;
            float high;
        };

        /** Every filter at normalised cutoff 0.12; F0, F2 and F4 high-pass, the others low-pass. */
        Splitter();

        /** The lower point at normalised cutoff r (computed within 0.0001 .. 0.49); states kept. */
        void setLowCrossover(float r, bool approximate) noexcept;
        /** The upper point likewise (the mid/hi split and the low band's allpass). */
        void setHighCrossover(float r, bool approximate) noexcept;
        /** One sample of channel 0 (left) or 1 (right). */
        Bands process(float x, int channel) noexcept;
        /**
         * A block of both channels at once (lane 0 left), the same to the bit as process
         * on each: the bands of channel c go to low[c], mid[c] and high[c].
         */
        void processBlock(const float* const* in, float* const* low, float* const* mid, float* const* high,
                          int count) noexcept;
        /** Every state of both channels to zero; coefficients stay. */
        void reset() noexcept;

        /** Filter index (0 .. 5, in the network's fixed order). */
        const Tamber::Dsp::ButterFilter<float, float, 2>& getFilter(int index) const noexcept { return filters[index]; }

    private:
        using Filter = Tamber::Dsp::ButterFilter<float, float, 2>;
        static void design(Filter& filter, float r, bool approximate) noexcept;

        // F0 high at Low, F1 low at Low, F2 high at Hi, F3 low at Hi, F4 high and F5 low at Hi (the allpass).
        Filter filters[6];
    };

    // One voice: its own splitter and the band chains' voices.
    class Voice : public CrossoverEffect::Voice
    {
    public:
        explicit Voice(Crossover3BandsEffect* owner);

        const Splitter& getSplitter() const noexcept { return splitter; }

    protected:
        void updateCrossover(int index, float hertz) noexcept override;
        void split(float* const* in, int count) noexcept override;
        void clearFilters() noexcept override { splitter.reset(); }

    private:
        Splitter splitter;
    };

    Crossover3BandsEffect(InstrumentContext* instrument, const std::string& name);
    ~Crossover3BandsEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    FrequencyRange getFrequencyRange(int index) const noexcept override;

    CrossoverSettings& crossoverSettings() const noexcept { return static_cast<CrossoverSettings&>(*getSettings()); }
};

} // namespace Znt
