#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The string model's waveguide loop: a 1,024-sample delay line with a dispersion
    all-pass, a resonant loop low-pass, a DC blocker and a soft level limiter, run on its
    own clock so the line stays 4..1,020 samples long at any pitch; the output is
    interpolated between loop samples. Plain value; the voice's audio thread owns it.
*/
class WaveguideString
{
public:
    void init(float sampleRate) noexcept;
    /** The loop low-pass from its amount a (0..0.65) and the note's normalised frequency x0. */
    void setLoopFilter(float a, float x0) noexcept;
    /** Stiffness p (0..1) and the normalised frequency x: the delays and the clock step. */
    void setPitch(float p, float x) noexcept;
    /** One output sample with the two excitations added into the loop. */
    float tick(float a, float b) noexcept;

    float delay() const noexcept { return currentDelay; }
    float clockStep() const noexcept { return step; }
    float loopFilterMix() const noexcept { return mix; }

private:
    float read() noexcept;

    float rate = 48000.0f;
    std::array<float, 1024> line{};
    std::int32_t writeIndex = 0;
    std::array<float, 256> allpass{};
    std::int32_t allpassIndex = 0;
    float currentDelay = 100.0f;
    float delayGlide = 0.0f;
    bool first = true;
    float g = 0.0f, h = 1.0f, s1 = 0.0f, s2 = 0.0f;
    float mix = 0.0f;
    float compensation = 0.75f;
    float allpassDelay = 0.0f, allpassCoefficient = 0.0f, mainDelay = 100.0f;
    float dc = 0.0f, dcCoefficient = 0.0f;
    float limiterGain = 1.0f, release = 0.0f, attack = 0.0f;
    float accumulator = 0.0f, step = 1.0f;
    float previous = 0.0f, current = 0.0f;
};

} // namespace Fenn::Q7M
