#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/patch/parameters/StringPool.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dspblocks/resampling/Decimator5.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/instruments/obsynth/OBSynthLfo.h"
#include "dsplib/instruments/obsynth/OBSynthSettings.h"
#include "dsplib/instruments/obsynth/OBSynthVoice.h"
#include "dsplib/instruments/shared/SequencerHost.h"
#include "dsplib/instruments/shared/StepSequencer.h"

namespace Fenn::Q7M {

class Q7Patch;

/**
    A 64-voice virtual-analog polysynth played in unison stacks of up to eight voices per
    note: two oscillators with sub and noise, a multimode filter, three envelopes in the
    "OB8" or "OBX" model, a global and a per-voice LFO, cross modulation, per-voice
    calibration deviations and drift, 1x/2x/4x oversampling, an arpeggiator and a
    four-lane, 32-step sequencer with step recording. Registered as "OBSynth" (an
    instrument); every note start costs 208 in its host's budget.

    The arpeggiator's and the sequencer's notes come back through the handler part into a
    note queue of its own, registered after the framework's. Both clocks run at the start of
    each rendered block (endBlock), so their notes fall in that block.

    Threads: midiEvent is the producer of the queues; the rendering thread owns the voices,
    the LFOs, the envelope panels, the mod wheel, the oversampling, the clocks and the output
    stage. Parameter changes and idle may come from another thread: they write the derived
    values as plain values and every parameter's value into an atomic copy, which is what the
    rendering side reads. What a change does to the rendering side is done at once on the
    thread that renders (and before the first block, with blocks kept out meanwhile, as a
    parameter block keeps them); from any other thread it is left as a request (one bit per
    parameter) that the next block's start carries out, as are a lowered polyphony's steals,
    the arpeggiator's voice kills and a changed oversampling's filter reset.
*/
class OBSynth : public SequencerHost<Q7VyxSynth<64, 8>, 719, Midi::StepSequencer<32, 4>>
{
public:
    using Voice = OBSynthVoice;
    using Sequencer = Midi::StepSequencer<32, 4>;
    using Settings = OBSynthSettings;

    enum Parameter : std::int32_t
    {
        Polyphony = 0,
        VoicesPitchCalibration = 1,
        VoicesPanCalibration = 2,
        VoicesPhaseCalibration = 3,
        VoicesPulseWidthCalibration = 4,
        VoicesCutoffCalibration = 5,
        VoicesPortamentoCalibration = 6,
        VoicesEnvCalibration = 7,
        VoicesLfoCalibration = 8,
        PitchStability = 9,
        GlideMode = 10,
        GlideTime = 11,
        GlideThreshold = 12,
        OutputVolume = 13,
        PanSpread = 14,
        PanSpreadMode = 15,
        PanSpreadTime = 16,
        Osc1Frequency = 17,
        Osc1Shape = 18,
        OscSync = 19,
        Osc1PW = 20,
        Osc2Frequency = 21,
        Osc2Detune = 22,
        Osc2Shape = 23,
        Osc2LFO = 24,
        Osc2PW = 25,
        Osc1Mix = 26,
        Osc2Mix = 27,
        SubShape = 28,
        SubMix = 29,
        NoiseMix = 30,
        FltCutoff = 31,
        FltRez = 32,
        FltMode = 33,
        FltBandPassXfade = 34,
        FltPoleXfade = 35,
        Env1Model = 36,
        Env1Mode = 37,
        Env1TempoSync = 38,
        Env1Attack = 39,
        Env1Decay = 40,
        Env1Sustain = 41,
        Env1Release = 42,
        FltEnvModel = 43,
        FltEnvMode = 44,
        FltEnvTempoSync = 45,
        FltDelay = 46,
        FltAttack = 47,
        FltDecay = 48,
        FltSustain = 49,
        FltRelease = 50,
        FltEnvAmount = 51,
        Env3Model = 52,
        Env3Mode = 53,
        Env3TempoSync = 54,
        Env3Delay = 55,
        Env3Attack = 56,
        Env3Decay = 57,
        Env3Sustain = 58,
        Env3Release = 59,
        Env3Amount = 60,
        Env3GlobalLfoOnOff = 61,
        Env3Osc1PitchOnOff = 62,
        Env3Osc2PitchOnOff = 63,
        Env3CutoffOnOff = 64,
        Env3ResonanceOnOff = 65,
        Env3Osc1PWOnOff = 66,
        Env3Osc2PWOnOff = 67,
        Env3Osc1ShapeOnOff = 68,
        Env3Osc2ShapeOnOff = 69,
        Env3Osc1LevelOnOff = 70,
        Env3Osc2LevelOnOff = 71,
        Env3SubLevelOnOff = 72,
        Env3NoiseLevelOnOff = 73,
        Env3GlobalLfoAmount = 74,
        Env3Osc1PitchAmount = 75,
        Env3Osc2PitchAmount = 76,
        Env3CutoffAmount = 77,
        Env3ResonanceAmount = 78,
        Env3Osc1PWAmount = 79,
        Env3Osc2PWAmount = 80,
        Env3Osc1ShapeAmount = 81,
        Env3Osc2ShapeAmount = 82,
        Env3Osc1LevelAmount = 83,
        Env3Osc2LevelAmount = 84,
        Env3SubLevelAmount = 85,
        Env3NoiseLevelAmount = 86,
        NotePriority = 87,
        PitchBendUpRange = 88,
        PitchBendDownRange = 89,
        PitchBendOscMode = 90,
        ModWheelParameter = 91,
        Oversampling = 92,
        Osc2KeyboardFollow = 93,
        XModGlobalAmount = 94,
        Osc2XModTargetOsc1LevelOnOff = 95,
        Osc2XModTargetOsc1PhaseOnOff = 96,
        Osc2XModTargetOsc1PitchOnOff = 97,
        Osc2XModTargetOsc1ShapeOnOff = 98,
        Osc2XModTargetOsc1PWOnOff = 99,
        Osc1XModTargetOsc2PhaseOnOff = 100,
        Osc2XModTargetFltCutoffOnOff = 101,
        Osc2XModTargetFltModeOnOff = 102,
        Osc2XModTargetFltBPmixOnOff = 103,
        Osc2XModTargetOsc1Level = 104,
        Osc2XModTargetOsc1Phase = 105,
        Osc2XModTargetOsc1Pitch = 106,
        Osc2XModTargetOsc1Shape = 107,
        Osc2XModTargetOsc1PW = 108,
        Osc1XModTargetOsc2Phase = 109,
        Osc2XModTargetFltCutoff = 110,
        Osc2XModTargetFltMode = 111,
        Osc2XModTargetFltBPmix = 112,
        GlobalLfoShape = 113,
        GlobalLfoSpeed = 114,
        GlobalLfoSync = 115,
        GlobalLfoRetrigger = 116,
        GlobalLfoDirection = 117,
        GlobalLfoGlobalDepth = 118,
        GlobalLfoOsc1PitchOnOff = 119,
        GlobalLfoOsc2PitchOnOff = 120,
        GlobalLfoOsc1PWOnOff = 121,
        GlobalLfoOsc2PWOnOff = 122,
        GlobalLfoOsc1ShapeOnOff = 123,
        GlobalLfoOsc2ShapeOnOff = 124,
        GlobalLfoOsc1LevelOnOff = 125,
        GlobalLfoOsc2LevelOnOff = 126,
        GlobalLfoSubLevelOnOff = 127,
        GlobalLfoNoiseLevelOnOff = 128,
        GlobalLfoCutoffOnOff = 129,
        GlobalLfoFilterModeOnOff = 130,
        GlobalLfoFilterModeBPMixOnOff = 131,
        GlobalLfoVoicePanOnOff = 132,
        GlobalLfoOsc1PitchAmount = 133,
        GlobalLfoOsc2PitchAmount = 134,
        GlobalLfoOsc1PWAmount = 135,
        GlobalLfoOsc2PWAmount = 136,
        GlobalLfoOsc1ShapeAmount = 137,
        GlobalLfoOsc2ShapeAmount = 138,
        GlobalLfoOsc1LevelAmount = 139,
        GlobalLfoOsc2LevelAmount = 140,
        GlobalLfoSubLevelAmount = 141,
        GlobalLfoNoiseLevelAmount = 142,
        GlobalLfoCutoffAmount = 143,
        GlobalLfoFilterModeAmount = 144,
        GlobalLfoFilterModeBPMixAmount = 145,
        GlobalLfoVoicePanAmount = 146,
        VelocityOsc1LevelAmount = 147,
        VelocityOsc2LevelAmount = 148,
        VelocitySubLevelAmount = 149,
        VelocityNoiseLevelAmount = 150,
        VelocityCutoffAmount = 151,
        VelocityResonanceAmount = 152,
        VelocityEnv1Attack = 153,
        VelocityEnv2Attack = 154,
        VelocityEnv3Attack = 155,
        VelocityEnv1Decay = 156,
        VelocityEnv2Decay = 157,
        VelocityEnv3Decay = 158,
        KeyTrackOsc1LevelAmount = 159,
        KeyTrackOsc2LevelAmount = 160,
        KeyTrackSubLevelAmount = 161,
        KeyTrackNoiseLevelAmount = 162,
        KeyTrackCutoffAmount = 163,
        KeyTrackResonanceAmount = 164,
        KeyTrackEnv1Attack = 165,
        KeyTrackEnv2Attack = 166,
        KeyTrackEnv3Attack = 167,
        KeyTrackEnv1Decay = 168,
        KeyTrackEnv2Decay = 169,
        KeyTrackEnv3Decay = 170,
        KeyTrackVoicePanAmount = 171,
        ModWheelGlobalLfoAmount = 172,
        ModWheelGlobalLfoSpeedAmount = 173,
        ModWheelVoiceLfoAmount = 174,
        ModWheelVoiceLfoSpeedAmount = 175,
        ModWheelCutoffAmount = 176,
        ModWheelResonanceAmount = 177,
        ModWheelFilterModeAmount = 178,
        ModWheelFilterModeBPMixAmount = 179,
        ModWheelUnisonDetuneAmount = 180,
        AftertouchGlobalLfoAmount = 181,
        AftertouchVoiceLfoAmount = 182,
        AftertouchCutoffAmount = 183,
        AftertouchResonanceAmount = 184,
        AftertouchFilterModeAmount = 185,
        AftertouchFilterModeBPMixAmount = 186,
        ModWheelOsc1PWAmount = 187,
        ModWheelOsc2PWAmount = 188,
        UnisonVoices = 189,
        UnisonDetuneAmount = 190,
        GlideTimeMode = 191,
        VoiceLfoShape = 192,
        VoiceLfoSpeed = 193,
        VoiceLfoSync = 194,
        VoiceLfoOneShot = 195,
        VoiceLfoDirection = 196,
        VoiceLfoGlobalDepth = 197,
        VoiceLfoDelay = 198,
        VoiceLfoRamp = 199,
        VoiceLfoOsc1PitchOnOff = 200,
        VoiceLfoOsc2PitchOnOff = 201,
        VoiceLfoOsc1PWOnOff = 202,
        VoiceLfoOsc2PWOnOff = 203,
        VoiceLfoOsc1ShapeOnOff = 204,
        VoiceLfoOsc2ShapeOnOff = 205,
        VoiceLfoOsc1LevelOnOff = 206,
        VoiceLfoOsc2LevelOnOff = 207,
        VoiceLfoSubLevelOnOff = 208,
        VoiceLfoNoiseLevelOnOff = 209,
        VoiceLfoCutoffOnOff = 210,
        VoiceLfoResonanceOnOff = 211,
        VoiceLfoFilterModeOnOff = 212,
        VoiceLfoFilterModeBPMixOnOff = 213,
        VoiceLfoVoicePanOnOff = 214,
        VoiceLfoOsc1PitchAmount = 215,
        VoiceLfoOsc2PitchAmount = 216,
        VoiceLfoOsc1PWAmount = 217,
        VoiceLfoOsc2PWAmount = 218,
        VoiceLfoOsc1ShapeAmount = 219,
        VoiceLfoOsc2ShapeAmount = 220,
        VoiceLfoOsc1LevelAmount = 221,
        VoiceLfoOsc2LevelAmount = 222,
        VoiceLfoSubLevelAmount = 223,
        VoiceLfoNoiseLevelAmount = 224,
        VoiceLfoCutoffAmount = 225,
        VoiceLfoResonanceAmount = 226,
        VoiceLfoFilterModeAmount = 227,
        VoiceLfoFilterModeBPMixAmount = 228,
        VoiceLfoVoicePanAmount = 229,
        ModWheelMin = 230,
        ModWheelMax = 231,
        VelocityFilterModeAmount = 232,
        VelocityFilterModeBPMixAmount = 233,
        SubPhase = 234,
        GlobalLfoSteps = 235,
        GlobalLfoStep1 = 236,
        GlobalLfoStep2 = 237,
        GlobalLfoStep3 = 238,
        GlobalLfoStep4 = 239,
        GlobalLfoStep5 = 240,
        GlobalLfoStep6 = 241,
        GlobalLfoStep7 = 242,
        GlobalLfoStep8 = 243,
        GlobalLfoStep9 = 244,
        GlobalLfoStep10 = 245,
        GlobalLfoStep11 = 246,
        GlobalLfoStep12 = 247,
        GlobalLfoStep13 = 248,
        GlobalLfoStep14 = 249,
        GlobalLfoStep15 = 250,
        GlobalLfoStep16 = 251,
        VoiceLfoSteps = 252,
        VoiceLfoStep1 = 253,
        VoiceLfoStep2 = 254,
        VoiceLfoStep3 = 255,
        VoiceLfoStep4 = 256,
        VoiceLfoStep5 = 257,
        VoiceLfoStep6 = 258,
        VoiceLfoStep7 = 259,
        VoiceLfoStep8 = 260,
        VoiceLfoStep9 = 261,
        VoiceLfoStep10 = 262,
        VoiceLfoStep11 = 263,
        VoiceLfoStep12 = 264,
        VoiceLfoStep13 = 265,
        VoiceLfoStep14 = 266,
        VoiceLfoStep15 = 267,
        VoiceLfoStep16 = 268,
        ArpeggiatorStepSeqSyncToDaw = 269,
        ArpeggiatorOn = 270,
        ArpeggiatorSync = 271,
        ArpeggiatorSpeed = 272,
        ArpeggiatorRange = 273,
        ArpeggiatorHold = 274,
        ArpeggiatorGate = 275,
        ArpeggiatorPlayMode = 276,
        ArpeggiatorPattern = 277,
        ArpeggiatorStride = 278,
        ArpeggiatorStrideReset = 279,
        ArpeggiatorSwing = 280,
        StepSequencerOn = 281,
        StepSequencerPlayback = 282,
        StepSequencerRecord = 283,
        StepSequencerTimeShiftLeft = 284,
        StepSequencerTimeShiftRight = 285,
        StepSequencerCurrentStep = 286,
        StepSequencerNumPlaybackSteps = 287,
        VelocityOsc1PitchAmount = 580,
        VelocityOsc2PitchAmount = 581,
        VelocityFltEnvAmount = 582,
        VelocityEnv3Amount = 583,
        Env3FltModeOnOff = 584,
        Env3FltModeAmount = 585,
        StepSequencerTie = 714,
        StepSequencerLegato = 715,
        StepSequencerRest = 716,
        StepSequencerClear = 717,
        StepSequencerLocked = 718,
        StepNote = 288,      ///< 288..415: note of lane L, step s at 288 + 32 (L - 1) + s - 1
        StepVelocity = 416,  ///< 416..543
        StepGate = 544,      ///< 544..575: the gate of step s
        LaneTranspose = 576, ///< 576..579
        LaneEnable = 586,    ///< 586..713
        NumParameters = 719
    };

    static constexpr std::int32_t numVoices = 64;
    static constexpr std::int32_t voiceWeight = 208;
    static constexpr std::int32_t numSteps = 32;
    static constexpr std::int32_t numLanes = 4;

    OBSynth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~OBSynth() override;

    // --- kxDSP
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    bool midiEvent(const void* event) override;
    /** The defaults, without hooks (as the base does), in the rendering side's copy too. */
    void resetToDefaults() override;
    bool isSelfWrittenParameter(std::int64_t index) override;

    // --- The framework's hooks
    void beginBlock(std::int64_t numSamples) noexcept override;
    void applyParameterBlock(const float* block) override;
    void parameterChanged(std::int64_t index, float value) override;
    bool renderVoices(float** inputs, float** outputs, std::int64_t frames, std::int64_t offset) noexcept override;
    void controlChange(const Q7MidiRecord& record) override;
    void resetAllControllers() override;
    void keyPressure(const Q7MidiRecord& record) override;
    void channelPressure(const Q7MidiRecord& record) override;
    void pitchBend(const Q7MidiRecord& record) override;
    void tempoChangedHook() override;

    /** The per-block work (the arpeggiator's or the sequencer's clock for n samples). */
    void endBlock(std::int64_t n) noexcept;

    // --- What the voices read
    const Settings& settings() const noexcept { return derived; }
    float getValue(std::int32_t index) const noexcept { return renderingValue(index); }
    /** The pan pattern's next position (-1..1) for a starting voice. */
    float nextPanPosition() noexcept;
    /** The next value of the instrument's own generator, 0..1. */
    float nextRandom() noexcept;
    float& spreadPosition() noexcept { return currentSpread; }
    /** Processing-rate pitch factors of osc 1 and osc 2 (bend over the processing rate). */
    float bendFactor(std::int32_t osc) const noexcept;
    float bendSemitones() const noexcept { return bend; }
    std::int32_t& lastNote() noexcept { return lastPlayedNote; }
    /** The frequency and note (glide included) the last note's voice plays: where a glide starts. */
    float& lastFrequency() noexcept { return lastPlayedFrequency; }
    float& rememberedNote() noexcept { return lastPlayedPitch; }
    std::int32_t heldKeyCount() const noexcept { return static_cast<std::int32_t>(noteStack.size()); }
    bool cutVoiceForNote() const noexcept { return stoleVoice; }
    std::int64_t samplesSinceLastNote() const noexcept { return samplesSinceNoteOn; }
    float* envelopeBuffer(std::int32_t e) noexcept { return scratch[static_cast<std::size_t>(e)].data(); }
    float* noiseBuffer() noexcept { return scratch[3].data(); }
    const float* globalLfoBuffer() const noexcept { return lfoBuffer.data(); }
    /** The rate of the LFO of speed row rate, mod-wheel row amount and sync row sync, in Hz. */
    float lfoRateHz(std::int32_t rate, std::int32_t amount, std::int32_t sync) const noexcept;
    /** Seconds of the tempo-sync division item (1..17) at the host's tempo; 0 without one. */
    float syncSeconds(std::int32_t item) const noexcept;
    /** A voice's LFO as the parameters set it, at its note start. */
    void setUpVoiceLfo(OBSynthLfo& lfo, float deviation) const noexcept;

    /** The cutoff in hertz of a normalised value (40 Hz .. 20 kHz over 101 points). */
    static float cutoffHz(float x) noexcept;

    // --- What tests read
    const OBSynthLfo& getGlobalLfo() const noexcept { return globalLfo; }
    const Voice& getVoice(std::int32_t i) const noexcept { return voices[static_cast<std::size_t>(i)]; }
    std::int32_t getUnisonCount() const noexcept { return static_cast<std::int32_t>(unisonManager.getUnisonCount()); }
    bool getLegato() const noexcept { return legatoMode; }
    bool getLegatoReturn() const noexcept { return returnToHeldNote; }
    float getTimeStep() const noexcept { return timeStep; }
    std::int32_t getOversampling() const noexcept { return derived.oversampling; }
    const UnisonVoiceManager<64, 8>& getUnisonManager() const noexcept { return unisonManager; }

private:
    /**
        Whether a parameter hook writes the rendering side now (direct): on the thread that
        renders, inside setStreamInfo (no block overlaps it), or before any block rendered,
        with blocks muted while the hook writes; elsewhere it leaves a request instead.
    */
    class RenderingAccess
    {
    public:
        explicit RenderingAccess(OBSynth& owner) noexcept;
        ~RenderingAccess();
        RenderingAccess(const RenderingAccess&) = delete;
        RenderingAccess& operator=(const RenderingAccess&) = delete;

        bool direct = false;

    private:
        OBSynth& owner;
        bool unmute = false;
    };

    static constexpr std::size_t requestWords = (NumParameters + 63) / 64;

    void buildDescriptors();
    void applyModWheel(float x) noexcept;
    void updateGlobalLfoRate() noexcept;
    void updateVoiceLfoRates() noexcept;
    void updateStepLength() noexcept;
    void updateRouting(std::int32_t index) noexcept;
    void setOversampling(std::int32_t factor) noexcept;
    void applyPriority() noexcept;
    void resetOutputFilters() noexcept;
    void refreshEnvelopes(std::int32_t e) noexcept;
    /** The parameter side of a change: derived values, descriptors, the switches that
        exclude each other, the sequence's buttons. */
    void applyParameterSide(std::int32_t i, float x);
    bool applySequencerParameter(std::int32_t i, float x);
    /** Whether the change has a part on the rendering side. */
    bool reachesRenderingSide(std::int32_t i, float x) const noexcept;
    /** The rendering side of a change, from the atomic copy of the values. */
    void changeRenderingSide(std::int32_t i) noexcept;
    bool changeSequencer(std::int32_t i, float x) noexcept;
    bool applyEnvelopeParameter(std::int32_t i, float x);
    void moveTransport(bool recordRow) noexcept;
    void clearSequence();
    void shiftSequence(bool left);
    void tieOrRest(std::int32_t note);
    void recordKey(std::int32_t note, std::int32_t velocity, std::int64_t offset);
    void carryOutRequests() noexcept;
    void keyPressed(const Q7MidiRecord& record) noexcept override;
    /** At a block's start: this thread is the one that renders from now on. */
    void claimRendering() noexcept;
    void leaveRequest(std::int32_t index) noexcept;
    void carryOutParameterRequests() noexcept;
    void mirrorValues() noexcept;
    float renderingValue(std::int32_t index) const noexcept
    {
        return renderingValues[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }

    StringPool strings;
    Settings derived;
    std::int32_t priorityMode = 0;
    float timeStep = 1.0f / 44100.0f;
    float bend = 0.0f;
    float rawModWheel = 0.0f;
    /** Whether leaving record mode sets the step count (not while a stream change reapplies values). */
    std::atomic<bool> lengthFromRecording{false};
    Q7Patch* patch = nullptr;

    std::array<std::vector<float>, 4> scratch;
    std::vector<float> lfoBuffer;
    std::vector<float> oversampledLeft;
    std::vector<float> oversampledRight;
    std::int64_t chunkFrames = 512;

    OBSynthLfo globalLfo;
    using Lanes = VSimd<float, 2>;
    Tamber::Dsp::Decimator5<Lanes> firstStage;
    Tamber::Dsp::Decimator5<Lanes> secondStage;
    float dcCoefficient = 0.0f;
    float dcInLeft = 0.0f, dcInRight = 0.0f, dcOutLeft = 0.0f, dcOutRight = 0.0f;

    std::uint32_t randomA = 0x70F4F854u;
    std::uint32_t randomB = 0xE1E9F0A7u;
    std::int32_t panCounter = 0;
    float currentSpread = 0.0f;
    std::int32_t lastPlayedNote = -1;
    float lastPlayedFrequency = 0.0f;
    float lastPlayedPitch = -1.0f;

    std::array<Voice, numVoices> voices;
    /** Whether midiEvent's keys go to the arpeggiator (and the recorder) only. */
    std::atomic<bool> keysToArpeggiator{false};

    // Requests of the parameter side, carried out at the next block's start.
    std::atomic<std::int32_t> stealLimit{-1};
    std::atomic<bool> killForArpeggiator{false};
    std::atomic<bool> outputFiltersStale{false};
    /** Every parameter's value as the rendering side reads it. */
    std::array<std::atomic<float>, NumParameters> renderingValues{};
    /** Parameters whose rendering-side part waits for the next block, one bit each. */
    std::array<std::atomic<std::uint64_t>, requestWords> renderingRequests{};
    /** The thread that rendered the last block; none before the first. */
    std::atomic<std::thread::id> renderingThread{};
};

static_assert(OBSynth::NumParameters == 719, "the kit's table has a row per parameter");

} // namespace Fenn::Q7M
