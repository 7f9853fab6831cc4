/*
 * Resets a two-band crossover and turns its cutoff into the coefficients of the three allpasses,
 * all derived from the one pole c.
 */
#include "dspblocks/filters/BandSplitter.h"

#include <cmath>

#include "dspblocks/filters/SectionDesign.h"

namespace Fenn::Q7M {

void BandSplitter::reset() noexcept
{
    x1 = x2 = a1 = a2 = b1 = b2 = z1 = 0.0;
    inputOffset = -1e-10;
    setCutoff(0.5);
}

void BandSplitter::setCutoff(double x) noexcept
{
    constexpr double halfPi = static_cast<double>(1.57079637f);
    // Written as a negation so that a NaN also lands on the lowest cutoff.
    if (!(x >= 0.0004))
        x = static_cast<double>(0.0004f);
    const double angle = x > 0.999 ? 1.5692255943591604 : x * halfPi;
    c = Tamber::Dsp::firstOrderPole(std::cos(angle), std::sin(angle));
    const double c2 = c * c;
    A1 = 2.0 * c * (1.0 + kA) / (1.0 + kA * c2);
    A2 = -(kA + c2) / (1.0 + kA * c2);
    B1 = 2.0 * c * (1.0 + kB) / (1.0 + kB * c2);
    B2 = -(kB + c2) / (1.0 + kB * c2);
}

} // namespace Fenn::Q7M
