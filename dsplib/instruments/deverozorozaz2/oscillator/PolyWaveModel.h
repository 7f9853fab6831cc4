#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    Oscillator models "Poly-Saw" and "Poly-Square": a stack of 2..6 saws or 2..4 squares,
    each detuned by a table, panned hard left or right, drifting slowly in pitch on its
    own random segments and, with a high sixth parameter, pulsing in level at its drift
    rate. Voices update on a tick every 4 samples. Stereo; plain value; the voice's audio
    thread owns it.
*/
class PolyWaveModel
{
public:
    static constexpr std::int32_t maximumVoices = 8;

    /** The rate and the voice waveform (square: "Poly-Square", up to 4 voices; else up to 6 saws). */
    void init(float sampleRate, bool squareVoices) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    /** mono, and the left and right pair. */
    float render(float frequency, float& left, float& right) noexcept;

    std::int32_t voiceCount() const noexcept { return count; }
    /** The voice's current increment (cycles per sample) and its left and right gains. */
    float voiceIncrement(std::int32_t i) const noexcept { return voices[static_cast<std::size_t>(i)].increment; }
    static float leftGain(std::int32_t i) noexcept;
    static float rightGain(std::int32_t i) noexcept;

private:
    struct Voice
    {
        float pos = 0.0f;
        float spread = 1.0f;
        float ratio = 1.0f;
        float driftBase = 0.0f, driftDelta = 0.0f, driftPhase = 0.0f, driftSpeed = 1.0f;
        float window = 0.5f, weight = 0.5f, lastPulse = 0.0f;
        float phase = 0.0f, carry = 0.0f, increment = 0.01f, level = 0.0f;
        bool high = true;
    };

    void updateVoice(Voice& v, float pulse, float delta) noexcept;
    float sawSample(Voice& v) noexcept;
    float squareSample(Voice& v) noexcept;

    float rate = 48000.0f;
    bool square = false;
    std::array<Voice, maximumVoices> voices{};
    std::int32_t count = 2;
    float driftRate = 0.0f, driftDepth = 0.0f, pulseFactor = 0.25f;
    float gain = 1.0f, gainTarget = 1.0f;
    bool starting = true;
    float smoothing = 0.0f, levelCoefficient = 0.0f, incrementCoefficient = 0.0f;
    std::int32_t tick = 1;
};

} // namespace Fenn::Q7M
