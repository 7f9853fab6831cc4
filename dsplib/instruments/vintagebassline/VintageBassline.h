#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeFloat.h"
#include "dspblocks/oscillators/SampleHistory16.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/instruments/vintagebassline/VintageBasslineSoftClip.h"

namespace Fenn::Q7M {

/**
    A monophonic bass line: one band-limited oscillator (two impulse trains, the
    fundamental and a fifth, integrated into a wave that morphs from saw-with-octave
    through saw and square to sine, with a sub-octave), a resonant "boost" peak whose
    frequency follows the note and sweeps with an envelope, a 2-pole low-pass with its
    own envelope, soft or hard attack, exponential decays, a pitch attack, overdrive or
    clipping, velocity routings and glide.

    The instrument is its own single voice. It never takes voices from the patch's pool:
    the first note of a phrase asks the listener for a voice of weight 58 (event 4, then
    event 5) and the sound chain gives the claim back (event 6) once the sound has died
    away. It is also a Q7Voice so that a deferred note start can name it. Notes within a
    phrase glide (last-note priority) or, with "Env Retrigger", restart the envelopes.

    Threads: parameters, MIDI and process on the patch's audio thread; nothing allocates
    after construction.
*/
class alignas(32) VintageBassline : public VyxVoiceManagedDSP, public Q7Voice
{
public:
    /** Parameters, in the order the host sees them. */
    enum Parameter : std::int32_t
    {
        Wave = 0,       ///< saw with octave .. saw .. square .. sine
        Sub,            ///< sub-octave square level
        Fifth,          ///< fifth above level
        StartPhaseMode, ///< "Free|0 Degr|180 Degr": the oscillator's phase at a fresh start
        Glide,          ///< glide time between the notes of a phrase
        EQGain,         ///< boost peak gain
        EQFreq,         ///< boost peak frequency as a multiple of the note's
        EQEnv,          ///< boost envelope: below the middle on the gain, above it on the frequency
        Cutoff,         ///< low-pass cutoff
        Reso,           ///< low-pass resonance
        EnvMod,         ///< low-pass envelope amount, bipolar
        HPFCutoff,      ///< the oscillator's leak and the output's DC blocker
        Attack,         ///< soft (below the middle) or hard (above) attack
        AmpDecay,       ///< amplitude decay while the key is held (top: none)
        FilterDecay,    ///< filter and boost envelope decay (top: hold)
        PitchAttack,    ///< pitch drop at the note start
        Drive,          ///< drive amount
        DriveType,      ///< "Overdrive|Clip"
        VeloToAmp,      ///< velocity to level
        VeloToFilter,   ///< velocity to cutoff
        VeloToEQ,       ///< velocity to boost gain
        RetriggerEnv,   ///< notes within a phrase restart the envelopes
        PitchBendRange, ///< semitones, written into the patch's bend ranges
        Level,          ///< output level
        NumParameters
    };

    /** The weight of the instrument's voice in the listener's budget. */
    static constexpr std::int32_t voiceWeight = 58;
    /** The largest phase increment in cycles per sample: the impulses stay apart. */
    static constexpr float maxIncrement = 0.33f;

    /** Waveform display: "Saw Oct" .. "Saw" .. "Square" .. "Sine" and the mixes between. */
    class kxParameterTypeWaveform : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeWaveform() : kxParameterTypeFloat("%.2f", "", 0.0f, 1.0f) {}
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    /** Boost envelope display: "Gain n%" below the middle, "Off" at it, "Freq n%" above. */
    class kxParameterTypeEQEnv : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeEQEnv() : kxParameterTypeFloat("%.2f", "", 0.0f, 1.0f) {}
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    /** Attack display: "n% Soft" below the middle, "Neutral" at it, "n% Hard" above. */
    class kxParameterTypeAttck : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeAttck() : kxParameterTypeFloat("%.2f", "", 0.0f, 1.0f) {}
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    VintageBassline(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VintageBassline() override;

    /** Resets the sound, the notes and the queues; re-applies every parameter. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Note on (0x10, raw 0x90), note off (0x20, 0x80, and a note on of velocity 0),
        bend (0x30), controllers (0x40, 0xB0). */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;
    /** Urgency 3 frees the voice: at once when immediate, else by a quick fade. */
    void stealQuietestVoice(std::int32_t urgency, bool immediate) noexcept override;
    /** The sound chain: renders the single voice into both outputs. */
    void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                      std::int64_t offset) noexcept override;
    /** A deferred note start, unless it was cancelled since. */
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override;

    // What tests and hosts read.
    std::int32_t getClaimedVoiceId() const noexcept { return claimedVoiceId; }
    std::int32_t getNoteCountdown() const noexcept { return noteCountdown; }
    const NoteStack& getNoteStack() const noexcept { return noteStack; }
    float getWaveShape() const noexcept { return waveShape; }
    float getSineMix() const noexcept { return sineMix; }
    float getSquareGain() const noexcept { return squareGain; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    /** The phase increment of the last sample, cycles per sample. */
    float getPhaseIncrement() const noexcept { return phaseIncrement; }
    /** Wraps of the fundamental so far, and the step height of the last one. */
    std::int64_t getWrapCount() const noexcept { return wrapCount; }
    float getLastWrapStep() const noexcept { return lastWrapStep; }
    float getAmplitude() const noexcept { return amplitude; }
    bool isNoteHeld() const noexcept { return noteHeld; }
    bool isSilent() const noexcept { return attackStep == 0.0f && amplitude + smoothedAmplitude < 0.001f; }

private:
    /** Starts (or moves to) the note of record; newPhrase: no other key sounds. */
    void startNote(const Q7MidiRecord& record, bool newPhrase) noexcept;
    /** The waiting note's countdown ran out: it joins the held keys and sounds. */
    void startWaitingNote() noexcept;
    void noteOn(const Q7MidiRecord& record) noexcept;
    void noteOff(std::int32_t key) noexcept;
    void controller(std::int32_t number, std::int32_t value) noexcept;
    /** Cycles per sample of a record's pitch (key plus its semitone offsets), at most 8 kHz. */
    float frequencyOf(const Q7MidiRecord& record) const noexcept;
    void startEnvelopes(std::int32_t velocity) noexcept;
    void startAttack() noexcept;
    void clearWaitingNote() noexcept;
    /** Whether a key other than key is held: a note then continues a phrase. */
    bool holdsOtherKey(std::int32_t key) const noexcept;
    void tellVoiceEnded() noexcept;
    /** Adds a band-limited impulse at position (64ths of a sample after the event). */
    static void addImpulse(SampleHistory16& ring, float position, float height) noexcept;
    static float readRing(SampleHistory16& ring) noexcept;
    void newBoostTargets(float frequency, float gainDb) noexcept;
    /** The silent state: the last sample fades out until a waiting note starts. Answers the frame
        after which the note sounds, or -1 when the block stays silent. */
    std::int64_t renderSilence(float* left, float* right, std::int64_t frames, std::uint64_t* flags) noexcept;
    // The sound chain's steps, one sample each.
    /** The knee and makeup smoothers, and the attack. */
    void advanceSmoothersAndAttack(float smoothing) noexcept;
    /** The glide, the pitch envelope and the phases: the sample's phase increment. */
    float advancePitch() noexcept;
    /** The fundamental's and the fifth's edges into their impulse rings, at increment C. */
    void addEdges(float C) noexcept;
    /** The impulse rings through the leaky integrator, with the sines mixed in. */
    float oscillatorSample(float C) noexcept;
    /** The boost peak's envelopes, coefficients and biquad. */
    float boostSample(float x, float C, float sampleRate, float highestBoost) noexcept;
    /** The pre-filter clip and the low-pass. */
    float lowpassSample(float y, float smoothing) noexcept;
    /** The amplitude envelope and the drive. */
    float amplifyAndDrive(float filtered) noexcept;

    // Note handling.
    NoteStack noteStack;
    std::int32_t claimedVoiceId = 0;
    std::int32_t noteCountdown = 0;
    Q7MidiRecord pendingNote;
    /** Notes that were waiting to start when a later note-on of the same block took their
        place: they become held keys when the later note starts, so that releasing it
        falls back to them. */
    Q7MidiRecord replacedNotes[NoteStack::capacity];
    std::int32_t replacedCount = 0;

    // Controllers.
    float bendRatio = 1.0f;
    float modWheel = 0.0f;
    float volume = 1.0f;

    // Derived parameter values.
    float waveShape = 1.0f;
    float sineMix = 0.0f;
    float squareGain = 1.0f;
    float subLevel = 0.0f;
    float fifthLevel = 0.0f;
    std::int32_t startPhaseMode = 0;
    float glideCoefficient = 1.0f;
    float boostDb = 0.0f;
    float boostMultiplier = 1.0f;
    float boostFreqOffset = 0.0f;
    float boostFreqDepth = 0.0f;
    float boostGainOffset = 0.0f;
    float boostGainDepth = 0.0f;
    float cutoffCoefficient = 0.0f;
    float cutoffOffset = 0.0f;
    float envelopeDepth = 0.0f;
    float damping = 1.5f;
    float highPassCoefficient = 0.0f;
    float attackStart = 1.0f;
    float attackRate = 0.0f;
    float decayMultiplier = 1.0f;
    float filterDecayCoefficient = 0.0f;
    float pitchAttackAmount = 0.0f;
    float driveGain = 1.0f;
    float driveBias = 40.0f;
    float kneeGain = 0.125f;
    float makeupGain = 20.0f;
    bool clipMode = false;
    float veloToAmp = 0.0f;
    float veloToFilter = 0.0f;
    float veloToBoost = 0.0f;
    bool retriggerEnvelopes = false;
    float levelGain = 0.0f;

    // Rate constants.
    float invSampleRate = 1.0f / 44100.0f;
    float releaseCoefficient = 0.0f;
    float fastCoefficient = 0.0f;
    float releaseDecayModulation = 1.0f;
    float quickCoefficient = 0.0f;
    float noteOffCoefficient = 0.0f;
    float pitchEnvelopeDecay = 0.0f;
    float smoothingCoefficient = 0.0f;
    float levelRamp = 0.0f;

    // Oscillator.
    float targetFrequency = 0.0f;
    float glidedFrequency = 0.0f;
    float pitchEnvelope = 0.0f;
    float phaseA = 0.5f;
    float phaseB = 0.5f;
    float thresholdA = 0.5f;
    float thresholdB = 0.5f;
    bool edgeA = false;
    bool edgeB = false;
    float subState = 0.0f;
    float subSinePhase = 0.0f;
    float sinePhase = 0.0f;
    float fifthSinePhase = 0.0f;
    SampleHistory16 impulseRingA;
    SampleHistory16 impulseRingB;
    float integrator = 0.0f;
    float phaseIncrement = 0.0f;
    std::int64_t wrapCount = 0;
    float lastWrapStep = 0.0f;

    // Boost filter: target, current and step of b0, b1, b2, a1, a2.
    enum Coefficient : std::int32_t
    {
        B0 = 0,
        B1,
        B2,
        A1,
        A2,
        NumCoefficients
    };
    float boostFrequencyEnvelope = 0.0f;
    float boostGainEnvelope = 0.0f;
    float boostGainTarget = 0.0f;
    bool boostRampEnabled = false;
    float boostTarget[NumCoefficients] = {};
    float boostCurrent[NumCoefficients] = {};
    float boostStep[NumCoefficients] = {};
    float boostRampLength = 8.0f;
    std::int32_t boostRampSamples = 8;
    std::int32_t boostRampCounter = 0;
    float boostState1 = 0.0f;
    float boostState2 = 0.0f;

    VintageBasslineSoftClip preClip;
    float preClipMemory = 0.0f;

    // Low-pass.
    float cutoffEnvelope = 0.0f;
    float cutoffPeak = 0.0f;
    float cutoffBase = 0.0f;
    float cutoffRatio = 0.0f;
    float smoothedModWheel = 0.0f;
    float filterState1 = 0.0f;
    float filterState2 = 0.0f;
    float filterPreviousInput = 0.0f;
    float filterOutput = 0.0f;

    // Amplitude.
    float attackLevel = 1.0f;
    float attackStep = 0.0f;
    float amplitude = 0.0f;
    float smoothedAmplitude = 0.0f;
    float amplitudeCoefficient = 0.0f;
    float decayFactor = 0.0f;
    float decayModulation = 1.0f;
    float ampVelocity = 1.0f;
    bool retriggerFlag = false;
    bool noteHeld = false;

    // Drive.
    VintageBasslineSoftClip driveClip;
    float smoothedKneeGain = 0.125f;
    float smoothedMakeupGain = 20.0f;
    float driveCurrent = 1.0f;
    float driveClipMemory = 0.0f;
    float overdriveMemory = 0.0f;

    // Output.
    float levelCurrent = 0.0f;
    float dcState = 0.0f;
    float tail = 0.0f;
};

} // namespace Fenn::Q7M
