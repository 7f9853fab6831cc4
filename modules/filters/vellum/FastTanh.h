#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Vellum {

/**
 * tanh in double precision without the library call, for the saturating integrators:
 * (e − 1) / (e + 1) for e = e^{2|x|}, with the sign of x. e is 2^(k/32) (a table) times a
 * fifth-order polynomial p of the remainder (|r| ≤ ln 2 / 64), and the quotient is taken as
 * (p − 2^(−k/32)) / (p + 2^(−k/32)), so that the scale comes from the integer side, off the
 * path of the value. Within 1.3e-15 of std::tanh everywhere; NaN stays NaN, ±inf gives ±1.
 * Inline and branch-free: per sample.
 */
inline double fastTanh(double x) noexcept
{
    static constexpr std::array<double, 32> powers{
        0x1p+0,
        0x1.059b0d3158574p+0,
        0x1.0b5586cf9890fp+0,
        0x1.11301d0125b51p+0,
        0x1.172b83c7d517bp+0,
        0x1.1d4873168b9aap+0,
        0x1.2387a6e756238p+0,
        0x1.29e9df51fdee1p+0,
        0x1.306fe0a31b715p+0,
        0x1.371a7373aa9cbp+0,
        0x1.3dea64c123422p+0,
        0x1.44e086061892dp+0,
        0x1.4bfdad5362a27p+0,
        0x1.5342b569d4f82p+0,
        0x1.5ab07dd485429p+0,
        0x1.6247eb03a5585p+0,
        0x1.6a09e667f3bcdp+0,
        0x1.71f75e8ec5f74p+0,
        0x1.7a11473eb0187p+0,
        0x1.82589994cce13p+0,
        0x1.8ace5422aa0dbp+0,
        0x1.93737b0cdc5e5p+0,
        0x1.9c49182a3f09p+0,
        0x1.a5503b23e255dp+0,
        0x1.ae89f995ad3adp+0,
        0x1.b7f76f2fb5e47p+0,
        0x1.c199bdd85529cp+0,
        0x1.cb720dcef9069p+0,
        0x1.d5818dcfba487p+0,
        0x1.dfc97337b9b5fp+0,
        0x1.ea4afa2a490dap+0,
        0x1.f50765b6e454p+0,
    };
    // Above 2|x| = 64 tanh rounds to 1; min keeps a NaN (it is the first argument).
    const double y = std::min(2.0 * std::fabs(x), 64.0);
    // k = round(32 y / ln 2) in the low bits of the shifted sum. 2^(−k/32) is entry −k mod 32
    // times 2^(−⌈k/32⌉); shifting ⌈k/32⌉ up by 52 drops the sum's own exponent bits.
    constexpr double shift = 0x1.8p52;
    const double shifted = y * (32.0 / std::numbers::ln2) + shift;
    const auto k = std::bit_cast<std::uint64_t>(shifted);
    const double r = y - (shifted - shift) * (std::numbers::ln2 / 32.0);
    const double r2 = r * r;
    const double p = ((1.0 + r) + r2 * (0.5 + r * (1.0 / 6.0))) + (r2 * r2) * ((1.0 / 24.0) + r * (1.0 / 120.0));
    const double inverse =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(powers[(0u - k) & 31u]) - (((k + 31u) >> 5) << 52));
    return std::copysign((p - inverse) / (p + inverse), x);
}

} // namespace Vellum
