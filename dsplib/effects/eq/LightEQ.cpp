/*
 * Turns normalised parameter values into coefficients for two shelves and a peak, and draws an
 * approximate dB curve of the same settings without running a filter. The section functions hold
 * no state: their results serve as targets to glide to, with startGlide opening each block and
 * glideDamping limiting a peak's damping on the way. The curve functions add to the values already
 * in the array, so the caller clears it first.
 */
#include "dsplib/effects/eq/LightEQ.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

// Shared by the parameter type, the coefficients and the curve, so a change here moves all three
// together.
constexpr float gainRangeDb = 15.0f;

const kxParameterTypeCutBoost gains(gainRangeDb);
const kxParameterTypeExp lowFrequencies("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp peakFrequencies("Hz", nullptr, 40.0f, 16000.0f);
const kxParameterTypeQ qs;
const kxParameterTypeExp highFrequencies("Hz", nullptr, 2000.0f, 20000.0f);
const kxParameterTypeCutBoost outputs(20.0f);

} // namespace

const kxParameterType& LightEQ::gainType() noexcept
{
    return gains;
}

const kxParameterType& LightEQ::lowFrequencyType() noexcept
{
    return lowFrequencies;
}

const kxParameterType& LightEQ::peakFrequencyType() noexcept
{
    return peakFrequencies;
}

const kxParameterType& LightEQ::qType() noexcept
{
    return qs;
}

const kxParameterType& LightEQ::highFrequencyType() noexcept
{
    return highFrequencies;
}

const kxParameterType& LightEQ::outputType() noexcept
{
    return outputs;
}

LightEQ::Shelf LightEQ::lowShelf(float gain, float position, float sampleRate) noexcept
{
    const float frequency = lowFrequencies.normalisedToValue(position);
    // g carries half the gain in dB and g * g all of it. At gain 1, g is about 2.37 and k 2.31; a
    // steady input then comes out 1 + 2k = 5.6 times as large, +15 dB.
    const float g = std::exp((gain - 0.5f) * gainRangeDb * 0.115f);
    return {frequency * 13.0f / (sampleRate * g), (g * g - 1.0f) * 0.5f};
}

LightEQ::Shelf LightEQ::highShelf(float gain, float position, float sampleRate) noexcept
{
    const float frequency = highFrequencies.normalisedToValue(position);
    const float g = std::exp((gain - 0.5f) * gainRangeDb * 0.115f);
    const float r = frequency / sampleRate;
    const float t = 3.14f * r - 2.0f * r * r;
    // Near Nyquist at low rates the corner would pass 1 and the one-pole ring.
    return {std::min(1.0f, ((1.0f - g) * 0.7f * t + g) * t), (g * g - 1.0f) * 0.5f};
}

LightEQ::Peak LightEQ::peak(float gain, float position, float q, float sampleRate) noexcept
{
    const float frequency = peakFrequencies.normalisedToValue(position);
    const float k = (std::exp((gain - 0.5f) * gainRangeDb * 0.23f) - 1.0f) * 0.5f;
    float D = 1.75f - 1.7f * q;
    if (k < 0.0f)
        D *= 2.0f;
    const float w = 1.0f - std::cos(6.2831855f * frequency / sampleRate);
    // F is the positive root of F * F + w * D * F = 2w, which keeps the centre in place when the
    // damping changes. With D 1 at a quarter of the sample rate, w is 1, h 0.5 and F 1.
    const float h = 0.5f * w * D;
    return {std::sqrt(h * h + 2.0f * w) - h, k, D};
}

float LightEQ::outputGain(float normalised) noexcept
{
    return std::exp(4.6052f * normalised - 2.3026f);
}

float LightEQ::glideDamping(float D, float F) noexcept
{
    // The limit falls as F rises: at F 1 it is about 1.4, so a damping of 3.5 is cut to that,
    // while a small F leaves D alone.
    const float u = 1.98f - F;
    return std::min(D, u + (0.15f * u * u + 0.3f) * u * u * u);
}

bool LightEQ::startGlide(BlockSmoothedValue* coefficients, int count, float smoothingStep) noexcept
{
    bool moving = false;
    // startBlock stands before the || so that it runs for every coefficient, even once one is
    // known to move.
    for (int i = 0; i < count; ++i)
        moving = coefficients[i].startBlock(smoothingStep) || moving;
    return moving;
}

void LightEQ::addBell(float* values, int n, float gain, float frequency, float q) noexcept
{
    const float b = static_cast<float>(n - 1);
    const float height = gainRangeDb * (2.0f * gain - 1.0f);
    // The bell falls to half its height exp(4.5 - 3q) points from its centre: about 90 at q 0, 4.5
    // at q 1.
    const float e = std::exp(6.0f * q - 9.0f);
    const float c = (0.867f * frequency + 0.1f) * b;
    for (int k = 0; k < n; ++k)
    {
        const float x = static_cast<float>(k) - c;
        values[k] += height / (e * x * x + 1.0f);
    }
}

void LightEQ::addShelves(float* values, int n, float lowGain, float lowFrequency, float highGain,
                         float highFrequency) noexcept
{
    const float b = static_cast<float>(n - 1);
    const int L = static_cast<int>((0.5663f * lowFrequency + 0.1f) * b);
    const int H = static_cast<int>((0.3333f * highFrequency + 0.5667f) * b);
    // Half the shelf's gain in dB, the value at the corner; the far side rises to twice this.
    const float eL = (lowGain - 0.5f) * gainRangeDb;
    const float eH = (highGain - 0.5f) * gainRangeDb;
    // Every write is kept inside the curve, whatever rounding does to the step count.
    auto add = [values, n](int index, float v) {
        if (index >= 0 && index < n)
            values[index] += v;
    };
    add(L, eL);
    add(H, eH);

    // Each side of a corner bends by a parabola over a third of the curve.
    const float s = 3.0f / b;
    int J = 0;
    // With 11 points s is 0.3, so m takes 0.7, 0.4 and 0.1 and J ends at 3. The low shelf's outer
    // side then reads 1.51, 1.84 and 1.99 times eL, close to the plateau's 2.
    for (float m = 1.0f - s; m > 0.0f; m -= s, ++J)
    {
        const float o = m * m;
        add(L + J + 1, eL * o);
        if (L - J > 0)
            add(L - J - 1, (2.0f - o) * eL);
        add(H - J - 1, eH * o);
        if (H + J < n - 1)
            add(H + J + 1, (2.0f - o) * eH);
    }
    for (int k = 0; k < std::min(L - J, n); ++k)
        values[k] += 2.0f * eL;
    for (int k = std::max(H + J, 0); k < n; ++k)
        values[k] += 2.0f * eH;
}

} // namespace Fenn::Q7M
