#pragma once

#include <cstdint>

#include "dsplib/instruments/drumsynth/DrumSound.h"

namespace Fenn::Q7M {

/**
    The drum synthesizer's hit cache: a hit rendered with unchanged settings sounds the
    same every time, so the first one is recorded (without its voice gain) as 16-bit
    stereo and later ones play it back. Values are stored as v x 32768 / 1.2, so +-1.2
    is the range kept; a hit that goes beyond is saturated there. The scratch pair
    sums the modules of one block before they are stored. Owned by the instrument,
    sized in its setStreamInfo, used on its audio thread.
*/
struct DrumHitCache
{
    static constexpr float storeScale = 27306.666f;    ///< 32768 / 1.2
    static constexpr float readScale = 3.6621095e-05f; ///< 1.2 / 32768

    /** A value as stored: scaled, saturated to the 16-bit range and truncated. */
    static std::int16_t store(float v) noexcept
    {
        const float x = v * storeScale;
        if (!(x > -32768.0f))
            return x != x ? 0 : static_cast<std::int16_t>(-32768);
        if (x > 32767.0f)
            return 32767;
        return static_cast<std::int16_t>(x);
    }

    std::int16_t* left = nullptr;
    std::int16_t* right = nullptr;
    std::int32_t capacity = 0; ///< samples per channel
    std::int32_t position = 0; ///< samples recorded
    float* scratchLeft = nullptr;
    float* scratchRight = nullptr;
    std::int32_t scratchFrames = 0;
};

/** What a hit starts from, gathered by the instrument. */
struct DrumHitSetup
{
    const DrumSound* sound = nullptr;
    const DrumNoiseContent* content = nullptr; ///< absent until the content is loaded
    float sampleRate = 44100.0f;
    std::int32_t mode = 1;
    float pitch = 1.0f; ///< transposition factor of the pitched modules
    float gain = 1.0f;  ///< velocity, event gain and volume
    bool oneShot = true;
};

/**
    One hit of the drum synthesizer: the ten modules started together and summed, each
    with its own level, hold and decay, rendered live, recorded into the hit cache, or
    both, or played back from the cache. The record lives in a pool voice (or in the
    instrument's background renderer, which finishes an interrupted recording) and is
    copied whole for that hand-over. Audio thread only.
*/
struct DrumVoice
{
    /** How a voice renders. */
    enum Mode : std::int32_t
    {
        LiveAndRecord = 0,
        Live = 1,
        RecordOnly = 2,
        Playback = 3,
    };

    static constexpr std::int32_t numModules = DrumSound::NumModules;

    /** A fade that reached the voice before its hit started, applied when it starts. */
    enum class EarlyFade : std::int8_t
    {
        None,
        Choke,
        Release,
    };

    /** Sets the voice up for a hit (a recording one restarts the cache); a choke or
        release that reached the voice before applies now. The key fields are the
        instrument's. */
    void trigger(const DrumHitSetup& setup, std::int32_t offset, DrumHitCache& cache) noexcept;

    /**
        Adds n samples: to left and right (absent in RecordOnly mode) in the live modes,
        to the cache in the recording modes; levelWord receives the voice's loudness
        for stealing (priority + 1 while it sounds). False when the hit has ended: cut
        before it sounded (cut is the voice's state 0), the cache is full, the recording
        was played, or every module fell silent.
    */
    bool render(DrumHitCache& cache, float* left, float* right, std::int32_t n, bool cut, float invSampleRate,
                float tailFade, float priority, float& levelWord) noexcept;

    /** Moves a sounding 909 kick to pitch (and key) after offset samples, gliding by coefficient. */
    void glide(float pitch, std::int32_t key, std::int32_t offset, float coefficient) noexcept;

    // The instrument's fades; the voice then ends through its silence test.
    /** Fast fade of everything, holds over. */
    void cut() noexcept;
    /** A new hit takes over: kicks fade fast, the rest at chokeFade or 0.99. */
    void choke(float chokeFade) noexcept;
    /** The key was released (one-shot off). */
    void release(float releaseFade, float chokeFade) noexcept;

    bool started = false; ///< trigger ran; a voice that never started renders nothing
    std::int32_t mode = Live;
    std::int32_t startDelay = 0;
    std::int32_t glideCountdown = 0;
    float pendingGlidePitch = 1.0f;
    float pendingGlideCoefficient = 1.0f;
    std::int32_t pendingGlideKey = -1;
    std::int32_t glidedKey = -1;
    bool keyHeld = false;
    std::uint8_t noteCounter = 0;
    float gain = 0.0f;
    float time = 0.0f;
    bool on[numModules] = {};
    bool tailCut[numModules] = {};
    float level[numModules] = {};
    float decay[numModules] = {};
    float hold[numModules] = {};
    float sampleDecay2[3] = {};
    float sampleLinearStep[3] = {};
    bool sampleLinearDecay[3] = {};
    float metallicEnvelope = 0.0f;
    float metallicStep = 0.0f;
    std::int32_t playPosition = 0;
    float playGain = 0.0f;
    float playDecay = 1.0f;
    EarlyFade earlyFade = EarlyFade::None;
    float earlyChokeFade = 0.99f;
    float earlyReleaseFade = 0.99f;

    DrumKick kick;
    Drum909Kick kick909;
    DrumTonal tonal[2];
    DrumNoiseBand noise[2];
    DrumSampleModule samples[3];
    DrumMetallic metallic;

private:
    struct Targets;
    void applyEarlyFade() noexcept;
    void renderModules(DrumHitCache& cache, float* left, float* right, std::int32_t n, float invSampleRate) noexcept;
    bool finishBlock(float tailFade) noexcept;
    bool isSounding() const noexcept;
};

} // namespace Fenn::Q7M
