#pragma once

#include <cstdint>

namespace Vellum {

// The parameters every Vellum filter reads in setParameters; each class takes the
// fields it uses and ignores the rest.
struct FilterParams
{
    /** Filter and tap that ZivudeFilter runs (0 to 13); the single filters ignore it. */
    std::int32_t algorithm = 0;
    /** Cutoff in Hz, above 0 and below half the sample rate. */
    double fc = 0.0;
    /** Resonance control 1 to 10, mapped by each filter onto its own range. */
    double Q = 1.0;
    /** Input drive of ZivudeFilter, active above 1.05. */
    double drive = 1.0;
    /** tanh saturation of the state-variable filter's integrators. */
    bool saturate = false;
    /** The ladders scale their input by 1 + K × bassCompensation, making up the bass that resonance takes. */
    double bassCompensation = 0.0;
    /** The ladders also run their analog-matched chain; ZivudeFilter answers its analog-matched taps. */
    bool analogMatched = true;
    /** ZivudeFilter's output limiter. */
    bool outputLimiter = true;
};

} // namespace Vellum
