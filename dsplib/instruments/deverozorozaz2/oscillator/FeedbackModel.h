#pragma once

#include <array>
#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/BlampTriangle.h"

namespace Fenn::Q7M {

/**
    Oscillator model "Feedback": a triangle, saw and pulse morph excites a loop of two
    delay lines, B one note period long (its DC-blocked output is the model's output) and
    A tunable, whose low-passed output feeds back; writing into B is hard-limited, so the
    loop saturates. Retuning crossfades the read positions over 32 samples. Plain value;
    the voice's audio thread owns it.
*/
class FeedbackModel
{
public:
    static constexpr std::int32_t lineLength = 4000;

    void init(float sampleRate, float initialPhase) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    float triangleWeight() const noexcept { return wTriangle; }
    float sawWeight() const noexcept { return wSaw; }
    float pulseWeight() const noexcept { return wPulse; }
    /** The lengths of lines A and B set by the last retune, in samples. */
    float lengthA() const noexcept { return lastLengthA; }
    float lengthB() const noexcept { return lastLengthB; }

private:
    struct Line
    {
        std::array<float, lineLength + 1> data{};
        std::int32_t write = 0;
        std::int32_t oldRead = 100, newRead = 100;
        float oldFraction = 0.0f, newFraction = 0.0f;

        float readAt(std::int32_t i, float t) const noexcept;
        void put(float v) noexcept;
        void retune(float length) noexcept;
    };

    float rate = 48000.0f;
    BlampTriangle triangle;
    float sawPhase = 0.0f, sawCarry = 0.0f;
    float pulsePhase = 0.0f, pulseCarry = 0.0f;
    bool pulseAbove = false;
    float wTriangle = 1.0f, wSaw = 0.0f, wPulse = 0.0f;
    float width = 0.5f;
    float feedback = 0.0f, feedbackTarget = 0.0f, feedbackGlide = 0.0f;
    float keyTrack = 0.0f, tuning = 0.0f, fixedLength = 480.0f;
    Line a, b;
    float crossfade = 1.0f;
    float dc = 0.0f, dcCoefficient = 0.0f, lp = 0.0f, lowpass = 1.0f;
    bool retune = true, first = true, fresh = true;
    float lastLengthA = 0.0f, lastLengthB = 0.0f;
};

} // namespace Fenn::Q7M
