#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    A first-order section (a cut or a shelf) that sounds the same at every sample rate:
    the analog section (gainAtInfinity s + gainAtDc w) / (s + w), w = 2 pi hz, with the
    analog gains at DC and at Nyquist, its pole where the analog one maps to
    (exp(-w / rate)). A cut's pole is placed instead where its gain at the corner (or at
    a quarter of the rate, below a higher corner) is the analog one too, which keeps a
    high corner's stop band within a few tenths of a dB. A plain one-pole cut of the same corner
    keeps too much near Nyquist, the more the nearer the corner is to it: a reverb built
    of such cuts sounds brighter, or dies faster in its highs, at 44.1 kHz than at 192.

    It runs over the state of a one-pole low-pass of the same pole, lp stepped towards x
    by coefficient, as
        y = ofLowPass lp + ofRest (x - lp),
    so an owner of one-pole states computes it without another state. A plain value,
    designed anywhere (a few exp and sqrt) and read on the audio thread.
*/
struct MatchedFirstOrder
{
    float coefficient = 1.0f; ///< the one-pole's step: lp += (x - lp) coefficient
    float ofLowPass = 1.0f;   ///< the gain at DC
    float ofRest = 0.0f;      ///< what the rest above the low-pass adds

    /** The section of corner hz at the rate, with its gains at DC and far above the corner. */
    static MatchedFirstOrder of(float hz, float sampleRate, float gainAtDc, float gainAtInfinity) noexcept
    {
        constexpr double pi = 3.141592653589793;
        const double rate = sampleRate;
        // Held below Nyquist, the mapped pole stays far from 0 at any rate.
        const double corner = std::fmin(static_cast<double>(hz), 0.49 * rate);
        const double atDc = gainAtDc;
        const double atInfinity = gainAtInfinity;
        // The analog section's squared gain at f.
        const auto analogSquared = [&](double f) {
            const double r = f / corner;
            return (r * r * atInfinity * atInfinity + atDc * atDc) / (r * r + 1.0);
        };
        const double atNyquist = std::sqrt(analogSquared(0.5 * rate));
        double pole = std::exp(-2.0 * pi * corner / rate);
        if (atDc == 0.0 || atInfinity == 0.0)
        {
            // |H(w)|^2 = ((1 - p)^2 A0^2 (1 + cos w) + (1 + p)^2 AN^2 (1 - cos w)) / (2 (1 + p^2 - 2 p cos w))
            // set to the analog gain at one frequency: a p^2 + b p + a = 0, whose roots are p and 1 / p.
            const double f = std::fmin(corner, 0.25 * rate);
            const double c = std::cos(2.0 * pi * f / rate);
            const double t = analogSquared(f);
            const double a = atDc * atDc * (1.0 + c) + atNyquist * atNyquist * (1.0 - c) - 2.0 * t;
            const double b = -2.0 * atDc * atDc * (1.0 + c) + 2.0 * atNyquist * atNyquist * (1.0 - c) + 4.0 * t * c;
            const double discriminant = b * b - 4.0 * a * a;
            if (std::fabs(a) > 1e-12 && discriminant >= 0.0)
            {
                const double root = (-b - std::copysign(std::sqrt(discriminant), b)) / (2.0 * a);
                const double inside = std::fabs(root) < 1.0 ? root : 1.0 / root;
                // A pole near 0 would make ofRest large and its blend cancel; keep the mapped one then.
                if (std::fabs(inside) >= 0.05 && std::fabs(inside) < 1.0)
                    pole = inside;
            }
        }
        MatchedFirstOrder s;
        s.coefficient = static_cast<float>(1.0 - pole);
        s.ofLowPass = gainAtDc;
        s.ofRest = static_cast<float>(((1.0 + pole) * atNyquist - (1.0 - pole) * atDc) / (2.0 * pole));
        return s;
    }
};

} // namespace Fenn::Q7M
