#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    Oscillator model "Formant": every half period of the note a grain restarts, a sine at
    the formant frequency (fixed or following the note, optionally sagging within the
    grain) under a falling raised-cosine window; the two half periods' grains can be
    weighted or amplitude-modulated at the note. Restarts are smoothed by a two-sample
    quadratic correction; the output is DC-blocked. Plain value; the voice's audio thread.
*/
class FormantModel
{
public:
    void init(float sampleRate, float initialPhase) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    /** The note and formant increments of the last render (cycles per sample). */
    float noteIncrement() const noexcept { return lastNote; }
    float formantIncrement() const noexcept { return u; }

    /** One grain value (window phase w, formant phase q, half h). */
    static float grain(float h, float w, float q, float p4, float p5, float p6) noexcept;

private:
    float rate = 48000.0f;
    float p1 = 0.0f, p2 = 0.0f, q = 0.0f, u = 0.0f, carry = 0.0f;
    bool firstStep = true;
    float previous4 = 0.0f, previous5 = 0.0f, previous6 = 0.0f;
    float ratio = 1.0f, ratioTarget = 1.0f, fixed = 0.0f, fixedTarget = 0.0f;
    float p3 = 0.0f, p3Target = 0.0f, p4 = 0.0f, p4Target = 0.0f, p5 = 0.0f, p5Target = 0.0f, p6 = 0.0f,
          p6Target = 0.0f;
    float sag = 1.0f;
    float smoothing = 0.0f, dcCoefficient = 0.0f, dc = 0.0f;
    float lastNote = 0.0f;
};

} // namespace Fenn::Q7M
