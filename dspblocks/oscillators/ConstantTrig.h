#pragma once

namespace Fenn::Q7M {

/** pi, for tables the compiler builds. */
inline constexpr double constantPi = 3.14159265358979323846;

/** cos x for |x| up to a few tens of pi, by its series after folding into -pi..pi: the
    compiler's own cosine is not usable in a constant expression. Tables only. */
constexpr double constantCosine(double x)
{
    while (x > constantPi)
        x -= 2.0 * constantPi;
    while (x < -constantPi)
        x += 2.0 * constantPi;
    const double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 30; ++n)
    {
        term *= -x2 / static_cast<double>((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

/** sin x, as constantCosine(x - pi / 2). */
constexpr double constantSine(double x)
{
    return constantCosine(x - 0.5 * constantPi);
}

} // namespace Fenn::Q7M
