#pragma once

#include <cstdint>

#include "dspblocks/shaping/AntialiasedClipper.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyBlitOscillator.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyQuadOscillator.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolySettings.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolySyncOscillator.h"

namespace Fenn::Q7M {

/**
    One AnaloguePoly note: oscillator 1 (single or quad), sub oscillator, oscillator 2
    with EQ and drive, mixer with ring modulation and drive, the variable-slope low-pass
    with its saturating band-pass resonance, the amplifier with "Amp Shape", "Doubling"
    and the stereo output. Modulation and coefficients are computed once per control
    tick (1 ms) and ramped per sample. The record lives in the patch's voice pool,
    doubling ring included, so playing allocates nothing.

    Threads: the patch's audio thread.
*/
struct AnaloguePolyVoice : Q7Voice
{
    /** Samples of the doubling ring. */
    static constexpr std::int32_t ringSize = 10000;
    /** Envelope stages of the filter and amp envelopes. */
    enum EnvelopeStage : std::int32_t
    {
        Attack = 0,
        Decay,
        Release,
        Kill
    };
    /** Voice states. */
    static constexpr std::int32_t stateDead = 0, stateReleased = 1, stateSustained = 2, stateHeld = 4;

    /** A filter or amp envelope: level, target, stage limit and stage. */
    struct Envelope
    {
        float level = 0.0f;
        float target = 0.0f;
        float limit = 1.0f;
        std::int32_t stage = Attack;
    };

    /** A voice LFO: phase -1..1, S&H position, drift state and fade. */
    struct Lfo
    {
        float phase = 0.0f;
        std::int32_t sampleAndHold = 0;
        std::int32_t shape = 0;
        bool sync = false;
        std::int32_t driftCounter = 0;
        float driftPrevious = 0.0f;
        float driftCurrent = 0.0f;
        float driftSeed = 0.0f;
        float fade = 1.0f;
        float fadeStep = 0.0f;
        float fadeTarget = 1.0f;
        bool fading = false;
        float value = 0.0f;
    };

    /** Starts a new note (the event's key, velocity, transpose, detune and gain) delayed by delay samples;
        glideSource is the pitch to glide from (-1000 for none). */
    void start(const Q7MidiRecord& event, std::int32_t delay, float glideSource,
               const AnaloguePolySettings& s) noexcept;
    /** Takes the voice over for a new key; a restart flag restarts envelopes and LFOs. With delay > 0 it
        is deferred by delay samples. */
    void retrigger(const Q7MidiRecord& event, std::int32_t delay, bool restart, const AnaloguePolySettings& s) noexcept;
    /** Note off: envelopes to their release, envelope 3 to its release slope. */
    void release() noexcept;
    /** CC 120/123: fades out within a few control ticks. */
    void kill() noexcept;
    /**
        Adds n samples into the pair. Answers false once the voice fell silent; its
        current pitch is then in lastPitch.
    */
    bool render(float* left, float* right, std::int32_t n, AnaloguePolySettings& s) noexcept;

    /** Drift steps between two targets at rate position r. */
    static std::int32_t driftTicks(float r, float driftScale) noexcept;
    /** The drift target drawn from a seed, 0..1. */
    static float driftTarget(float seed) noexcept;
    /** The doubling window and jump for a note of the given pitch in semitones (key + transpose + detune). */
    static void doublingWindow(float semitones, float sampleRate, float& window, float& jump) noexcept;
    /** The soft-knee clip of oscillator 2's drive stage. */
    static float kneeClip(float u, float drive) noexcept;

    // Note and bookkeeping.
    std::int32_t note = 0;
    std::int32_t startDelay = 0;
    std::int32_t retriggerCountdown = 0;
    Q7MidiRecord deferredEvent;
    bool deferredRestart = false;
    bool startPending = false;
    bool retriggerPending = false;
    std::int32_t period = 44;
    std::int32_t tickCounter = 1;
    bool firstTick = true;
    bool oddTick = false;
    bool quadMode = false;
    bool doubles = false;
    float pressure = 0.0f;
    float velocityFactor = 1.0f;
    float velocityLog = 0.0f;
    float noteGain = 1.0f;
    float pitchTarget = 0.0f;
    float glidePitch = 0.0f;
    float lastPitch = 0.0f;

    // Oscillators.
    AnaloguePolyBlitOscillator osc1;
    AnaloguePolyQuadOscillator quad;
    AnaloguePolyBlitOscillator sub;
    AnaloguePolySyncOscillator osc2;
    float increments1[AnaloguePolyQuadOscillator::count] = {};
    float increment2 = 0.0f;
    float shape1 = 0.0f;
    float lastOsc1 = 0.0f;
    float lastOsc2 = 0.0f;
    float modulationBefore = 0.0f;

    // Smoothed controls.
    float osc1PitchSmoothed = 0.0f, osc2PitchSmoothed = 0.0f, bendSmoothed = 0.0f;
    float osc1EnvShapeSmoothed = 0.0f, osc2EnvShapeSmoothed = 0.0f;
    float osc1BaseSmoothed = 0.0f, osc2BaseSmoothed = 0.0f, subShapeSmoothed = 0.0f;
    float filterEnvAmountSmoothed = 0.0f, keytrackSmoothed = 0.0f, cutoffSmoothed = 0.0f;
    float wheelCutoffSmoothed = 0.0f, pressureCutoffSmoothed = 0.0f;
    float saturationSmoothed = 0.0f, slopeSmoothed = 0.0f;
    float modDepthSmoothed = 0.0f, lfo2DepthSmoothed = 0.0f, lfo1DepthSmoothed = 0.0f, lfo1EffectiveDepth = 0.0f;
    float widthSmoothed = 0.0f, mixerDriveSmoothed = 0.0f, mixerDrive2Smoothed = 0.0f;
    float ampGainSmoothed = 0.0f, ampShapeSmoothed = 0.0f;

    // Modulators.
    Envelope filterEnvelope;
    Envelope ampEnvelope;
    float env3Value = 0.0f;
    std::int32_t env3Phase = 0;
    float env3Time = 0.0f;
    float env3Released = 0.0f;
    std::int32_t env3Destination = 0;
    float env3Out[10] = {}; ///< pitch, osc 2 pitch, LFO 1 rate, LFO 2 rate, quad, shapes 1 and 2, levels 1, 2, ring
    Lfo lfos[2];
    float routes[RouteCount] = {};
    float pan = 0.5f;

    // Oscillator 2 EQ and drive.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float db0 = 0.0f, db1 = 0.0f, db2 = 0.0f, da1 = 0.0f, da2 = 0.0f;
    std::int32_t eqRamp = 8;
    bool eqJump = true;
    float z1 = 0.0f, z2 = 0.0f;
    float eqFrequency = 1000.0f, eqFrequencyTarget = 1000.0f, eqFrequencySmoothed = 1000.0f;
    float eqGain = 1.0f, eqGainTarget = 1.0f;
    float eqDriveCurrent = 1.5f, eqKneeDrive = 1.5f;
    float eqDc = 0.0f, eqPrevious = 0.0f;

    // Mixer.
    float gain1 = 0.0f, gain2 = 0.0f, gainRing = 0.0f, gainSub = 0.0f;
    float step1 = 0.0f, step2 = 0.0f, stepRing = 0.0f, stepSub = 0.0f;
    float mixerFollower = 0.0f;
    AntialiasedClipper mixerClipper;

    // Filter.
    float stages[5] = {};
    float poleCoefficient = 0.0f, poleTarget = 0.0f, poleStep = 0.0f;
    float bandCoefficient = 0.0f, bandTarget = 0.0f, bandStep = 0.0f, bandLimit = 1.0f;
    float damping = 1.0f, inputGain = 0.0f;
    float band = 0.0f, low = 0.0f;

    // Amplifier.
    float ampLevel = 0.0f, ampStep = 0.0f;
    float panRamped = 0.5f, panStep = 0.0f;
    float shapeFollower = 0.0f;
    AntialiasedClipper ampClipper;
    float shapeK = 2.0833333f, shapeOffset = 0.1f - 0.0020833333f;
    float outputDc = 0.0f;

    // Doubling.
    std::int32_t writeIndex = 0;
    float readA = 0.0f, readB = 0.0f, speed = 1.0f, window = 100.0f, jump = 50.0f;
    bool crossfading = false;
    float crossfade = 0.0f, crossfadeStep = 0.0f;
    /** Slot 0 is the guard, a copy of the last slot. Cleared by start only for a doubling voice:
        the pool builds a fresh record for every note, and 40 kB need no zeroing when unused. */
    float ring[ringSize + 1];

private:
    void setPitchAndVelocity(const Q7MidiRecord& event, const AnaloguePolySettings& s) noexcept;
    void startModulators(const AnaloguePolySettings& s, bool copySampleAndHold) noexcept;
    void controlTick(AnaloguePolySettings& s) noexcept;
    // The control tick's steps, in its order.
    /** The LFOs' fade a tick on. */
    void fadeLfos() noexcept;
    /** The filter and amp envelopes a tick on. */
    void tickEnvelopes(const AnaloguePolySettings& s) noexcept;
    /** Envelope 3 a tick on, into its destination's slot of env3Out. */
    void tickEnvelope3(const AnaloguePolySettings& s) noexcept;
    /** The two LFOs' values and phases a tick on. */
    void tickLfos(const AnaloguePolySettings& s) noexcept;
    /** The pan and the routes of LFO 1, LFO 2 and the control-rate modulation source. */
    void updateRoutes(const AnaloguePolySettings& s, float invP) noexcept;
    /** Oscillator 2's EQ frequency and gain targets. */
    void updateEqTargets(const AnaloguePolySettings& s) noexcept;
    /** The glide, the bend and both oscillators' pitches, their increments on alternate ticks. */
    void updatePitches(const AnaloguePolySettings& s, float invP) noexcept;
    /** The oscillators' and the sub oscillator's shapes. */
    void updateShapes(const AnaloguePolySettings& s, float invP) noexcept;
    /** The mixer's level ramps and drives. */
    void updateMixerLevels(const AnaloguePolySettings& s, float invP) noexcept;
    /** The filter's controls and its coefficients' targets. */
    void updateFilter(const AnaloguePolySettings& s, float invP) noexcept;
    /** The amplifier's and the pan's ramps, and the amp shape. */
    void updateAmplifier(const AnaloguePolySettings& s, float invP) noexcept;

    /** Controls within a hair of their targets take them, at each render call. */
    void snapSettledControls(const AnaloguePolySettings& s) noexcept;
    /** What oscillator 2's EQ reads of the block: its key tracking, the rate, the DC blocker's
        coefficient and whether its frequency follows an audio-rate pitch modulation through a smoother. */
    struct Osc2EqInputs
    {
        float keytrack;
        float sampleRate;
        float dcCoefficient;
        bool follows;
    };
    // The render loop's steps, one sample each.
    /** Oscillator 1's or 2's output as a modulation source at audio rate, onto its destination. */
    void modulateAtAudioRate(const AnaloguePolySettings& s, std::int32_t dest,
                             float (&inc1)[AnaloguePolyQuadOscillator::count], float& inc2, float& pole,
                             float& bandG) noexcept;
    /** Oscillator 2 through its EQ and drive. */
    float osc2EqAndDrive(const AnaloguePolySettings& s, const Osc2EqInputs& in, float o2, float inc2) noexcept;
    /** The oscillators mixed, with ring modulation and the mixer's drive. */
    float mixSample(float o1, float o2d, float so, float followerCoefficient) noexcept;
    /** The variable-slope low-pass and its saturating band-pass. */
    float filterSample(float mixed, float noise, float pole, float bandG) noexcept;
    /** The amplifier's level and amp shape, then the DC blocker. */
    float amplify(float y, float shapeCoefficient, float dcCoefficient) noexcept;
    /** The doubling's copy of y, read back from the ring. */
    float doubledCopy(float y) noexcept;
    void updateEq(float frequency, float gain, float sampleRate) noexcept;
    float readRing(float position) const noexcept;
};

} // namespace Fenn::Q7M
