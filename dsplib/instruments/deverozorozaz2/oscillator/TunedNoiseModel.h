#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/filters/SmoothedOnePole.h"

namespace Fenn::Q7M {

/**
    Oscillator model "Tuned Noise": stereo noise with random crackles and bursts, heard
    low-passed directly and through a resonator tuned to the note (four cascaded one-pole
    stages with negative feedback, read as the fourth minus the second stage); P1
    crossfades from the plain noise to the resonator. Draws from the library's per-thread
    generator. Stereo; plain value; the voice's audio thread owns it.
*/
class TunedNoiseModel
{
public:
    void init(float sampleRate) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    /** mono, and the left and right pair. */
    float render(float frequency, float& left, float& right) noexcept;

    float noiseWeight() const noexcept { return weightNoise; }
    float resonatorWeight() const noexcept { return weightResonator; }
    float resonatorCoefficient() const noexcept { return coefficient; }

private:
    struct Resonator
    {
        std::array<float, 4> s{};
        std::array<float, 4> previousInput{}; // x, s1, s2, s3 at the previous sample
        float process(float input, float a, float w) noexcept;
    };

    float rate = 48000.0f;
    float burstScale = 0.0f;
    SmoothedOnePole lowpass;
    Resonator leftResonator, rightResonator;
    float coefficient = 0.0f, damping = 0.0f, resonance = 0.8f;
    float noiseLevel = 0.0f, resonatorNoise = 0.0f;
    float burstLevel = 0.0f, resonatorBurst = 0.0f;
    float threshold = 0.0f, crackleGain = 0.0f, resonatorCrackle = 0.0f;
    float weightNoise = 1.0f, weightResonator = 0.0f;
    float interval = 0.0f;
    std::int32_t untilBurst = 0, burstLeft = 0;
    float burstValue = 0.0f;
    std::int32_t tick = 1;
};

} // namespace Fenn::Q7M
