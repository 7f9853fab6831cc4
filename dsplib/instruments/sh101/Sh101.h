#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/patch/parameters/StringPool.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dsplib/instruments/sh101/Sh101Controls.h"
#include "dsplib/instruments/sh101/Sh101Voice.h"
#include "dsplib/instruments/shared/SequencerHost.h"
#include "dsplib/instruments/shared/StepSequencer.h"

namespace Fenn::Q7M::SH101 {

/**
    A monophonic virtual-analog synthesizer: one voice of saw, pulse and sub-oscillator
    with noise into a resonant low-pass run four times per sample, one envelope or a gate
    ramp, one LFO (which can also gate the voice), an arpeggiator, a 128-step sequencer
    that lives in its parameters (a note, a gate and a switch per step), and a lo-fi
    stage. Registered as "SH101" (an instrument); every voice start costs 25 in its host's
    budget.

    The arpeggiator's and the sequencer's notes come back through the handler part into a
    note queue of their own, registered after the framework's, so that at equal stamps keys
    go first. Both clocks run at the start of each rendered block (endBlock), so their
    notes fall in that block.

    Threads: midiEvent is the producer of the queues (keys reach the arpeggiator through
    one of them); the rendering thread owns the voice, the LFO, the clocks and the output
    stage. Parameter changes and idle may come from another thread and write the controls,
    the arpeggiator's and the sequencer's fields as plain values.
*/
class Sh101 : public SequencerHost<Q7VyxSynth<64, 0>, 452, Midi::StepSequencer<128, 1>>
{
public:
    using Voice = Sh101Voice;
    using Sequencer = Midi::StepSequencer<128, 1>;

    enum Parameter : std::int32_t
    {
        OutputVolume = 0,
        GlobalTranspose,
        ModWheelLfoAmount,
        PortamentoMode,
        PortamentoTime,
        LfoShape,
        LfoSync,
        LfoSpeed,
        LfoPitchModulationAmount,
        VcoRange,
        PulseWidth,
        PulseWidthModulationSource,
        OscSaw,
        OscPulse,
        SubType,
        SubLevel,
        NoiseLevel,
        VcfCutoff,
        VcfReso,
        VcfEnvAmount,
        VcfModAmount,
        VcfKeyboardAmount,
        VcaMode,
        VcaEnvTrig,
        EnvAttack,
        EnvDecay,
        EnvSustain,
        EnvRelease,
        Reserved1,
        Reserved2,
        Reserved3,
        ArpeggiatorUp,
        ArpeggiatorDown,
        ArpeggiatorUpDown,
        ArpeggiatorGate,
        ArpeggiatorHold,
        ArpeggiatorOctaves,
        StepSequencerRecord,
        StepSequencerPlayback,
        StepSequencerClear,
        StepSequencerTimeShiftLeft,
        StepSequencerTimeShiftRight,
        StepSequencerCurrentStep,
        StepSequencerNumPlaybackSteps,
        StepSequencerTie,
        StepSequencerLegato,
        StepSequencerRest,
        StepSequencerTranspose,
        StepSequencerClockSource,
        StepSequencerStepSpeed,
        StepSequencerSwing,
        StepNote = 51,  ///< 51..178: the note of step 1..128
        StepGate = 179, ///< 179..306: its gate
        StepOn = 307,   ///< 307..434: whether it plays
        StepSequencerLocked = 435,
        FrontPanelColor,
        LofiOnOff,
        DecimatorAmount,
        BitCrushAmount,
        LofiDryWet,
        Spare = 441, ///< 441..451: stored only
        NumParameters = 452
    };

    static constexpr std::int32_t numVoices = 64;
    static constexpr std::int32_t voiceWeight = 25;
    static constexpr std::int32_t numSteps = 128;

    Sh101(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Sh101() override;

    // --- kxDSP
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    bool midiEvent(const void* event) override;
    bool isSelfWrittenParameter(std::int64_t index) override;

    // --- The framework's hooks
    void beginBlock(std::int64_t numSamples) noexcept override;
    void applyParameterBlock(const float* block) override;
    void parameterChanged(std::int64_t index, float value) override;
    bool renderVoices(float** inputs, float** outputs, std::int64_t frames, std::int64_t offset) noexcept override;
    void processOutput(float** outputs, std::int64_t frames, std::uint64_t* flags,
                       std::int64_t offset) noexcept override;
    void controlChange(const Q7MidiRecord& record) override;
    void resetAllControllers() override;
    void pitchBend(const Q7MidiRecord& record) override;
    void tempoChangedHook() override;

    /** The per-block work: the arpeggiator's or the sequencer's clock for a block of n samples. */
    void endBlock(std::int64_t n) noexcept;

    /** One LFO value (0..1), advancing its phase. */
    float tickLfo() noexcept;

    // What the voice reads.
    const Sh101Controls& getControls() const noexcept { return controls; }
    Sh101Controls& pitchState() noexcept { return controls; }
    float getValue(std::int32_t index) const noexcept { return values[index]; }
    const float* lfoValues() const noexcept { return lfoBuffer.data(); }
    const float* noiseValues() const noexcept { return noiseBuffer.data(); }
    float* envelopeBuffer() noexcept { return envelopeScratch.data(); }
    std::int32_t getHeldKeyCount() const noexcept { return static_cast<std::int32_t>(noteStack.size()); }
    /** The portamento time in seconds (the glide-time type's value of PortamentoTime). */
    float glideSeconds() const noexcept;
    /** A new LFO cycle (a note start in "Lfo" trigger mode). */
    void restartLfo() noexcept { lfoPhase = -1.0f; }

    /** The shared pitch-ratio table 2^(3 (2i/976 - 1)), 1024 entries. */
    static const float* pitchRatioTable() noexcept;
    /** The cutoff in hertz of a filter control c (10 Hz .. 20 kHz over 101 points). */
    static float cutoffHz(float c) noexcept;

    // What tests read.
    float getLfoIncrement() const noexcept { return lfoIncrement; }
    float getLfoPhase() const noexcept { return lfoPhase; }
    std::int32_t getLfoShape() const noexcept { return lfoShape; }
    const Voice& getVoice(std::int32_t i) const noexcept { return voices[static_cast<std::size_t>(i)]; }

private:
    /** The 452 rows; the generated names and labels go into strings. */
    void buildDescriptors();

    void arpeggiatorButton(std::int32_t index, float value);
    void sequencerButton(std::int32_t index, float value);
    void resetSequence();
    void shiftSequence(bool left);
    void tieOrRest(std::int32_t note);
    void recordKey(std::int32_t note, std::int32_t velocity);
    /** The sequencer's step parity after a jump to step s: the parity of s. */
    void jumpToStep(std::int32_t step) noexcept;
    void updateStepLength() noexcept;
    void updateLfoRate() noexcept;
    /** Steps per beat of the tempo division chosen by parameter index. */
    float stepsPerBeat(std::int32_t index) const noexcept;

    void fillModulationBuffers(std::int64_t n) noexcept;
    bool renderActiveVoices(float* left, float* right, std::int64_t n) noexcept;
    bool anyVoiceActive() const noexcept;

    void keyPressed(const Q7MidiRecord& record) noexcept override;

    StringPool strings;
    std::array<Voice, numVoices> voices;
    Sh101Controls controls;
    bool lengthFromRecording = false;

    // LFO
    float lfoIncrement = 0.0f;
    float lfoPeriod = 1.0e9f;           ///< 1 / increment: the "Lfo" trigger's half cycle, in samples
    std::int64_t lfoCycle = 1000000000; ///< (int)(1 / (0.5 increment)): one whole cycle, the clock's step
    float lfoPhase = 0.0f;
    float lfoRandom = 0.0f;
    float lfoPreviousRandom = 0.0f;
    std::int32_t lfoShape = 3;
    float lfoValue = 0.5f;

    std::vector<float> lfoBuffer;
    std::vector<float> envelopeScratch;
    std::vector<float> noiseBuffer;

    float noiseCoefficient1 = 0.0f;
    float noiseCoefficient2 = 0.0f;
    float noiseState1 = 0.0f;
    float noiseState2 = 0.0f;

    float dcCoefficient = 0.0f;
    float dcInput = 0.0f;
    float dcOutput = 0.0f;
    float decimatorPhase = 0.0f;
    float decimatorHeld = 0.0f;
    float decimatorPrevious = 0.0f;
    /** What midiEvent asks of the switches, published by the parameter side. */
    std::atomic<bool> keysToArpeggiator{false};
    enum SequencerKeys : std::int32_t
    {
        KeysPlay = 0,
        KeysTranspose = 1,
        KeysRecord = 2
    };
    std::atomic<std::int32_t> keysToSequencer{KeysPlay};
    /** A key's transposition of the playing pattern, taken by the next block; none is noTranspose. */
    static constexpr std::int32_t noTranspose = -1000;
    std::atomic<std::int32_t> keyTranspose{noTranspose};
};

static_assert(Sh101::NumParameters == 452, "the kit's table has a row per parameter");

} // namespace Fenn::Q7M::SH101
