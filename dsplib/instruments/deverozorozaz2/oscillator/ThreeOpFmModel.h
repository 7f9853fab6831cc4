#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    Oscillator model "3 OP FM": a sine carrier phase-modulated by two sine modulators in
    parallel, each at a blend of a ratio to the note (from a curve with plateaus on
    musical ratios) and a fixed frequency; the low-passed carrier feeds back into both
    modulators' phases. Depth falls for notes above 500 Hz, fixed at the note start.
    Plain value; the voice's audio thread owns it.
*/
class ThreeOpFmModel
{
public:
    void init(float sampleRate, float initialPhase) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    /** The modulators' increments of the last render (cycles per sample). */
    float incrementA() const noexcept { return lastIncrementA; }
    float incrementB() const noexcept { return lastIncrementB; }
    /** The ratio curve at P (0..1), in semitones. */
    static float ratioSemitones(float p) noexcept;

private:
    float rate = 48000.0f;
    std::uint32_t carrier = 0, phaseA = 0, phaseB = 0;
    float y = 0.0f;
    float ratioA = 1.0f, ratioATarget = 1.0f, ratioB = 4.0f, ratioBTarget = 4.0f;
    float fixedA = 20.0f, fixedB = 80.0f;
    float levelA = 0.0f, levelATarget = 0.0f, levelB = 0.0f, levelBTarget = 0.0f;
    float feedback = 0.0f, feedbackTarget = 0.0f;
    float keyTrack = 0.0f;
    float highNote = 1.0f;
    float smoothing = 0.0f, feedbackLowpass = 0.0f;
    float lastIncrementA = 0.0f, lastIncrementB = 0.0f;
};

} // namespace Fenn::Q7M
