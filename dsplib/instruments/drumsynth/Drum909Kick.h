#pragma once

#include <cstdint>

#include "dsplib/instruments/drumsynth/DrumContent.h"
#include "dsplib/instruments/drumsynth/DrumLadderFilter.h"
#include "dsplib/instruments/drumsynth/DrumMath.h"
#include "dsplib/instruments/shared/SimpleOscillator.h"

namespace Fenn::Q7M {

/**
    The drum voice's 909 kick: a body of the shared wave blended with a saturated
    triangle, sweeping from a start pitch to its body pitch (which a glide can move),
    an attack shaped by one of four modes ("80old", "808", "909", "90old"), filtered
    noise from the widest noise band with a pulse, and a soft-knee output saturator.
    The voice applies its level, hold and decay. Audio thread only.
*/
class Drum909Kick
{
public:
    /** The parameters of the block, in order from its switch. */
    enum Field : std::int32_t
    {
        On = 0,              ///< module on above 0.5
        Level,               ///< output level t^2
        BodyLevel,           ///< level of the body t^2
        Hold,                ///< voice hold 0..0.5 s; at full, the hit holds while its key does
        Decay,               ///< voice decay after the hold
        Freq,                ///< body pitch 30..80 Hz
        PostSatSoft,         ///< knee of the output saturator
        StartFreq,           ///< start pitch 80..14000 Hz
        PitchSpeed,          ///< how fast the pitch falls
        PitchSpeedTweak,     ///< exponent of the fall, t^2 + 1
        HiLev,               ///< click level and attack above 375 Hz
        MidLev,              ///< punch level between 100 and 750 Hz
        Sat,                 ///< drive of the triangle's saturator
        SatShape,            ///< its knee
        NoiseLev,            ///< noise level 4 t^2
        NoiseLP,             ///< noise filter cutoff
        NoiseReso,           ///< noise filter resonance
        PostSat,             ///< drive of the output saturator
        NoiseDec,            ///< noise decay
        NoiseAtt,            ///< attack length 0..5000 us
        PulseLev,            ///< pulse level 8 t^2
        PulseDec,            ///< pulse and click decay
        AttackFromStartFreq, ///< share of a quarter start-pitch period in the attack length
        StartPhase,          ///< start phase of body and triangle
        Alpha,               ///< mix of the saturated triangle into the body
        AlphaDec,            ///< decay of that mix (none at full)
        NineMode,            ///< "80old|808|909|90old"
        PostSatUnbalanced,   ///< symmetry of the output saturator
        NumFields
    };

    /** The block's values as the module uses them. */
    struct Settings
    {
        float level = 0.0f;
        float bodyLevel = 0.0f;
        float hold = 0.0f;
        bool holdLatch = false; ///< hold while the key is held (full hold)
        float decay = 1.0f;
        float baseFrequency = 45.0f;
        float postKnee = 0.0f;
        float startFrequency = 80.0f;
        float speedValue = 0.5f;
        float speed = 0.0f;
        float exponent = 2.0f;
        float highLevel = 0.0f;
        float midLevel = 0.0f;
        float drive = 1.0f;
        float knee = 0.0f;
        float noiseLevel = 0.0f;
        float noiseCutoff = 0.0f;
        float noiseResonance = 0.0f;
        float postDrive = 1.0f;
        float levelCompensation = 1.0f;
        float noiseFactor = 1.0f;
        float noiseAttack = 0.0f; ///< seconds
        float pulseLevel = 0.0f;
        float pulseFactor = 1.0f;
        float attackFromStart = 0.0f;
        float startPhase = 0.0f;
        float alpha = 1.0f;
        float alphaFactor = 1.0f;
        bool nine = true; ///< "909" and "90old"
        bool mode808 = false;
        bool mode909 = true;
        float unbalance = 1.0f;

        void set(std::int32_t field, float t, float sampleRate) noexcept;
    };

    /** Starts a hit with the body pitch transposed by pitch; noiseBand is band 11 of set 0. */
    void start(const Settings& settings, const DrumBand* noiseBand, std::int32_t noiseFrames, float pitch,
               float sampleRate) noexcept;

    /** Moves the body pitch to pitch x its base, gliding by coefficient per sample. */
    void glideTo(float pitch, float coefficient) noexcept;

    void beginBlock() noexcept;
    float next() noexcept;

    float getFrequency() const noexcept { return frequency; }

private:
    Settings s;
    float rate = 44100.0f;
    float invRate = 1.0f / 44100.0f;
    float target = 0.0f;
    float smoothedTarget = 0.0f;
    float glideCoefficient = 1.0f;
    float frequency = 0.0f;
    float attackLength = 0.0f;
    float attackLevel = 0.0f;
    float time = 0.0f;
    float noiseEnvelope = 1.0f;
    float pulse = 0.0f;
    float alpha = 1.0f;
    float clickEnvelope = 1.0f;
    float norm = 1.0f;
    float bodyPhase = 0.0f;
    bool bodyWentNegative = false;
    bool punchLatched = false;
    SimpleOscillator triangle;
    DrumMath::SoftKneeSaturator saturator;
    DrumMath::SoftKneeSaturator outputSaturator;
    DrumBandReader noise;
    DrumLadderFilter noiseFilter;
};

} // namespace Fenn::Q7M
