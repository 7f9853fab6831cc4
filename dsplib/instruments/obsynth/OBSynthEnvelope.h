#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    One envelope of an OBSynth voice: delay, attack, decay, sustain and release segments,
    each running a position x from 0 to 1 through the model's curve: x (2 - x) for "OB8",
    1.125 d (2 - d) with d = 4x/3 for "OBX" (it overshoots to 1.125 at three quarters of
    the segment and settles at 1). Mode 0 holds the sustain, mode 1 (LOOP) goes from the
    decay to the release and starts again while the gate is held, mode 2 (ONE-SHOT) runs
    through once and ignores the key's release.

    Threads: the voice's (the rendering thread).
*/
class OBSynthEnvelope
{
public:
    enum Stage : std::int32_t
    {
        Delay = 0,
        Attack,
        Decay,
        Sustain,
        Release
    };
    enum Mode : std::int32_t
    {
        Hold = 0,
        Loop = 1,
        OneShot = 2
    };
    enum Model : std::int32_t
    {
        OB8 = 0,
        OBX = 1
    };

    /** Segment lengths in samples (at least 1 where a segment runs); a running segment keeps its place. */
    void setLengths(std::int64_t delay, std::int64_t attack, std::int64_t decay, std::int64_t release) noexcept;
    /** A new sustain level retargets a running decay and the sustain stage. */
    void setSustainLevel(float level) noexcept;
    void setMode(std::int32_t m) noexcept { mode = m; }
    void setModel(std::int32_t m) noexcept { model = m; }

    /** Gate held, from 0: at the delay, or the attack when there is no delay. */
    void trigger() noexcept;
    /** The key's release (not in ONE-SHOT). */
    void release() noexcept;
    /** Releases over length samples whatever the mode (a stolen voice). */
    void kill(std::int64_t length) noexcept;

    /** The next value. */
    float next() noexcept;
    /** n values into out; after the end the rest is 0. */
    void render(float* out, std::int64_t n) noexcept;

    bool isDone() const noexcept { return done; }
    std::int32_t getStage() const noexcept { return stage; }
    float getValue() const noexcept { return value; }

    /** The curve of a model at x in 0..1. */
    static float curve(std::int32_t model, float x) noexcept;

private:
    void enter(std::int32_t s, float from, float to, std::int64_t length) noexcept;
    void endSegment() noexcept;
    std::int64_t lengthOf(std::int32_t s) const noexcept;

    std::int64_t lengths[5] = {0, 1, 1, 1000000000, 1};
    float sustainLevel = 1.0f;
    std::int32_t mode = Hold;
    std::int32_t model = OB8;
    std::int32_t stage = Release;
    std::int64_t remaining = 0;
    float increment = 1.0f; ///< of the position per sample
    float start = 0.0f;
    float delta = 0.0f;
    float value = 0.0f;
    bool gateHeld = false;
    bool done = true;
};

} // namespace Fenn::Q7M
