#pragma once

#include "modules/filters/vellum/FastTanh.h"

#include <cmath>

namespace Znt::Osc {

/** fastTanh out of line: it reads and writes no memory, so a caller's state may stay in registers around it. */
[[gnu::const, gnu::noinline]] inline double vireoFarTanh(double x) noexcept
{
    return Vellum::fastTanh(x);
}

/**
 * tanh for the Vireo voice's saturating state-variable filter, whose two saturations in
 * series are the longest recursion of the voice. Up to |x| = 3 (where the voice's
 * filter stays) an odd rational of x² from tanh's continued fraction, evaluated in
 * parallel halves: within 5.2e-15 of tanh, and about half the latency of fastTanh's
 * range reduction, polynomial and quotient. Beyond 3 (and NaN) fastTanh.
 */
__attribute__((always_inline)) inline double vireoTanh(double x) noexcept
{
    if (std::fabs(x) <= 3.0) [[likely]]
    {
        const double w = x * x;
        const double w2 = w * w;
        const double w4 = w2 * w2;
        const double numerator =
            (x * (1.0 + 0.14492753623188406 * w) + (0.004968944099378882 + 5.8116305255893354e-05 * w) * (x * w2)) +
            (2.374032077446624e-07 + 2.466526833710778e-10 * w) * (x * w4);
        const double denominator =
            ((1.0 + 0.4782608695652174 * w) + (0.031055900621118012 + 0.0006102212051868803 * w) * w2) +
            ((4.273257739403923e-06 + 9.496128309786497e-09 * w) + 3.1622138893727926e-12 * w2) * w4;
        return numerator / denominator;
    }
    return vireoFarTanh(x);
}

} // namespace Znt::Osc
