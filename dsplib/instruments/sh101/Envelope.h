#pragma once

#include <cstdint>

namespace Fenn::Q7M::SH101 {

/**
    The Sh101's ADSR: each stage a curved segment that reaches its target exactly after
    its length (the step shrinks by the stage's curve factor each sample), sustain a
    segment of 10^9 samples, release a segment to 0 then short steps until it is below
    1e-5 with the gate off (done). Lengths can change while a stage runs: it is re-aimed.

    Threads: its voice's rendering thread.
*/
class Envelope
{
public:
    enum Stage : std::int32_t
    {
        Attack = 0,
        Decay = 1,
        Sustain = 2,
        Release = 3
    };

    /** The per-sample factor of a stage of length samples for a base curve (0.99 attack, 0.975 else). */
    static float curveFactor(std::int64_t length, bool attack) noexcept;

    /** n values into out; once done the rest is 0. */
    void render(float* out, std::int64_t n) noexcept;

    void setStageLength(Stage stage, std::int64_t length) noexcept;
    void setSustainLevel(float level) noexcept;
    void setTimes(float attackSeconds, float sustain, float decaySeconds, float releaseSeconds,
                  float sampleRate) noexcept;
    void start() noexcept;
    void trigger() noexcept;
    void release(bool keepGate = false) noexcept;
    void fastRelease(std::int64_t length) noexcept;

    float getValue() const noexcept { return static_cast<float>(value); }
    Stage getStage() const noexcept { return stage; }
    bool isGateOn() const noexcept { return gateOn; }
    bool isDone() const noexcept { return done; }
    std::int64_t getLength(Stage s) const noexcept { return lengths[s]; }

private:
    void nextStage() noexcept;
    void aim(float to, std::int64_t length, float factor) noexcept;

    double value = 0.0;
    double target = 0.0;
    double delta = 0.0;
    double curve = 1.0;
    std::int64_t remaining = 0;
    Stage stage = Release;
    std::int64_t lengths[4] = {0, 0, 0, 0};
    float curves[4] = {0.99f, 0.975f, 1.0f, 0.975f};
    float sustainLevel = 1.0f;
    bool gateOn = false;
    bool done = true;
};

} // namespace Fenn::Q7M::SH101
