#pragma once

#include <cstdint>

#include "dsplib/patch/voices/Q7Voice.h"

namespace Fenn::Q7M {

/** What the electric piano's voices read of their instrument: the coefficients its
    parameters map to, the controllers and the shared noise streams. */
struct ElectricPianoSettings
{
    float sampleRate = 44100.0f;
    float pickupMix = 0.0f;    ///< G: 0 electrostatic .. 1 electromagnetic
    float pickupHeight = 0.0f; ///< normalised values the voices map themselves
    float pickupDistance = 0.0f;
    float pickupClip = 0.0f;
    float pickupKeytrack = 0.0f;
    float decayKeytrack = 0.0f;
    float decay = 0.0f;  ///< D
    float attack = 0.0f; ///< 1 - Attack
    float peakFactor = 1.0f;
    float releaseFactor = 1.0f;
    float bellDryLevel = 0.0f;
    float bellPickupLevel = 0.0f;
    float bellTune = 0.0f;    ///< T, semitones
    float bellKeyTune = 1.0f; ///< k
    float bellDecayFactor = 1.0f;
    float bellKeyScaling = 0.0f; ///< l, -1..1
    float noiseLevel = 0.0f;
    float noiseAttack = 0.0f; ///< 1 - NoiseAttack
    float noiseDecayFactor = 1.0f;
    float noiseFrequency = 0.0f;
    float noiseRandom = 0.0f;
    float noiseKeytrack = 0.0f;
    float velocityToLevel = 0.0f;
    float velocityToCharacter = 0.0f;
    float attackVelocity = 0.0f;
    float channelVolume = 1.0f;
    float bendFactor = 1.0f;
    const float* noiseA = nullptr; ///< four interleaved streams each
    const float* noiseB = nullptr;
    std::int32_t streamIndex = 0; ///< the stream the next noisy voice reads
};

/**
    One key of the electric piano: a struck tine (a decaying sine-like oscillator read in
    phase and a quarter period ahead), an optional inharmonic bell partial, an optional
    burst of low-passed attack noise, and a pickup that blends an electrostatic and an
    electromagnetic response, each high-passed, then a drive-dependent soft clipper.

    Threads: the patch's audio thread.
*/
struct ElectricPianoVoice : Q7Voice
{
    /** Sets the voice up for a note (velocity 1..127) that sounds after delay samples. */
    void startNote(std::int32_t note, std::int32_t velocity, const ElectricPianoSettings& s,
                   std::int32_t delay) noexcept;
    /** The tine follows the release factor from now on. */
    void release(const ElectricPianoSettings& s) noexcept;
    /** Adds n samples (at most the noise streams' length) to the pair; false once the tine has died away. */
    bool render(float* left, float* right, std::int32_t n, const ElectricPianoSettings& s) noexcept;
    bool hasActiveNoise() const noexcept { return noiseActive; }

    std::int32_t note = 0;
    std::int32_t startDelay = 0;
    bool pendingStart = false;
    std::int32_t eventId = 0;

    float phase = 0.5f;
    float increment = 0.0f;
    float bendTarget = 1.0f;
    float bendSmoothed = 1.0f;
    float smoothing = 0.0f;
    float amplitude = 0.0f; ///< A
    float decayFactor = 1.0f;
    bool decayFollowsParameter = true;
    bool hardAttack = true;
    float peakGain = 1.0f;
    float peakFactor = 1.0f;
    float rampGain = 1.0f;
    float rampStep = 0.0f;
    float velocityLevel = 1.0f; ///< the velocity's level
    float gainTarget = 0.0f;
    float gainSmoothed = 0.0f;

    float bellPhase = 0.0f;
    float bellIncrement = 0.0f;
    float bellAmplitude = 1.0f;
    float bellDecayFactor = 1.0f;
    float bellDry = 0.0f;
    float bellPickup = 0.0f;
    bool bellActive = false;

    float noiseLevel = 0.0f;
    bool noiseActive = false;
    float noiseAmplitude = 1.0f;
    float noiseDecayFactor = 1.0f;
    float noiseRamp = 0.0f;
    float noiseRampStep = 0.0f;
    float noiseCutoff = 0.0f;
    float noiseA = 0.0f;
    float noiseB = 0.0f;
    float randomGain = 1.0f;
    float holdPhase = 0.0f;
    float holdIncrement = 0.0f;
    float noiseRandom = 0.0f;

    float h0 = 0.0f, h1 = 0.0f, i0 = 0.0f, i1 = 0.0f, w0 = 0.0f, w1 = 0.0f;
    float s0 = 0.0f, s1 = 0.0f;
    float drive = 0.1f;
    float postGain = 10.0f;

private:
    float tineDecay(const ElectricPianoSettings& s) const noexcept;
    template <bool Bell, bool Noise>
    void renderSamples(float* left, float* right, std::int32_t n, const ElectricPianoSettings& s) noexcept;
};

} // namespace Fenn::Q7M
