/*
 * Turns a fraction of Nyquist into first-order coefficients, working in double and narrowing only
 * the results.
 */
#include "dspblocks/filters/LadderOnePole.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dspblocks/filters/SectionDesign.h"

namespace Fenn::Q7M {

void LadderOnePole::design(float v, bool highpass, bool limitTop) noexcept
{
    v = std::max(v, 2e-4f);
    double angle = static_cast<double>(v) * std::numbers::pi / 2.0;
    // The fixed angle is 0.999 of a quarter turn, so the response does not jump where the limit
    // sets in.
    if (limitTop && v > 0.999f)
        angle = 1.5692255;
    const double k = Tamber::Dsp::firstOrderPole(std::cos(angle), std::sin(angle));
    const auto cut = Tamber::Dsp::firstOrderCut(k, highpass);
    b0 = static_cast<float>(cut.b0);
    b1 = static_cast<float>(cut.b1);
    pole = static_cast<float>(cut.pole);
}

} // namespace Fenn::Q7M
