#pragma once

#include <cstdint>

namespace Fenn::Q7M::Granular {

/** What an envelope's parameters say at one control tick, times in seconds. */
struct EnvelopeSettings
{
    std::int32_t mode = 0; ///< GranularEnvelope::Mode
    float delay = 0.0f;
    float attack = 0.001f;
    float decay = 0.001f;
    float sustain = 1.0f; ///< level 0..1
    float release = 0.0f;
    float attackCurve = 0.5f; ///< curve factors: 0.5 linear, smaller bends up, larger bends down
    float decayCurve = 0.5f;
    float releaseCurve = 0.5f;
    float timeScale = 1.0f; ///< a synced loop's four segments fill one tempo period
};

/**
    One envelope of a granular voice: linear segments (delay, attack, decay, sustain,
    release) of a segment value, shaped on output by a curve applied twice. The amplitude
    envelope steps once per sample; the modulation envelopes once per control tick. New
    settings reach a segment in progress, which is stretched or shortened in place.

    Threads: the rendering thread of its voice.
*/
class GranularEnvelope
{
public:
    enum Stage : std::int32_t
    {
        Delay,
        Attack,
        Decay,
        Sustain,
        Release
    };
    enum Mode : std::int32_t
    {
        Adsr,
        Loop,
        OneShot
    };

    /** The curve (2 - x) x + 2c x (x - 1): c = 0.5 is linear. */
    static float curve(float x, float c) noexcept { return (2.0f - x) * x + 2.0f * c * x * (x - 1.0f); }

    /** Takes new lengths (at stepRate steps per second), levels, curves and mode. */
    void apply(const EnvelopeSettings& settings, float stepRate) noexcept;
    /** Starts from 0 with the gate on. */
    void start(const EnvelopeSettings& settings, float stepRate) noexcept;
    /** One step: the output of the next segment value. */
    float step() noexcept;
    /** Fills out with n steps; past the end of the envelope the rest is 0. */
    void render(float* out, std::int64_t n) noexcept;
    /** The key went up: release from the top of the release curve (a one-shot ignores it). */
    void noteOff() noexcept;
    /** Releases over steps whatever the mode, from the present segment value, with curve factor 1. */
    void fastRelease(std::int64_t steps) noexcept;

    bool isFinished() const noexcept { return finished; }
    bool isGateOn() const noexcept { return gate; }
    std::int32_t getStage() const noexcept { return stage; }
    /** The segment value (the Env1 source reads it rather than the output). */
    float getValue() const noexcept { return value; }
    float getHeldOutput() const noexcept { return heldOutput; }

private:
    void ramp(float from, float to, std::int64_t steps) noexcept;
    void startAttack() noexcept;
    void restart() noexcept;
    void nextStage() noexcept;
    float output() const noexcept;

    float value = 0.0f;
    float targetValue = 0.0f;
    float stepSize = 0.0f;
    std::int64_t remaining = -1;
    std::int32_t stage = Release;
    std::int32_t mode = Adsr;
    std::int64_t delaySteps = 0;
    std::int64_t attackSteps = 0;
    std::int64_t decaySteps = 0;
    std::int64_t releaseSteps = 0;
    float sustainLevel = 1.0f;
    float attackCurve = 0.5f;
    float decayCurve = 0.5f;
    float releaseCurve = 0.5f;
    float heldOutput = 0.0f;
    bool gate = false;
    bool finished = true;
    /** The present segment's length follows the settings (not a fast release, a sustain hold or the closing ramp). */
    bool tracksSettings = false;
    /** A fast release keeps its curve factor 1 whatever the settings say. */
    bool fastReleasing = false;
};

} // namespace Fenn::Q7M::Granular
