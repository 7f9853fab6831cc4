#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "dspblocks/oscillators/MiniCloneOscillators.h"
#include "modules/oscillators/shared/OscillatorModule.h"

#include <memory>
#include <string>

namespace Znt::Osc {

// "@BrevoOsc", "Brevo Osc": an analog-model source of four oscillators per voice,
// each playing one of six band-limited waveforms (triangle, fat triangle, half
// triangle/saw, ramp, saw, pulse) with its own level, transposition, fine tuning,
// pulse width and phase offset. The four run side by side in the lanes of one
// MiniClone oscillator bank and are mixed to one mono signal, which the oscillator
// base's gains place in the two channels. The waveform display previews each
// oscillator.
//
// Threads: voices render on the audio thread; the display provider computes on the
// UI thread from the module's values with its own oscillator bank.
class BrevoOsc : public ModuleRow<BrevoOsc, OscillatorModule, "@BrevoOsc">
{
public:
    enum Parameter
    {
        Shape1 = 11,     // waveform of oscillator 1 (to Shape4 = 14): "Triangle" … "Pulse"
        Level1 = 15,     // linear level of oscillator 1 in the mix (to Level4 = 18)
        Transpose1 = 19, // whole semitones −24 … +24 of oscillator 1 (to Transpose4 = 22)
        Fine1 = 23,      // fine interval −1 … +1 semitone (to Fine4 = 26)
        PW1 = 27,        // pulse width 0.05 … 0.95 (to PW4 = 30)
        Phase1 = 31,     // phase offset in cycles (to Phase4 = 34)
        NumParameters = 35
    };

    static constexpr int numOscillators = 4;

    class Voice;

    BrevoOsc(InstrumentContext* instrument, const std::string& name);
    ~BrevoOsc() override;

    bool isParameterBipolar(int index) override;
    /** The base's change; shapes, pulse widths and phases move the display's data version. */
    void setParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    Tamber::IVoiceManager* createVoiceManager() override;

    int getNumWaveforms() override { return numOscillators; }
    /** Oscillator which's waveform over size points, 2 × cycles periods, at full level. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int which, int size, int cycles) override;

    /** "Triangle", "Fat Triangle", "Half Tri/Saw", "Ramp", "Saw", "Pulse" by the waveform number. */
    static const char* shapeName(int shape) noexcept;
    /** The waveform a "Shape" value selects: integer part of 5 × value + 0.5. */
    static unsigned shapeForValue(float value) noexcept;
    /** The pulse width a "PW" value gives: 0.05 + 0.9 × value. */
    static float pulseWidthForValue(float value) noexcept { return 0.9f * value + 0.05f; }
};

// One note of the Brevo oscillator: four free-running oscillators of one MiniClone
// bank, their ratios from "Transpose" and "Fine", their increments from the note.
// "Phase" changes move the running oscillators once, at the start of the next block.
// Audio thread.
class alignas(32) BrevoOsc::Voice : public ZntOsc::OscVoice
{
public:
    using Lanes = VSimd<float, 4>;

    explicit Voice(BrevoOsc* module);

    int getNumChannels() override { return 2; }
    /** Adds the mix into outputs[0] and outputs[1] from offset on. */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    void setParameter(int index, float value, float previous) override;
    /** Triangles at phase 0, width 0.5, no offsets applied; then every parameter. */
    void start() override;
    void updateNoteFrequency(float keytrackedNote) override;

    const Fenn::Q7M::MiniCloneOscillators& getOscillators() const noexcept { return oscillators; }
    Lanes getIncrements() const noexcept { return increments; }
    Lanes getRatios() const noexcept { return ratios; }
    Lanes getPulseWidths() const noexcept { return pulseWidths; }

private:
    void updateRatio(int lane) noexcept;

    BrevoOsc* brevo;
    Fenn::Q7M::MiniCloneOscillators oscillators;
    Lanes ratios = Lanes(1.0f);
    Lanes pulseWidths = Lanes(0.5f);
    Lanes increments = Lanes(0.0f);
    Lanes lastPhaseOffsets = Lanes(0.0f);
};

} // namespace Znt::Osc
