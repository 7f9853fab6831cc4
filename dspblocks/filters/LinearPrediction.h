#pragma once

namespace Fenn::Q7M {

// Linear-prediction analysis of a block into reflection coefficients k1..kP (stored
// 0-based) and a residual gain, by the autocorrelation method and the Levinson-Durbin
// recursion. The sign convention is that of the prediction-error polynomial
// A(z) = 1 + a1 z^-1 + ... + aP z^-P: neighbouring samples that correlate positively
// give a negative k1. The gain is the excitation level with which an all-pole
// LatticeFilter on the coefficients reproduces the block's level; 0 for a silent
// block, and then the coefficients past the point the recursion stopped are left as
// they were.

/** The highest order: the analysis works on fixed arrays of 128 floats. */
inline constexpr int maxPredictionOrder = 127;

/**
    Analyses n samples at order P (held to 0..127) into coefficients[0..P-1] and
    returns the residual gain. Lags at or beyond n count as 0.
*/
float computeReflectionCoefficients(float* coefficients, int order, const float* samples, int n) noexcept;

/** The same recursion from a given autocorrelation R0..RP (order held to 0..127). */
float reflectionCoefficientsFromAutocorrelation(float* coefficients, int order, const float* autocorrelation) noexcept;

} // namespace Fenn::Q7M
