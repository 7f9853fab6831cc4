#include "dspblocks/filters/HilbertTransformer.h"

namespace Fenn::Q7M {

namespace {

// Six sections y = a (u - y[n-2]) + u[n-2] in series; each section's input history
// is the output history of the section before it (the modulated input for the first).
float runChain(const float (&coefficients)[HilbertTransformer::numSections],
               float (&outputs)[HilbertTransformer::numSections][2], float v, float vTwoBack) noexcept
{
    float u = v;
    float uTwoBack = vTwoBack;
    for (int i = 0; i < HilbertTransformer::numSections; ++i)
    {
        const float y = coefficients[i] * (u - outputs[i][1]) + uTwoBack;
        uTwoBack = outputs[i][1];
        outputs[i][1] = outputs[i][0];
        outputs[i][0] = y;
        u = y;
    }
    return u;
}

} // namespace

void HilbertTransformer::reset() noexcept
{
    *this = HilbertTransformer();
}

void HilbertTransformer::process(float x) noexcept
{
    const float v = (x + offset_) * pattern_[0];
    const float a = runChain(chainACoefficients, chainA_, v, input_[1]);
    const float b = runChain(chainBCoefficients, chainB_, v, input_[1]);
    input_[1] = input_[0];
    input_[0] = v;

    outputA_ = a * pattern_[0];
    outputB_ = lastChainB_ * pattern_[3];
    lastChainB_ = b;

    const float last = pattern_[3];
    pattern_[3] = pattern_[2];
    pattern_[2] = pattern_[1];
    pattern_[1] = pattern_[0];
    pattern_[0] = last;
}

} // namespace Fenn::Q7M
