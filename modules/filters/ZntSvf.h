#pragma once

#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/filters/ZntFilter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Znt::Filter {

// The state-variable filter modules, "@SVF" (two poles) and "@SVF2" (four poles): a
// resonant filter whose output is a mix of its low-pass, band-pass and high-pass
// responses, picked by Mode or set by hand, with the cutoff and resonance gliding per
// sample so that automation does not zipper. This base holds what both share: the
// settings, the parameters and their texts and the response display; each subclass
// adds its descriptor, its filter core and the voices of that core, one voice class
// per sine accuracy ("accuracy", chosen when the voices are built).
class ZntSvf : public ZntFilter
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5, // note 127·(3v − v³)/2 of the default scale, times 1.75
        Rez = 6,    // resonance: 0 gentle, 1 ringing just short of self-oscillation
        Mode = 7,   // LowPass, HiPass, BandPass, Notch or Peak (ignored in manual mode)
        Low = 8,    // manual weight of the low-pass output, −1..1 (only in manual mode)
        Band = 9,   // manual weight of the band-pass output
        High = 10,  // manual weight of the high-pass output
        NumParameters = 11
    };

    // The responses Mode selects: row int(4v) of the weights.
    enum FilterMode
    {
        LowPass = 0,
        HiPass = 1,
        BandPass = 2,
        Notch = 3,
        Peak = 4,
        NumModes = 5
    };

    /** Weights of the low-pass, band-pass and high-pass outputs. */
    struct MixRow
    {
        float low;
        float band;
        float high;
    };

    // "pluginSettings" of both modules.
    class ZntSvfSettings : public TableSettings<ZntSvfSettings>
    {
    public:
        ZntSvfSettings() { reset(); }
        static const SettingsFields<ZntSvfSettings>& fields();

        /** Glide time of the cutoff in ms (0: jumps). */
        float cutoffDezipperTime;
        /** Glide time of the resonance in ms (0: jumps). */
        float rezDezipperTime;
        /** Stored and saved for the editor; no processing reads it. */
        float modeDezipperTime;
        /** The filter output is soft-clipped to ±1 (after each stage of the four-pole filter). */
        bool internalClipping;
        /** The weights come from Low, Band and High instead of Mode. */
        bool manualMode;
        /** The left input is filtered and copied to both outputs. */
        bool monoInput;
        /** Sine accuracy of the coefficient updates, 0 to 4; any other value builds no voices. */
        std::int64_t accuracy;
    };

    template <class Core, int Accuracy>
    class Voice;

    ZntSvf(InstrumentContext* instrument, const std::string& name);
    ~ZntSvf() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Low, Band and High are weights from −1 to 1. */
    bool isParameterBipolar(int index) override { return index >= Low && index <= High; }
    std::string getParameterDisplay(int index, float value) override;
    /** The response display of the state-variable filters: the unwindowed spectrum, points half a semitone apart. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int flag) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index <= High; }

    /** The cutoff in Hz of a normalised Cutoff value. */
    static float cutoffFrequency(float value) noexcept;
    /** The resonance of a normalised Rez value: 0.05990803 at 0 up to 0.999 at 1. */
    static float resonanceFor(float value) noexcept;
    /** The mode row of a Mode value, int(4v); −1 for values that name no row. */
    static int modeIndexFor(float value) noexcept;
    /** The weights of a mode row (0 to 4). */
    static const MixRow& modeRow(int mode) noexcept;

    /** The cutoff glide time in ms; a negative stored time counts as 0. */
    float getCutoffDezipperTime() const noexcept;
    /** The resonance glide time in ms; a negative stored time counts as 0. */
    float getRezDezipperTime() const noexcept;
    float getModeDezipperTime() const noexcept { return svfSettings().modeDezipperTime; }
    bool isInternalClipping() const noexcept { return svfSettings().internalClipping; }
    bool isManualMode() const noexcept { return svfSettings().manualMode; }
    bool isMonoInput() const noexcept { return svfSettings().monoInput; }
    std::int64_t getAccuracy() const noexcept { return svfSettings().accuracy; }
    const ZntSvfSettings& svfSettings() const noexcept { return static_cast<const ZntSvfSettings&>(*getSettings()); }

protected:
    /** A voice manager of Core's voices at the settings' accuracy; null for an accuracy outside 0..4. */
    template <class Core>
    Tamber::IVoiceManager* createVoicesOf();

    /** The response of a fresh Core at the stored values, exact sine, no dry signal. */
    template <class Core>
    void fillImpulseResponse(std::vector<float>& buffer);
};

} // namespace Znt::Filter
