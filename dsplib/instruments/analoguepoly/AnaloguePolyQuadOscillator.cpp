/*
 * Runs five oscillators as one: setShape and reset reach all of them, and process adds their
 * outputs unscaled, reading one increment per oscillator.
 */
#include "dsplib/instruments/analoguepoly/AnaloguePolyQuadOscillator.h"

namespace Fenn::Q7M {

void AnaloguePolyQuadOscillator::setShape(float x) noexcept
{
    for (auto& o : oscillators)
        o.setShape(x);
}

void AnaloguePolyQuadOscillator::reset() noexcept
{
    for (auto& o : oscillators)
        o.reset();
}

float AnaloguePolyQuadOscillator::process(const float* increments, float& resetPosition) noexcept
{
    float sum = oscillators[0].process(increments[0], resetPosition);
    // Keeps the others from overwriting the restart position oscillator 0 reported.
    float ignored = 0.0f;
    for (int i = 1; i < count; ++i)
        sum += oscillators[i].process(increments[i], ignored);
    return sum;
}

} // namespace Fenn::Q7M
