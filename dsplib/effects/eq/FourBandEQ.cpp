/*
 * Runs stereo sound sample by sample through two peaks in series, the shelves, a one-pole high
 * cut, a one-pole low cut and the output gain. A parameter change sets targets in the shared band
 * set, and process either glides the coefficients towards them or runs a variant of the loop
 * without the glide. The cut frequencies are also kept in Hz, because the display curve is worked
 * out from them and not from the running coefficients. setStreamInfo must come before sound, since
 * the cut coefficients depend on the sample rate.
 */
#include "dsplib/effects/eq/FourBandEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

// On an exponential range the default of 0.5 is the geometric mean: sqrt(10 * 1000) = 100 Hz here
// and sqrt(200 * 20000) = 2000 Hz for the high cut.
const kxParameterTypeExp lowCutType("Hz", nullptr, 10.0f, 1000.0f);
const kxParameterTypeExp highCutType("Hz", nullptr, 200.0f, 20000.0f);

// The label "Hig hCut" is what stored displays know.
const kxParameterInfo fourBandParameters[FourBandEQ::NumParameters] = {
    {"LowGain", "Low Gain", &LightEQ::gainType(), "", 0, 0, 0.5f, 0},
    {"LowFreq", "Low Freq", &LightEQ::lowFrequencyType(), "", 1, 0, 0.5f, 0},
    {"MidGain", "Mid Gain", &LightEQ::gainType(), "", 2, 0, 0.5f, 0},
    {"MidFreq", "Mid Freq", &LightEQ::peakFrequencyType(), "", 3, 0, 0.5f, 0},
    {"MidQ", "Mid Q", &LightEQ::qType(), "", 4, 0, 0.5f, 0},
    {"HiMidGain", "High Mid Gain", &LightEQ::gainType(), "", 5, 0, 0.5f, 0},
    {"HiMidFreq", "High Mid Freq", &LightEQ::peakFrequencyType(), "", 6, 0, 0.5f, 0},
    {"HiMidQ", "High Mid Q", &LightEQ::qType(), "", 7, 0, 0.5f, 0},
    {"HighGain", "High Gain", &LightEQ::gainType(), "", 8, 0, 0.5f, 0},
    {"HighFreq", "High Freq", &LightEQ::highFrequencyType(), "", 9, 0, 0.5f, 0},
    {"LowCut", "Low Cut", &lowCutType, "", 10, 0, 0.5f, 0},
    {"HighCut", "Hig hCut", &highCutType, "", 11, 0, 0.5f, 0},
    {"Output", "Output", &LightEQ::outputType(), "", 12, 0, 0.5f, 0},
};

constexpr float flatPeak = 0.01f;

} // namespace

FourBandEQ::FourBandEQ(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(fourBandParameters, NumParameters, NumParameters);
}

bool FourBandEQ::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // Follows the base call because the coefficients need the new rate. Settling comes last, so
    // that the glides end on the targets just set.
    reapplyParameters(NumParameters);
    bands.settle();
    return true;
}

void FourBandEQ::applyParameter(std::int64_t index, float /*value*/)
{
    // The band set gets the first look at each index; what it does not claim falls through to the
    // two cuts.
    if (bands.setNamedSection(*this, index, sampleRate))
        return;
    switch (index)
    {
    case LowCut:
        lowCutHz = lowCutType.normalisedToValue(getParameter(LowCut));
        bands.setExtra(LowCutC, onePoleCoefficient(lowCutHz / sampleRate));
        break;
    case HighCut:
        highCutHz = highCutType.normalisedToValue(getParameter(HighCut));
        bands.setExtra(HighCutC, onePoleCoefficient(highCutHz / sampleRate));
        break;
    default: break;
    }
}

template <bool Gliding>
float FourBandEQ::processSample(Bands::Channel& ch, float x) const noexcept
{
    // Both peaks always run, also when flat.
    const float y = bands.peak<0, Gliding>(ch.peaks[0], x);
    const float z = bands.peak<1, Gliding>(ch.peaks[1], y);
    const float u = bands.shelves(ch, z);
    CutState& cut = ch.stage;
    // The order matters: the low cut follows the high cut's fresh state, and the difference of the
    // two is the output. With a constant input of 1 both states approach 1, so the output falls to
    // 0.
    cut.highCut += bands.extra(HighCutC) * (u - cut.highCut);
    cut.lowCut += bands.extra(LowCutC) * (cut.highCut - cut.lowCut);
    return (cut.highCut - cut.lowCut) * bands.gain();
}

template <bool Gliding>
void FourBandEQ::processBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    for (std::int64_t i = 0; i < n; ++i)
    {
        // A broken sample would stay in the filters for good.
        const float l = processSample<Gliding>(bands.channel(0), finiteOrZero(inL[i]));
        // The left result waits in l until the right input has been read, so an outL that shares
        // memory with inR does not spoil it.
        outR[i] = processSample<Gliding>(bands.channel(1), finiteOrZero(inR[i]));
        outL[i] = l;
        if (Gliding)
            bands.advance();
    }
}

void FourBandEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!bands.runsBlock(updateSilenceTail(flags, numSamples), io))
        return;
    // Picks the loop for the whole block; without a glide the per-sample advance is left out.
    const bool moving = bands.startBlock(smoothingStep);
    const auto [inL, inR, outL, outR] = io.stereo();
    if (moving)
        processBlock<true>(inL, inR, outL, outR, numSamples);
    else
        processBlock<false>(inL, inR, outL, outR, numSamples);

    // The shelves, and the cuts that decay behind them in silence, stay out of the
    // denormal range.
    bands.flushShelves();
    for (int c = 0; c < 2; ++c)
        for (float* state : {&bands.channel(c).stage.highCut, &bands.channel(c).stage.lowCut})
            if (std::abs(*state) < 1e-15f)
                *state = 0.0f;
}

// Answers with pointers into this object, so the caller must not free them or outlive the effect.
// An unknown key gives null and size 0, and size itself may be null.
void* FourBandEQ::getData(std::uint32_t key, std::size_t* size)
{
    std::size_t bytes = 0;
    void* answer = nullptr;
    if (key == curvePointsKey)
    {
        answer = &points;
        bytes = sizeof points;
    }
    else if (key == curveKey || key == kxFourCC("eqcv"))
    {
        // Drawn afresh at each request, into the same array that earlier requests were given.
        computeCurve();
        answer = curve;
        bytes = static_cast<std::size_t>(curvePoints - 1) * sizeof(float);
    }
    if (size)
        *size = bytes;
    return answer;
}

void FourBandEQ::computeCurve() noexcept
{
    const int n = curvePoints;
    // Must run before the loop, which adds the cuts to the values already in the array.
    bands.drawCurve(*this, curve, n, flatPeak);
    // The one-pole cuts as their analogue prototypes.
    const float b = static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k)
    {
        // Equal steps in pitch from 20 Hz at k = 0 to 20 kHz at k = 511; k = 256 gives about 637
        // Hz.
        const float f = 20.0f * std::pow(1000.0f, static_cast<float>(k) / b);
        // At the high cut's own frequency h is 1, which adds -10 * log10(2), about -3 dB.
        const float h = f / highCutHz;
        const float l = f / lowCutHz;
        curve[k] += -10.0f * std::log10(1.0f + h * h) + 20.0f * std::log10(1.0f - 1.0f / std::sqrt(1.0f + l * l));
    }
}

} // namespace Fenn::Q7M
