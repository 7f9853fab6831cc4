#pragma once

#include "dspblocks/simd/VSimd.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Znt::Filter {

/** Left and right channel in lanes 0 and 1 of one register. */
using StereoLanes = VSimd<float, 2>;

/**
 * Calls f(std::integral_constant<int, tap>) when tap is one of 0 .. Count − 1 and
 * answers whether it did: the tap is chosen once, and f's body is compiled per tap.
 */
template <int Count, class F>
bool visitTap(std::int64_t tap, F&& f)
{
    return [&]<int... I>(std::integer_sequence<int, I...>)
    {
        return ((tap == I && (f(std::integral_constant<int, I>{}), true)) || ...);
    }
    (std::make_integer_sequence<int, Count>{});
}

// What the voice kernels of the Vellum filter modules share: the rate fields, the
// cutoff and mapped resonance of the last coefficient computation, and the test that
// recomputes only when one of them, or the rate, changed. Kernels are single-precision
// two-channel forms of the Vellum designs, each state one register with the left and
// right channel in lanes 0 and 1. Plain value types: no allocation; their voice's thread.
class VellumKernelBase
{
public:
    float getSampleRate() const noexcept { return sampleRate; }
    /** The cutoff of the last coefficient computation, Hz. */
    float getCutoff() const noexcept { return fc; }
    /** The mapped resonance (K or Q') of the last coefficient computation. */
    float getMappedResonance() const noexcept { return mappedResonance; }

protected:
    void setRate(float rate) noexcept
    {
        sampleRate = rate;
        halfSamplePeriod = 1.0f / (2.0f * rate);
    }

    /**
     * Stores a new cutoff and mapped resonance and answers true when the coefficients
     * must be recomputed: either differs (a NaN always does) or the rate changed since
     * the last computation, so that a new rate never keeps the old rate's cutoff.
     */
    bool takeParameters(float cutoff, float resonance) noexcept
    {
        if (cutoff == fc && resonance == mappedResonance && halfSamplePeriod == computedHalfPeriod)
            return false;
        fc = cutoff;
        mappedResonance = resonance;
        computedHalfPeriod = halfSamplePeriod;
        return true;
    }

    /** tan(2π fc / (2 fs)) in double precision, rounded (the Korg35, ladder and diode kernels). */
    float prewarpedGainDouble() const noexcept;
    /** The same in single precision (the one-pole and state-variable kernels). */
    float prewarpedGainSingle() const noexcept;

    float sampleRate = 44100.0f;
    float halfSamplePeriod = 1.0f;
    float fc = 0.0f;
    float mappedResonance = 0.0f;

private:
    float computedHalfPeriod = 0.0f; // the half period the coefficients were computed at
};

/** The one-pole step of every kernel stage: v = (in − z)·alpha, lp = z + v, z = lp + v; answers lp. */
inline StereoLanes onePoleStep(StereoLanes in, StereoLanes& z, float alpha) noexcept
{
    const StereoLanes v = (in - z) * alpha;
    const StereoLanes lp = z + v;
    z = lp + v;
    return lp;
}

} // namespace Znt::Filter
