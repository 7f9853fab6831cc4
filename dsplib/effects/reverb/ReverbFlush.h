#pragma once

#include <cfloat>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    How the reverbs keep a dying tail out of subnormal numbers, which the processor works
    on many times slower when the host has not turned flushing on. The light reverbs
    flush the values their loops and filters keep, once per sample and lane: a value
    below about 1e-27 becomes 0 (adding and taking away 1e-20 rounds it away), so that a
    tail ends in exact silence.
*/
template <class V>
inline V flushedTiny(V x) noexcept
{
    const V guard(1e-20f);
    return (x + guard) - guard;
}

/** The room, modulated and plate reverbs instead ride this offset on what enters their
    lines: a signal falling silent settles on it, far below hearing. */
inline constexpr float silenceOffset = 1e-18f;

/** x where it is finite, else 0: one broken input sample must not ring in a loop for good. */
template <class V>
inline V finiteOnly(V x) noexcept
{
    return onlyWhere(lessOrEqual(abs(x), V(FLT_MAX)), x);
}

} // namespace Fenn::Q7M
