#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/display/ISampleDataProviderInterface.h"
#include "modules/modulators/lfo/ExtendedLfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "lLFX", "LFO (extended)": the general-purpose LFO. Seven shapes (the settings
// choose which and in what order), an exponential bend of the cycle, free or
// tempo-synced rates with a multiplier, a Min..Max output range, retriggering by
// parameter, note-on and legato, a one-shot mode and a fade-in of its amount. It
// runs once per control block; per note in a layer or once for the instrument. It
// offers its shape to the editor as a curve.
class ZntLFOExt : public ModuleKit<ZntLFOExt, ZntModulator, "lLFX">, public Tamber::ISampleDataProviderInterface
{
public:
    enum Parameter
    {
        Shape = 7,            // entry of the settings' shape list
        Min = 8,              // output for the shape's 0
        Max = 9,              // output for the shape's 1 (below Min inverts the shape)
        Speed = 10,           // free rate minFreq..maxFreq (fourth power), or a tempo division
        SpeedMultiplier = 11, // /16 … x16
        RandomPhase = 12,     // retriggers start at a random phase
        Retrigger = 13,       // setting it on restarts the cycle
        ShapeControl = 14,    // bends the cycle's time axis; 0.5 none
        OneShot = 15,         // with "NoteOn Retrig": one cycle per retrigger, then hold
        FadeIn = 16,          // fade-in time of the amount, squared × maxFadeinTime
        LegatoRetrigger = 17, // 0 off, 1 on legato note-ons, 2 also on returns to a held note
        NoteOnRetrigger = 18, // note-ons restart a global LFO; allows one-shot
        NumParameters = 19
    };

    // "pluginSettings" of the LFO.
    class ZntLfoSettingsX : public TableSettings<ZntLfoSettingsX>
    {
    public:
        ZntLfoSettingsX() { reset(); }
        static const SettingsFields<ZntLfoSettingsX>& fields();

        void getState(picojson::value& out) override;
        bool setState(picojson::value& in) override;
        using TableSettings<ZntLfoSettingsX>::setState;
        void reset() override;

        /** Parses shapes into shapeList, keeping shape numbers 0 to 6; an empty result takes the full list. */
        void parseShapes();

        float minFreq;
        float maxFreq;
        std::array<float, 7> startPhases;
        std::string shapes;
        std::vector<std::int64_t> shapeList;
        std::int64_t randomCycles;
        float maxFadeinTime;
        bool restartFadeinOnRetrigger;
        std::int64_t retriggerWhenDisablingOneShot;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntLFOExt* module) : ModulatorVoice(module), lfoModule(module) {}

        void setParameter(int index, float value, float previous) override;
        /** As a voice that starts (its start ends here): fresh random values, the cycle at its start
            phase, the fade-in anew. */
        void clearState() override;
        /** Legato note changes retrigger by "TrueLegato Retrig". */
        void setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity, bool restoring) override;
        void setTempo(float bpm) override;
        void setTempoSync(bool on) override;
        /** "Min" + ("Max" − "Min") × the shape's value. */
        float getOutputValue(unsigned output) override;
        /** The modulator's level times the fade-in. */
        float getOutputLevel() override;
        /** One control tick: one-shot budget, fade-in, one step. */
        void notifySource() override;

        /** Restarts the cycle at the shape's start phase. */
        void retrigger(bool restartFadeIn) noexcept;
        /** The increment of the current rate and multiplier. */
        void updateIncrement() noexcept;

        const Tamber::Dsp::ExtendedLfo& getLfo() const noexcept { return lfo; }
        float getFadeLevel() const noexcept { return fadeLevel; }
        float getValue() const noexcept { return value; }
        bool isOneShotActive() const noexcept { return oneShotActive; }

    private:
        ZntLFOExt* lfoModule;
        Tamber::Dsp::ExtendedLfo lfo;
        float fadeLevel = 0.0f;
        float fadeIncrement = 1.0f;
        float value = 0.0f;
        float oneShotRemaining = 2.0f;
        bool oneShotActive = false;
    };

    ZntLFOExt(InstrumentContext* instrument, const std::string& name);
    ~ZntLFOExt() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    int getParameterType(int index) override;
    bool isParameterBipolar(int index) override;
    /** The base's change; shape, range and bend move the curve's data version. */
    void setParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    /** A global LFO with "NoteOn Retrig" restarts at every note-on; otherwise notes do nothing here. */
    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int, int, int) override {}
    bool supportsTempoSync() override { return true; }

    int getNumWaveforms() override { return Tamber::Dsp::ExtendedLfo::NumShapes; }
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int cycles) override;
    std::string getWaveformName(int index) override;

    // What voices and displays read.
    std::int32_t getShapeForValue(float v) const noexcept;
    float getRateForValue(float v) const;
    float getFadeInTime(float v) const noexcept;
    float getStartPhase(std::int32_t shape) const noexcept;
    const ZntLfoSettingsX& lfoSettings() const noexcept { return static_cast<const ZntLfoSettingsX&>(*getSettings()); }

    /** Shape names by number ("Ramp Down" …); empty outside 0..6. */
    static std::string shapeName(std::int32_t shape);
};

} // namespace Znt
