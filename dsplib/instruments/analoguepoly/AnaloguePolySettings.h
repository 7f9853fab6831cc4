#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/** One of AnaloguePoly's two global LFO clocks, from which starting voices take their LFO state. */
struct AnaloguePolyLfoClock
{
    float phase = 0.0f;              ///< 0..2
    std::int32_t sampleAndHold = 0;  ///< position in the S&H table, 0..511
    std::int32_t driftCountdown = 1; ///< samples to the next drift step
    std::int32_t driftCounter = 0;   ///< drift steps to the next target
    float driftPrevious = 0.0f;
    float driftCurrent = 0.0f;
    float driftSeed = 0.0f;
};

/** Indices of the route array a voice fills at every control tick. */
enum AnaloguePolyRoute : std::int32_t
{
    RouteNone = 0,
    RoutePitch,
    RouteOsc1Shape,
    RouteOsc2Shape,
    RouteOsc1Pitch,
    RouteOsc2Pitch,
    RouteLpf,
    RouteQuadDetune,
    RouteEqFreq,
    RouteEqGain,
    RouteRingLevel,
    RouteLevel,
    RoutePan,
    RouteCount
};

/**
    What AnaloguePoly's voices read of their instrument: the engineering values its
    parameters map to, the controllers, the stream constants, the global LFO clocks and
    the shared tables. Written by the instrument on the audio thread between voice renders.
*/
struct AnaloguePolySettings
{
    // Stream constants.
    float sampleRate = 44100.0f;
    float invSampleRate = 1.0f / 44100.0f;
    float driftScale = 500.0f;       ///< 500 sr / 44100
    float lnMiddleC = 0.0f;          ///< ln(261.62558 / sr)
    float declick = 0.0f;            ///< expf(-4000 / sr)
    float eqSmoothing = 0.0f;        ///< 10 / sr
    std::int32_t controlPeriod = 44; ///< samples per control tick

    // Global.
    bool glideAll = false;
    float glideCoefficient = 1.0f;
    bool doubling = true;
    float doublingSpeed = 1.0f;
    std::int32_t voiceCost = 141;

    // Oscillators.
    float osc1Pitch = 0.0f;
    std::int32_t osc2Range = 3;
    float osc2Pitch = 0.0f;
    float osc1Shape = 0.0f;
    float osc1EnvShape = 0.0f;
    bool quad = false;
    float quadDetune = 0.25f;
    float subShape = 0.0f;
    float osc2Shape = 0.0f;
    float osc2EnvShape = 0.0f;
    bool sync = false;
    float osc2Phase = 0.0f;

    // Oscillator 2 EQ and drive.
    float eqGainPosition = 0.5f;
    float eqFrequencyPosition = 0.6f;
    float eqKeytrack = 0.0f;
    float eqDrive = 1.5f;

    // Mixer.
    float level1 = 1.0f;
    float level2 = 1.0f;
    float levelSub = 0.0f;
    float levelRing = 0.0f;
    float mixerDrive = 0.0f;  ///< K1
    float mixerDrive2 = 0.0f; ///< K2

    // Filter.
    float cutoff = 0.0f; ///< ln of radians per sample
    float damping = 1.0f;
    float slope = 3.999999f;
    float filterDrive = 1.021f; ///< 5 sat + 1.021
    float poleRatio = 4.0f / 6.2831855f;
    float saturation = 0.0f;
    float filterEnvAmount = 0.0f;
    float filterKeytrack = 1.0f;

    // Envelopes: filter (0) and amp (1).
    float attack[2] = {1.0f, 1.0f};
    float decay[2] = {1.0f, 1.0f};
    float sustain[2] = {1.0f, 1.0f};
    float release[2] = {1.0f, 1.0f};

    // Envelope 3.
    float env3StartLevel = 0.0f;
    float env3StartTime = 0.0f; ///< ticks
    float env3HoldPeriod = 30100.0f;
    bool env3HoldFalls = false;
    float env3ReleasePeriod = 10020.0f;
    bool env3ReleaseFalls = false;
    std::int32_t env3Destination = 0;

    // LFOs.
    std::int32_t lfo1Route = RouteOsc1Pitch;
    float lfo1Scale = 0.0f;
    float lfo1Depth = 1e-8f;
    float fadePosition[2] = {0.5f, 0.5f};
    bool lfoSync[2] = {false, false};
    float ratePosition[2] = {0.524f, 0.524f};
    float lfoBeats[2] = {1.0f, 1.0f};
    float lfoRate[2] = {0.0f, 0.0f}; ///< per sample (free) or tempo word / beats × 0.001 (synced)
    std::int32_t driftPeriod[2] = {20, 20};
    std::int32_t lfoShape[2] = {0, 0};

    // Modulation routes.
    std::int32_t modDestination = 1;
    std::int32_t modSource = 1;
    float modDepth = 0.0f;
    float modDepthValue = 0.5f; ///< the stored normalised "Mod Depth"
    std::int32_t lfo2Destination = 10;
    float lfo2Depth = 0.0f;

    // Amplifier.
    float ampShape = 0.0f;
    float ampLevel = 0.25f;
    float volumeLevel = 0.25f; ///< volume × amp level
    float width = 0.7f;

    // Velocity (routes 1 and 2), mod wheel and aftertouch.
    float velocityAmp[2] = {0.0f, 0.0f};
    float velocityCutoff[2] = {0.0f, 0.0f};
    float velocityOsc1Shape[2] = {0.0f, 0.0f};
    float velocityOsc2Shape[2] = {0.0f, 0.0f};
    float wheelLfoDepth = 0.0f, wheelCutoff = 0.0f, wheelOsc1Shape = 0.0f, wheelOsc2Shape = 0.0f;
    float pressureLfoDepth = 0.0f, pressureCutoff = 0.0f, pressureOsc1Shape = 0.0f, pressureOsc2Shape = 0.0f;

    // Performance.
    float modWheel = 0.0f;
    float bend = 0.0f;            ///< natural-log frequency units
    float tempoWord = 0.125f;     ///< tempo / 960
    double positionInBeats = 0.0; ///< song position less its reference

    AnaloguePolyLfoClock clocks[2];
    const float* sampleAndHoldTable = nullptr; ///< 512 values
};

} // namespace Fenn::Q7M
