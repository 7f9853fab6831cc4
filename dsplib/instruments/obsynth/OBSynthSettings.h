#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    What the OBSynth's parameter hook derives and its voices read: ratios, levels, the
    filter values, the envelope blocks, the routing amounts of every modulation source to
    every destination, calibration amounts and the glide. Plain values written by the
    parameter side and read by the rendering thread at its next block or refresh; the
    envelope blocks, the mod wheel and the oversampling are the rendering thread's own.
*/
struct OBSynthSettings
{
    enum Source : std::int32_t
    {
        Env3 = 0,
        GlobalLfo,
        VoiceLfo,
        Osc2Cross,
        Osc1Cross,
        ModWheel,
        Aftertouch,
        NumSources
    };
    enum Destination : std::int32_t
    {
        Osc1Pitch = 0,
        Osc2Pitch,
        Cutoff,
        Resonance,
        Osc1Width,
        Osc2Width,
        Osc1Shape,
        Osc2Shape,
        Osc1Level,
        Osc2Level,
        SubLevel,
        NoiseLevel,
        FilterMode,
        BandPass,
        Pan,
        Osc1Phase,
        Osc2Phase,
        LfoDepth,
        NumDestinations
    };

    /** One envelope's panel values (seconds, sustain level, mode, tempo-sync index, model). */
    struct EnvelopeBlock
    {
        std::int32_t mode = 0;
        float delay = 0.0f;
        float attack = 0.001f;
        float sustain = 1.0f;
        float decay = 0.1f;
        float release = 0.1f;
        float scale = 1.0f;
        std::int32_t sync = 0;
        std::int32_t model = 0;
    };

    float sampleRate = 44100.0f;
    std::int32_t oversampling = 1;
    float oversamplingReciprocal = 1.0f;

    // Calibration amounts (deviation scale per kind) and the drift's depth.
    float pitchCalibration = 0.0f;
    float panCalibration = 0.0f;
    float phaseCalibration = 0.0f;
    float widthCalibration = 0.0f;
    float cutoffCalibration = 0.0f;
    float glideCalibration = 0.0f;
    float envelopeCalibration = 0.0f;
    float lfoCalibration = 0.0f;
    float pitchStability = 0.0105f;

    std::int32_t glideMode = 0;
    float glideTime = 0.01f;
    std::int32_t glideTimeMode = 0;
    std::int64_t glideThreshold = 0;

    float volume = 12.0f;
    float unisonGain = 0.5f;
    std::int64_t panRampLength = 0;
    float panSpread = 0.0f;

    float osc1Ratio = 1.0f;
    float osc2Ratio = 1.0f;
    float osc2Detune = 1.0f;
    float osc2Slow = 1.0f;
    float subPhase = 0.0f;
    float osc1Shape = 0.5f;
    float osc2Shape = 0.5f;
    float osc1Width = 0.5f;
    float osc2Width = 0.5f;

    std::array<float, 4> mix{1.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> filter{0.5f, 0.0f, 0.0f, 0.0f};
    std::array<EnvelopeBlock, 3> envelopes{};

    float routing[NumSources][NumDestinations] = {};
    /** Velocity (rows attack 1..3, decay 1..3) and key tracking amounts of the envelope times. */
    std::array<float, 6> velocityTimes{};
    std::array<float, 6> keyTimes{};
    float keyCutoff = 0.0f;
    std::int32_t bendMode = 0;
    float modWheel = 0.0f;
    float unisonSpread = 0.5f;
    float unisonModWheelScale = 1.0f;
    /** Counted up when a row of the voices' level, filter or key-pan factors changes. */
    std::uint32_t factorGeneration = 0;
    /** Counted up when the pan spread changes. */
    std::uint32_t spreadGeneration = 0;
};

} // namespace Fenn::Q7M
