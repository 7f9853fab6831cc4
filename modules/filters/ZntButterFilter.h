#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"
#include "dspblocks/filters/ButterFilter.h"

#include <string>
#include <vector>

namespace Znt {

// The resonant Butterworth low-pass/high-pass modules: "@TRF0" with one section
// (12 dB per octave) and "@TRF" with two (24 dB per octave). Cutoff is a note of
// the default tuning scale, so that it tracks the keyboard musically.
namespace ZntButterFilter {

class Engine : public ZntFilter
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,   // note (value × 127 + "cutoffOffset") whose frequency is the cutoff
        Rez = 6,      // resonance: 0 maximally flat, 1 close to self-oscillation
        HighPass = 7, // above 0.5 the filter passes highs instead of lows
        NumParameters = 8
    };

    // "pluginSettings" of the filters. A new module and every read start from the
    // table's defaults (cutoff notes at their pitch from note 12); a state saved
    // without settings resets to the 1.75-times mapping from note 0, which is how
    // such a state sounded.
    class ButterFilterSettings : public TableSettings<ButterFilterSettings>
    {
    public:
        ButterFilterSettings() { fields().reset(*this); }
        /** The keys with their members and their defaults for a new module and for a read. */
        static const SettingsFields<ButterFilterSettings>& fields();

        /** The table's defaults, then every key present. */
        bool setState(picojson::value& in) override;
        using TableSettings<ButterFilterSettings>::setState;
        /** midiTuning off and cutoffOffset 0; the other keys at their defaults. */
        void reset() override;

        /** Cutoff notes sound at their pitch; off, every cutoff is 1.75 times higher. */
        bool midiTuning;
        /** Note of cutoff value 0. */
        float cutoffOffset;
        /** Polynomial sines in place of exact ones when the coefficients change. */
        bool approximateCutoff;
        /** The left input feeds both outputs. */
        bool monoInput;
    };

    // One filter voice of N sections.
    template <class Filter>
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(Engine* module) : ZntPlugin::ZntVoice(module), engine(module) {}

        int getNumChannels() override { return 2; }
        /** Filters the block in place (or from the inputs), mixing with the dry signal by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff, Rez and HP make the coefficients update before the next block. */
        void setParameter(int index, float value, float previous) override;
        /** A filter keeps filtering after the key is released. */
        void noteOff(int, int, int) override {}
        /** Prepares the filter for the module's sample rate, then re-sends every parameter. */
        void applyAllParameters() override;
        /** The smoothed resonance starts at the voice's Rez value. */
        void applyInitialModulations() override;
        /** Silence in the sections, the smoothed resonance at Rez, new coefficients before the next block. */
        void reset() override;
        void clearState() override { reset(); }

        const Filter& getFilter() const noexcept { return filter; }

    private:
        Engine* engine;
        Filter filter;
    };

    Engine(InstrumentContext* instrument, const std::string& name);
    ~Engine() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    std::pair<float, float> getParameterRange(int index) override;
    /** A frequency in Hz for Cutoff becomes its normalised value through the tuning scale. */
    float toNormalizedValue(int index, float value) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index <= HighPass; }

    /** The cutoff in Hz of a normalised Cutoff value. */
    float cutoffToFrequency(float value) const;
    bool isMonoInput() const noexcept { return filterSettings().monoInput; }
    bool isApproximateCutoff() const noexcept { return filterSettings().approximateCutoff; }

protected:
    const ButterFilterSettings& filterSettings() const noexcept
    {
        return static_cast<const ButterFilterSettings&>(*getSettings());
    }

    // Impulse response of N sections at the module's own values.
    template <class Filter>
    void computeResponse(std::vector<float>& buffer);
};

// "@TRF0", "Butter -12dB".
class ButterFilter12 : public ModuleRow<ButterFilter12, Engine, "@TRF0">
{
public:
    using FilterVoice = Voice<Tamber::Dsp::ButterFilter<float, float, 1>>;
    using ModuleRow::ModuleRow;
    Tamber::IVoiceManager* createVoiceManager() override;
    void computeImpulseResponse(std::vector<float>& buffer) override;
};

// "@TRF", "Butter -24dB".
class ButterFilter24 : public ModuleRow<ButterFilter24, Engine, "@TRF">
{
public:
    using FilterVoice = Voice<Tamber::Dsp::ButterFilter<float, float, 2>>;
    using ModuleRow::ModuleRow;
    Tamber::IVoiceManager* createVoiceManager() override;
    void computeImpulseResponse(std::vector<float>& buffer) override;
};

} // namespace ZntButterFilter
} // namespace Znt
