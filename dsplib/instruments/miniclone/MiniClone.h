#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/instruments/miniclone/MiniCloneEnvelope.h"
#include "dsplib/instruments/miniclone/MiniCloneLfo.h"
#include "dsplib/instruments/miniclone/MiniCloneVoice.h"

namespace Fenn::Q7M {

class kxParameterType;

/**
    A three-oscillator synth with a ladder low-pass, playable with one to four voices
    ("Legato", "Retrigger", "2 Voices" .. "4 Voices", "Unison": three voices detuned 0,
    +0.24 and -0.24 of the spread): a noise source, output feedback, two filter models,
    two envelopes, an LFO and a modulation bus mixing two of ten sources.

    Voices come from the patch's pool (MiniCloneVoice records). Every note asks the
    listener for a voice of weight 1 (event 4, then 5) and gives it back when the voice
    ends (6); a stream change or a voice-mode change resets them all (7). MIDI that
    arrives while process dispatches acts at once; MIDI from outside becomes deferred
    voice events that the next block applies first, so starts and retriggers always
    fall on block or event boundaries, and a note's sample offset becomes its voice's
    start delay.

    Threads: parameters, MIDI and process on the patch's audio thread; nothing allocates
    after setStreamInfo (which sizes the block buffers).
*/
class alignas(32) MiniClone : public VyxVoiceManagedDSP
{
public:
    /** Parameters, in the order the host sees them. */
    enum Parameter : std::int32_t
    {
        Polyphony = 0, ///< "Legato|Retrigger|2 Voices|3 Voices|4 Voices|Unison"
        GlideMode,     ///< "Off|Legato|All"
        GlideTime,
        OutputVolume,        ///< "Gain": the ladder's output gain
        ExternalInputVolume, ///< "Feedback": output fed back into the mixer
        ExternalInputInvert, ///< the feedback inverted
        Osc1Range,           ///< "LFO|32'|16'|8'|4'|2'"
        Osc1Shape,           ///< "Tri|FatTri|HalfSaw|Ramp|Saw|Square|Pulse25|Pulse75"
        Osc1Volume,
        Osc1ToOutput,
        Osc2Pitch, ///< +-7 semitones
        Osc2Range,
        Osc2Shape,
        Osc2Volume,
        Osc2ToOutput,
        Osc3Pitch,
        Osc3Range,
        Osc3Shape,
        Osc3Volume,
        Osc3ToOutput,
        Osc3Control, ///< oscillator 3 follows the keys
        NoiseVolume,
        NoiseToOutput,
        NoiseColor, ///< "White|Brown|Pink"
        LpfCutoff,
        LpfReso,
        LpfContourAmount,    ///< filter envelope amount
        LpfKeyboardControl1, ///< key tracking: 1/3
        LpfKeyboardControl2, ///< key tracking: 2/3 (both: full)
        Env1Attack,          ///< the amplitude envelope
        Env1Decay,
        Env1Sustain,
        Env1Release,
        FltAttack, ///< the filter envelope
        FltDecay,
        FltSustain,
        FltRelease,
        LfoShape,
        LfoSync, ///< LfoSpeed as a tempo division
        LfoSpeed,
        ModSourceLeft, ///< "OSC1|OSC2|OSC3|LFO|NOISE|AMPG EG|FILTER EG|VELOCITY|PRESSURE|RANDOM"
        ModSourceRight,
        ModMix,                ///< between the two sources
        Oscillator1Modulation, ///< the bus bends oscillator 1's pitch
        FilterModulation,      ///< the bus moves the cutoff
        AnalogueNess,          ///< drift, phase spread, filter noise
        UnisonDetuneAmount,
        ModWheelParameter,    ///< the modulation amount (controller 1 writes it)
        PatchVolumeParameter, ///< output volume
        LegatoPriority,       ///< "Last|First|Low|High"
        FilterModel,          ///< "Modern|Classic"
        ExternalInputEnabled, ///< feedback on
        PitchBendUpRange,     ///< semitones, written into the patch's bend ranges
        PitchBendDownRange,
        ModWheelTrim, ///< scales the modulation amount
        Oscillator2Modulation,
        Oscillator3Modulation,
        GlobalPitchTune, ///< +-12 semitones
        LfoDirection,    ///< "Up|Down|Both"
        LfoLevel,        ///< LFO depth
        VcaModulation,   ///< the bus drives the VCA
        NumParameters
    };

    /** Deferred voice events. */
    enum VoiceEventType : std::int32_t
    {
        StartEvent = 16,
        RetriggerEvent = 1001,
    };

    /** The detune factors of the three unison voices (times the spread). */
    static constexpr float unisonDetune = 0.24f;

    MiniClone(kxDSP_Parent* parent, kxStreamInfo* info);
    ~MiniClone() override;

    /** Resets voices, notes and buffers (sized to the block here); re-applies every parameter. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** A tempo change moves a synced LFO. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    /** Notes, bends, controllers (1, 64, 120, 121, 123) and pressure; records stamped later
        in the block wait for their sample. */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;
    /** The mod wheel writes parameter 47 itself. */
    bool isSelfWrittenParameter(std::int64_t index) override { return index == ModWheelParameter; }
    /** From the instance's own table (LfoSpeed's type follows LfoSync); none outside it. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** Fades the voice out over 50 ms (the pool's steals too); it leaves when silent. */
    void stealManagedVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** Taken away by the pool: event 6, then the list lets it go. */
    void removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** The LFO and every voice into the outputs, then the declick residual. */
    void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                      std::int64_t offset) noexcept override;
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override;
    /** Listener event 6 for the voice, then removal (its last output into the residual). */
    virtual void retireVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(MiniCloneVoice); }

    // What the voices, tests and hosts read.
    std::int32_t getVoiceCount() const noexcept { return voiceCount; }
    bool isUnison() const noexcept { return unison; }
    const NoteStack& getNoteStack() const noexcept { return noteStack; }
    MiniCloneVoice* firstVoice() const noexcept { return static_cast<MiniCloneVoice*>(head); }
    const MiniCloneLfo& getLfo() const noexcept { return lfo; }
    float getBendFactor() const noexcept { return bendFactor; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getModulationAmount() const noexcept { return modulationAmount; }
    const float* getLfoBuffer() const noexcept { return lfoBuffer.data(); }
    /** The 1024-entry pitch modulation table: -17 semitones at 0, unison at 488, +17 at 976. */
    static const float* pitchTable() noexcept;
    /** The cutoff type's 101-point curve: 40 x 500^x Hz. */
    static const kxParameterType& cutoffType();

private:
    friend struct MiniCloneVoice;

    void applyParameter(std::int32_t index, float value) noexcept;
    void updateOsc3Pitch() noexcept;
    void updateLfoIncrement() noexcept;
    void updateFeedback() noexcept;
    void noteOn(const Q7MidiRecord& record) noexcept;
    /** A key went up; internal: the pedal's release of a voice it held (key + 0x80). */
    void noteOff(std::int32_t note) noexcept;
    void controller(std::int32_t number, std::int32_t value) noexcept;
    void pressure(std::int32_t key, std::int32_t value, bool allKeys) noexcept;
    bool startNote(const Q7MidiRecord& record, float detune) noexcept;
    bool retriggerVoice(const Q7MidiRecord& record, MiniCloneVoice& voice) noexcept;
    void killVoice(MiniCloneVoice& voice, std::int64_t samples) noexcept;
    bool isProcessing() const noexcept { return isDispatchingQueuedEvent(); }
    bool hasEventRoom() const noexcept { return canStartVoice() || isProcessing(); }
    void emptyVoiceEvents() noexcept;
    void renderChunk(float* left, float* right, std::int32_t n) noexcept;

    std::array<kxParameterInfo, NumParameters> parameterTable{};
    std::int32_t voiceCount = 1;
    bool unison = false;
    float glideTime = 0.01f;
    float lfoScale = 2.0f;
    float lfoOffset = -1.0f;
    float globalPitchRatio = 1.0f;
    MiniCloneVoice::Lanes pitchRatios = MiniCloneVoice::Lanes(1.0f);
    MiniCloneVoice::Lanes rangeMultipliers = MiniCloneVoice::Lanes(1.0f);
    MiniCloneVoice::Lanes modulationOff = MiniCloneVoice::Lanes(1.0f);
    std::int32_t waveforms[3] = {4, 4, 4};
    float filterModulation = 0.0f;
    float vcaModulation = 0.0f;
    std::int32_t modSourceLeft = 2;
    std::int32_t modSourceRight = 6;
    MiniCloneEnvelopeSettings ampEnvelopeSettings;
    MiniCloneEnvelopeSettings filterEnvelopeSettings;
    NoteStack noteStack;
    float sampleRate = 44100.0f;
    float bendFactor = 1.0f / 44100.0f;
    float bendSemitones = 0.0f;
    float unisonSpread = 0.001f;
    bool sustainPedal = false;
    float modulationAmount = 0.0f;
    bool voiceModeChanged = false;
    bool retriggerMode = false;
    std::int32_t glideMode = 0;
    MiniCloneVoice::Lanes mixerLevels = MiniCloneVoice::Lanes(0.0f);    ///< osc 1, osc 2, osc 3, noise
    MiniCloneVoice::Lanes filterControls = MiniCloneVoice::Lanes(0.0f); ///< cutoff, resonance
    MiniCloneVoice::Lanes outputControls = MiniCloneVoice::Lanes(0.0f); ///< feedback, gain, volume, drive
    float keyboardTracking = 0.0f;
    float lastPitch = 0.0f;
    std::int32_t lastNote = 0;
    std::int32_t lfoShapeItem = -1;
    MiniCloneLfo lfo;
    std::vector<float> lfoBuffer;
    std::vector<float> ampEnvelopeBuffer;
    std::vector<float> filterEnvelopeBuffer;
    std::vector<float> noiseBuffer;
};

} // namespace Fenn::Q7M
