#pragma once

#include <cstdint>

#include "dsplib/instruments/j106/J106EnvelopeTimes.h"

namespace Fenn::Q7M {

/**
    One envelope of a J106 voice: attack, decay, sustain and release stages. Each stage
    runs toward its target as target - remaining × step, the step shrinking by the
    stage's curve every sample, so that a stage of L samples yields L + 1 values and
    ends exactly on its target. After the release a last 64-sample ramp to 0 (unless
    already below 10^-5) and the envelope is finished.

    Threads: the voice's (the rendering thread).
*/
class J106Envelope
{
public:
    enum Stage : std::int32_t
    {
        Attack = 0,
        Decay = 1,
        Sustain = 2,
        Release = 3,
    };

    /** Stage lengths from the times at sampleRate, the gate set, then the attack: from 0,
        or with legato from the present value (a running attack goes on). */
    void configure(const J106EnvelopeTimes& times, float sampleRate, bool legato) noexcept;
    /** The key went up: the release from the present value. */
    void release() noexcept;
    /** A quick release over length samples (curve 0.995), for a stolen voice. */
    void fastRelease(std::int64_t length) noexcept;
    /** A new length for a stage; a running stage is re-aimed. */
    void setStageLength(Stage stage, std::int64_t length) noexcept;
    /** A new sustain level: a running decay re-aims, the sustain stage glides over 64 samples. */
    void setSustainLevel(float level) noexcept;
    /** n values into out; 0 once finished. */
    void render(float* out, std::int64_t n) noexcept;
    /** One value. */
    float tick() noexcept;

    bool isFinished() const noexcept { return finished; }
    bool isGateOn() const noexcept { return gate; }
    Stage getStage() const noexcept { return static_cast<Stage>(stage); }
    float getValue() const noexcept { return value; }

private:
    void enter(Stage s, float stageTarget, std::int64_t length, float stageCurve) noexcept;
    void nextStage() noexcept;
    static float curveFor(std::int64_t length, float base) noexcept;

    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    float curve = 1.0f;
    std::int64_t remaining = 0;
    std::int32_t stage = Attack;
    std::int64_t attackLength = 0;
    std::int64_t decayLength = 0;
    std::int64_t sustainLength = 1000000000;
    std::int64_t releaseLength = 0;
    float sustainLevel = 1.0f;
    float attackCurve = 0.99f;
    float decayCurve = 0.975f;
    float releaseCurve = 0.975f;
    bool gate = false;
    bool finished = true;
    bool tail = false;
};

} // namespace Fenn::Q7M
