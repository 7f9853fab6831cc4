/*
 * Halves the sample rate with a symmetric FIR in transposed form: process hands input pairs to
 * processPair, which returns one finished sum and leaves partial sums for later outputs in
 * registers. A stream cut into blocks therefore gives the same output as one long call.
 */
#include "dspblocks/resampling/HalfBandDecimator.h"

namespace Tamber::Dsp {

float HalfBandDecimator::dcGain() noexcept
{
    constexpr auto taps = defaultCoefficients();
    float sum = 0.0f;
    for (std::size_t i = 1; i < numCoefficients; ++i)
        sum += taps[i];
    return taps[0] + 2.0f * sum;
}

float HalfBandDecimator::processPair(float x0, float x1) noexcept
{
    const float c0 = coefficients[0], c1 = coefficients[1], c3 = coefficients[2], c5 = coefficients[3],
                c7 = coefficients[4], c9 = coefficients[5], c11 = coefficients[6], c13 = coefficients[7],
                c15 = coefficients[8], c17 = coefficients[9];
    auto& r = registers;

    // Only the even input meets the odd taps; the odd input meets the centre tap
    // alone: the zero taps of a half-band kernel are never multiplied.
    const float y = r[16] + c17 * x0;
    // The registers must be updated from the top down: each line reads its lower neighbour's value
    // from the previous call, so the reverse order would push one input through the whole chain at
    // once.
    r[16] = r[15] + c15 * x0;
    r[15] = r[14] + c13 * x0;
    r[14] = r[13] + c11 * x0;
    r[13] = r[12] + c9 * x0;
    r[12] = r[11] + c7 * x0;
    r[11] = r[10] + c5 * x0;
    r[10] = r[9] + c3 * x0;
    r[9] = r[8] + c1 * x0;
    // The centre tap enters here, so x1 reaches the output nine calls later.
    r[8] = r[7] + c1 * x0 + c0 * x1;
    r[7] = r[6] + c3 * x0;
    r[6] = r[5] + c5 * x0;
    r[5] = r[4] + c7 * x0;
    r[4] = r[3] + c9 * x0;
    r[3] = r[2] + c11 * x0;
    r[2] = r[1] + c13 * x0;
    r[1] = r[0] + c15 * x0;
    r[0] = c17 * x0;
    return y;
}

void HalfBandDecimator::process(const float* in, float* out, int outFrames) noexcept
{
    for (int i = 0; i < outFrames; ++i)
    {
        const float x0 = in[2 * i];
        const float x1 = in[2 * i + 1];
        out[i] = processPair(x0, x1);
    }
}

} // namespace Tamber::Dsp
