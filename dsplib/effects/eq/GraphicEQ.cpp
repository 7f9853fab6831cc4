#include "dsplib/effects/eq/GraphicEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeCutBoost bandType(12.0f);
const kxParameterTypeCutBoost graphicEQOutputType(20.0f);

const kxParameterInfo graphicParameters[GraphicEQ::NumParameters] = {
    {"Band31", "31 Hz", &bandType, "", 0, 0, 0.5f, 0},
    {"Band63", "63 Hz", &bandType, "", 1, 0, 0.5f, 0},
    {"Band125", "125 Hz", &bandType, "", 2, 0, 0.5f, 0},
    {"Band250", "250 Hz", &bandType, "", 3, 0, 0.5f, 0},
    {"Band500", "500 Hz", &bandType, "", 4, 0, 0.5f, 0},
    {"Band1k", "1 kHz", &bandType, "", 5, 0, 0.5f, 0},
    {"Band2k", "2 kHz", &bandType, "", 6, 0, 0.5f, 0},
    {"Band4k", "4 kHz", &bandType, "", 7, 0, 0.5f, 0},
    {"Band8k", "8 kHz", &bandType, "", 8, 0, 0.5f, 0},
    {"Band16k", "16 kHz", &bandType, "", 9, 0, 0.5f, 0},
    {"Output", "Output", &graphicEQOutputType, "", 10, 0, 0.5f, 0},
};

constexpr float outputScale = 0.318f;

// Corrections of the two highest bands by rate class: near Nyquist the resonators'
// peaks drift, and these keep the centre setting flat to 20 kHz.
struct HighBandCorrection
{
    float p0, p1, p2, p3, p4;
};

constexpr HighBandCorrection corrections[6] = {
    {0.86f, 1.27f, 0.78f, 0.91f, 1.8f}, {0.86f, 1.27f, 0.78f, 0.91f, 1.8f}, {0.98f, 0.96f, 0.9f, 0.93f, 2.5f},
    {0.98f, 0.96f, 0.9f, 0.93f, 2.5f},  {1.0f, 1.0f, 1.0f, 0.93f, 2.5f},    {1.0f, 1.0f, 1.0f, 0.91f, 2.5f},
};

} // namespace

int GraphicEQ::rateClass(float sampleRate) noexcept
{
    if (sampleRate <= 65000.0f)
        return sampleRate > 46000.0f ? 1 : 0;
    float rate = sampleRate * 0.5f;
    int base = 2;
    if (rate > 65000.0f)
    {
        rate *= 0.5f;
        base = 4;
    }
    return base + (rate > 46000.0f ? 1 : 0);
}

void GraphicEQ::FilterBank::design(float sampleRate) noexcept
{
    *this = FilterBank{};
    const float A = 156.25f / sampleRate;
    lowCoefficient = 0.2f * A;
    smoothing = 4.0f * A;

    float theta[numBands];
    float beta[numBands];
    for (int k = 0; k < 8; ++k)
    {
        theta[k] = A * static_cast<float>(1 << k);
        beta[k] = theta[k] * 0.5f;
    }
    const HighBandCorrection& p = corrections[rateClass(sampleRate)];
    beta[8] = 128.0f * A * p.p0;
    theta[8] = 256.0f * A * p.p1;
    beta[9] = 2.0f * beta[8] * p.p2;
    theta[9] = 2.0f * theta[8] * p.p3;

    for (int k = 0; k < numBands; ++k)
    {
        // At low rates the top bands would sit at or above Nyquist, where the resonator
        // has no peak to give and (below about 14 kHz) its poles leave the unit circle:
        // such a band is left out.
        if (theta[k] >= 3.1415927f || beta[k] >= 1.9f)
            continue;
        const float R = 1.0f - beta[k];
        e[k] = -R * R;
        d[k] = 4.0f * std::cos(theta[k]) * e[k] / (e[k] - 1.0f);
        scale[k] = theta[k] * (1.0f - 0.33f * theta[k]) * (k == 9 ? p.p4 : 1.0f);
    }
    scale[numBands] = outputScale;
}

float GraphicEQ::FilterBank::process(float x, int glidingWeight) noexcept
{
    // The tiny offset keeps the resonators out of the denormal range in silence.
    const float xd = x + 1e-11f;
    const float u2 = xd - x2;
    const float u1 = xd - x1;
    x2 = x1;
    x1 = x;
    low += lowCoefficient * (x * lowInputFactor - low);

    float y[numBands];
    for (int k = 0; k < numBands - 1; ++k)
        y[k] = d[k] * y1[k] + e[k] * y2[k] + u2;
    // The top band's input has no zero at Nyquist, close to which it resonates.
    y[numBands - 1] = d[numBands - 1] * y1[numBands - 1] + e[numBands - 1] * y2[numBands - 1] + u1;
    float sum = low;
    for (int k = 0; k < numBands; ++k)
    {
        y2[k] = y1[k];
        y1[k] = y[k];
        sum += current[k] * y[k];
    }
    const float out = current[numBands] * sum;

    float& g = current[glidingWeight];
    g += (target[glidingWeight] - g) * smoothing;
    return out;
}

GraphicEQ::GraphicEQ(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(graphicParameters, NumParameters, NumParameters);
}

bool GraphicEQ::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    for (FilterBank& bank : banks)
        bank.design(sampleRate);
    reapplyParameters(NumParameters);
    // A new stream starts at the settings, not gliding towards them.
    for (FilterBank& bank : banks)
        std::copy(std::begin(bank.target), std::end(bank.target), std::begin(bank.current));
    turn = numWeights - 1;
    settled = true;
    return true;
}

void GraphicEQ::applyParameter(std::int64_t index, float /*value*/)
{
    // A move made in silence is taken at once by the next silent block.
    settled = false;
    // A band's weight depends on its neighbours, so its two neighbours follow it.
    const int first = index == Output ? 8 : index == Band31 ? 0 : static_cast<int>(index) - 1;
    for (int w = first; w < first + 3; ++w)
        applyWeight(w);
}

void GraphicEQ::applyWeight(int index) noexcept
{
    const float v = getParameter(index);
    if (index == Output)
    {
        const float g = std::exp((v - 0.5f) * 4.605f);
        for (FilterBank& bank : banks)
            bank.target[Output] = outputScale * g;
        return;
    }
    float neighbour;
    if (index == 0)
        neighbour = getParameter(1);
    else if (index == numBands - 1)
        neighbour = getParameter(numBands - 2);
    else
        neighbour = std::min(getParameter(index - 1), getParameter(index + 1));
    const float overlap = neighbour <= 0.5f ? neighbour - 0.5f : 0.0f;
    const float f = v < 0.5f ? 1.4f * v : 1.0f - 0.6f * v;
    const float g = std::exp((v - 0.5f + f * overlap) * 3.7f);
    for (FilterBank& bank : banks)
    {
        bank.target[index] = bank.scale[index] * g;
        // The low path carries what lies below the lowest band: it follows that band's
        // cut at once, and never boosts.
        if (index == 0)
            bank.lowInputFactor = -4.0f * std::min(g, 1.0f);
    }
}

void GraphicEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // A setting moved in silence takes effect at once when sound returns.
        if (!settled)
        {
            for (FilterBank& bank : banks)
                std::copy(std::begin(bank.target), std::end(bank.target), std::begin(bank.current));
            settled = true;
        }
        return;
    }
    settled = false;

    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // A broken sample would ring in every resonator for good.
        const float l = finiteOrZero(inL[i]);
        const float r = finiteOrZero(inR[i]);
        outL[i] = banks[0].process(l, turn);
        outR[i] = banks[1].process(r, turn);
        turn = turn == 0 ? numWeights - 1 : turn - 1;
    }
    // The low path decays towards the denormal range in silence.
    for (FilterBank& bank : banks)
        if (std::abs(bank.low) < 1e-15f)
            bank.low = 0.0f;
}

} // namespace Fenn::Q7M
