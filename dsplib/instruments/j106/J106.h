#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/effects/modulation/JunoChorusCore.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dsplib/instruments/j106/J106EnvelopeTimes.h"
#include "dsplib/instruments/j106/J106Voice.h"
#include "dsplib/instruments/shared/ArpeggiatorHost.h"

namespace Fenn::Q7M {

class Q7Patch;

/**
    A polyphonic virtual-analog synthesizer of up to 32 voices: four oscillator lanes per
    voice (saw, pulse with width modulation, sub-octave square) in single, unison or chord
    mode, noise, a saturating low-pass run at twice the rate, two envelopes, one LFO for
    all voices, an arpeggiator, then an emphasis filter, a high-pass and a stereo chorus.
    Registered as "J106" (an instrument); every voice costs 125 in its host's budget.

    The arpeggiator's notes come back through the handler part into a note queue of
    their own, registered after the framework's, so that at equal stamps keys go first.
    Its clock runs at the start of each rendered block, so its notes fall in that block.

    Threads: midiEvent is the producer of the queues (keys reach the arpeggiator through
    one of them); the rendering thread owns the voices, the arpeggiator and the output
    stage. Parameter changes may come from another thread: the derived values are plain
    floats, and what touches voices or held keys (Polyphony, ArpeggiatorOnOff,
    ArpeggiatorHold, ChordModeRecord, the envelope times, the LFO's delay, ramp, shape
    and trigger) is left as a request that the next block carries out. What the rendering
    thread writes of its own parameters (pedal, mod wheel, a recorded chord) takes effect at
    once and reaches the parameter values at the next idle.
*/
class J106 : public ArpeggiatorHost<Q7VyxSynth<64, 0>, 65>
{
public:
    using Voice = J106Voice;

    enum Parameter : std::int32_t
    {
        OutputVolume = 0,
        Polyphony,
        AnalogueNess,
        GlideMode,
        GlideTime,
        OscVoiceMode,
        UnisonDetuneAmount,
        Osc1Saw,
        Osc1Pulse,
        SubOn,
        SubLevel,
        NoiseLevel,
        PulseWidthModulation,
        LfoPitchModulationAmount,
        PulseWidthModulationSource,
        ChordModeRecord,
        ChordModeShift1,
        ChordModeShift2,
        ChordModeShift3,
        VcfCutoff,
        VcfReso,
        VcfKeyboardAmount,
        VcfEnvAmount,
        VcfLfoAmount,
        VcfEnvInvert,
        VcfVelocity,
        HpfFrequency,
        VcaMode,
        VcaVelocity,
        EnvAttack,
        EnvDecay,
        EnvSustain,
        EnvRelease,
        Env2Attack,
        Env2Decay,
        Env2Sustain,
        Env2Release,
        LfoShape,
        LfoSync,
        LfoResync,
        LfoSpeed,
        LfoDelay,
        LfoRamp,
        LfoTriggerMode,
        LfoTrigger,
        ModWheelParameter,
        PitchBendUpRange,
        PitchBendDownRange,
        ModWheelLfoDco,
        ModWheelLfoVcf,
        PitchBendVcf,
        ChorusMode1,
        ChorusMode2,
        ChorusNoiseOnOff,
        ChorusDryWetMix,
        ArpeggiatorOnOff,
        ArpeggiatorSync,
        ArpeggiatorSpeed,
        ArpeggiatorRange,
        ArpeggiatorHold,
        ArpeggiatorGate,
        ArpeggiatorMode,
        FilterSaturation,
        FilterDrive,
        NoiseModel,
        NumParameters
    };

    static constexpr std::int32_t numVoices = 64;
    static constexpr std::int32_t voiceWeight = 125;
    /** The oscillator modes of OscVoiceMode. */
    enum VoiceMode : std::int32_t
    {
        Single = 0,
        Unison = 1,
        Chord = 2
    };
    /** Chorus hiss level while ChorusNoiseOnOff is on. */
    static constexpr float chorusHiss = 0.0005f;

    J106(kxDSP_Parent* parent, kxStreamInfo* info);
    ~J106() override;

    // --- kxDSP
    bool setStreamInfo(kxStreamInfo* info) override;
    bool midiEvent(const void* event) override;
    void idle() override;
    bool isSelfWrittenParameter(std::int64_t index) override;

    // --- The framework's hooks
    void beginBlock(std::int64_t numSamples) noexcept override;
    void parameterChanged(std::int64_t index, float value) override;
    void parameterBlockApplied() override;
    bool renderVoices(float** inputs, float** outputs, std::int64_t frames, std::int64_t offset) noexcept override;
    void processOutput(float** outputs, std::int64_t frames, std::uint64_t* flags,
                       std::int64_t offset) noexcept override;
    bool getSustain() const noexcept override;
    void setSustain(bool down) noexcept override;
    void controlChange(const Q7MidiRecord& record) override;
    void resetAllControllers() override;
    void pitchBend(const Q7MidiRecord& record) override;
    void tempoChangedHook() override;

    /** One LFO value (unipolar), advancing its phase. */
    float tickLfo() noexcept;

    // What the voices read.
    struct Settings
    {
        float laneRatios[4] = {1, 1, 1, 1};
        float laneGains[4] = {1, 0, 0, 0};
        float unisonRatios[4] = {1, 1, 1, 1};
        float chordRatios[4] = {1, 1, 1, 1};
        float sawOn = 1.0f;
        float pulseOn = 0.0f;
        float subGain = 0.0f;
        float noiseAmount = 0.0f;
        float pwm[4] = {0, 0, 0, 0}; ///< manual, LFO, envelope 1, envelope 2
        float lfoPitchAmount = 0.0f;
        float cutoffResonance[4] = {1, 0, 0, 0}; ///< lane 0 cutoff, lane 1 resonance
        float keyboardAmount = 0.0f;
        float filterEnvAmount = 0.0f;
        float lfoFilterAmount = 0.0f;
        float saturation = 0.55f;
        float saturationInverse = 1.0f / 0.55f;
        float drive = 1.0f;
        float vcaWeights[3] = {1, 0, 0};
        J106EnvelopeTimes envelopes[2];
        std::int32_t glideMode = 0;
        float glideTime = 0.01f;
        std::int32_t lfoDelay = 0;
        std::int32_t lfoRamp = 0;
        float modWheel = 0.0f;
        float bentPeriod = 1.0f / 44100.0f;
        float bend = 0.0f;
        float rawBend = 0.0f;
        float gateDecay = 0.5f;
        float sampleRate = 44100.0f;
        float period = 1.0f / 44100.0f;
    };

    const Settings& getSettings() const noexcept { return settings; }
    float getValue(std::int32_t index) const noexcept { return values[index]; }
    const float* lfoValues() const noexcept { return lfoBuffer.data(); }
    float* envelopeBuffer(std::int32_t which) noexcept { return which == 0 ? env1Buffer.data() : env2Buffer.data(); }
    const float* noiseValues() const noexcept { return noiseBuffer.data(); }
    std::int32_t getHeldKeyCount() const noexcept { return static_cast<std::int32_t>(noteStack.size()); }
    /** The portamento memory: key, frequency and pitch of the most recent voice. */
    std::int32_t lastNote = -1;
    float lastFrequency = 0.0f;
    float lastPitch = 0.0f;

    // What tests read.
    const JunoChorusCore& getChorus() const noexcept { return chorus; }
    float getChorusHiss() const noexcept { return hissLevel; }
    float getLfoIncrement() const noexcept { return lfoIncrement; }
    float getLfoPhase() const noexcept { return lfoPhase; }
    float getHighPassCoefficient() const noexcept { return highPassCoefficient; }
    std::int32_t getArpStepLength() const noexcept { return arp.stepLength; }
    const Voice& getVoice(std::int32_t i) const noexcept { return voices[static_cast<std::size_t>(i)]; }

    /** The shared pitch table 2^(2i/976 - 1), 1024 entries. */
    static const float* pitchTable() noexcept;
    /** The cutoff in hertz of a normalised cutoff (40 × 2250^c over 101 points). */
    static float cutoffHz(float c) noexcept;
    /** The points cutoffHz interpolates: 101 of them and the last once more, so that the
        voices read them inline. */
    static const float* cutoffTable() noexcept;

private:
    /** What a parameter hook leaves for the voices and the LFO, one bit each. */
    enum VoiceRequest : std::uint32_t
    {
        // Bits 0..5: envelope (which) × stage (attack, decay, release).
        RequestSustain1 = 1u << 6,
        RequestSustain2 = 1u << 7,
        RequestLfoDelay = 1u << 8,
        RequestLfoRamp = 1u << 9,
        RequestLfoShape = 1u << 10,
        RequestLfoTrigger = 1u << 11,
    };
    static constexpr std::uint32_t envelopeStageRequest(std::int32_t which, std::int32_t stage) noexcept
    {
        return 1u << static_cast<std::uint32_t>(3 * which + stage);
    }
    void request(std::uint32_t bits) noexcept { voiceRequests.fetch_or(bits, std::memory_order_acq_rel); }

    /** The own parameters the rendering thread writes. */
    enum SelfWrite : std::int32_t
    {
        SelfModWheel = 0,
        SelfHold,
        SelfShift1,
        SelfShift2,
        SelfShift3,
        NumSelfWrites
    };

    void applyVoiceMode() noexcept;
    /** A sync switch gives its rate the divisions or hertz; the listener learns it. */
    void switchRateType(std::int32_t index, bool synced) noexcept;
    /** A rate in hertz: the speed's value, or its division at the stream's tempo (0 without one). */
    float rateOf(std::int32_t speed, std::int32_t sync) const noexcept;
    void updateLfoIncrement() noexcept;
    void updateArpStepLength() noexcept;
    void updateChorus(bool glide) noexcept;
    void resetLfoPhase() noexcept;
    /** The audio thread's side of the requests the parameter hooks leave. */
    void carryOutRequests() noexcept;
    /** Hands what changed of the envelopes and the LFO to the sounding voices. */
    void carryOutVoiceRequests(std::uint32_t bits) noexcept;
    void recordChord() noexcept;
    void writeOwnParameter(std::int32_t index, float value);
    /** From the rendering thread: a value of an own parameter for idle to publish. */
    void leaveSelfWrite(SelfWrite which, float value) noexcept
    {
        selfWrites[which].store(value, std::memory_order_release);
    }
    void keyPressed(const Q7MidiRecord& record) noexcept override;

    Settings settings;
    std::array<Voice, numVoices> voices;
    Q7Patch* patch = nullptr;

    std::vector<float> lfoBuffer;
    std::vector<float> env1Buffer;
    std::vector<float> env2Buffer;
    std::vector<float> noiseBuffer;

    // LFO
    float lfoIncrement = 0.0f;
    float lfoPhase = 0.0f;
    float randomCurrent = 0.0f;
    float randomPrevious = 0.0f;
    std::int32_t lfoShape = 3;
    float lfoOutput = 0.5f;
    bool lfoManual = false;
    bool lfoGate = true;

    // Noise and output stage
    float noiseState = 0.0f;
    float noiseCoefficient = 0.0f;
    float emphasis1 = 0.0f;
    float emphasis2 = 0.0f;
    float highPassCoefficient = 0.0f;
    float highPassInput = 0.0f;
    float highPassOutput = 0.0f;
    JunoChorusCore chorus;
    std::int32_t chorusMode = 0;
    float hissLevel = 0.0f;

    // The rendering thread's arpeggiator settings, taken from the parameter side at each block.
    bool arpOn = false;
    std::atomic<bool> arpRequestedOn{false};
    /** Requests of the parameter hooks, carried out at the next block start. */
    std::atomic<std::int32_t> polyphonyRequest{-1};
    std::atomic<bool> arpSwitchedOn{false};
    std::atomic<bool> arpStopRequest{false};
    std::atomic<bool> chordRecordRequest{false};
    /** VoiceRequest bits: envelope times, LFO delay, ramp, shape and trigger for the voices. */
    std::atomic<std::uint32_t> voiceRequests{0};
    /** Values the rendering thread wrote for its own parameters (pedal, mod wheel, recorded
        chord), published by the next idle; -1 for none. */
    std::array<std::atomic<float>, NumSelfWrites> selfWrites{};
    std::atomic<std::int32_t> holdRequest{-1};
    /** Whether a voice rendered in the block (the output stage's test for silence). */
    bool renderedThisBlock = false;
};

static_assert(J106::NumParameters == 65, "the kit's table has a row per parameter");

} // namespace Fenn::Q7M
