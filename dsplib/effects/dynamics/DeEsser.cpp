/*
 * Splits each channel into two bands and turns the high band down when the louder channel's peak
 * passes the threshold. One gain serves both channels, so the stereo image stays put.
 * applyParameter turns settings into plain factors for process to use, and the lowest gain gathers
 * in meterHold until getData collects it. setStreamInfo has to come before process, because the
 * crossover and both time coefficients depend on the sample rate.
 */
#include "dsplib/effects/dynamics/DeEsser.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeExp tuneType("Hz", nullptr, 1000.0f, 16000.0f);
// applyParameter does not read this range: it repeats the 60 dB as ln(1000) = 6.9078 and the 20 dB
// of pressureType as ln(10) = 2.3026, so a range and its constant must change together.
const kxParameterTypeFloat deEsserThresholdType("%.1f", "dB", -60.0f, 0.0f);
const kxParameterTypeFloat pressureType("%.1f", "dB", 0.0f, 20.0f);
// The fixed attack and release: these two time ranges at 0.25 and 0.5.
const kxParameterTypeExp deEsserAttackType("s", nullptr, 0.00001f, 0.1f);
const kxParameterTypeExp deEsserReleaseType("s", nullptr, 0.001f, 1.0f);

const kxParameterInfo deEsserParameters[DeEsser::NumParameters] = {
    {"Mode", "Key Listen", &onOffType, "", 0, 0, 0.0f, 0},
    {"Freq", "Tune", &tuneType, "", 1, 0, 0.5f, 0},
    {"Thresh", "Threshold", &deEsserThresholdType, "", 2, 0, 0.5f, 0},
    {"Pressure", "Pressure", &pressureType, "", 3, 0, 0.0f, 0},
};

} // namespace

DeEsser::DeEsser(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(deEsserParameters, NumParameters, NumParameters);
}

bool DeEsser::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    splitterLeft.reset();
    splitterRight.reset();
    reapplyParameters(NumParameters);
    attackCoefficient = timeConstantCoefficient(deEsserAttackType.normalisedToValue(0.25f), sampleRate);
    releaseCoefficient = timeConstantCoefficient(deEsserReleaseType.normalisedToValue(0.5f), sampleRate);
    gain = 1.0f;
    meterValue = 1.0f;
    meterHold = noNewMinimum;
    // No real crossover is negative, so the next block that is not silent sets the cutoff of the
    // cleared splitters.
    appliedCrossover = -1.0f;
    return true;
}

void DeEsser::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Mode: mode = onOffType.normalisedToIndex(x) + 1; break;
    // Hertz become a fraction of Nyquist with the factor 0.75 included: 4000 Hz at 48 kHz gives
    // 0.125, a split at 3000 Hz.
    case Freq: crossover = 1.5f * tuneType.normalisedToValue(x) / sampleRate; break;
    // One over the linear threshold, so that process can multiply: x = 0.5 is -30 dB and gives
    // about 31.6.
    case Thresh: inverseThreshold = std::exp((1.0f - x) * 6.9078f); break;
    case Pressure: pressureGain = std::exp(2.3026f * x); break;
    default: break;
    }
}

void* DeEsser::getData(std::uint32_t key, std::size_t* size)
{
    if (key == meterKey)
    {
        if (meterHold < noNewMinimum)
        {
            meterValue = meterHold;
            meterHold = noNewMinimum;
        }
        if (size)
            *size = sizeof(meterValue);
        return &meterValue;
    }
    if (size)
        *size = 0;
    return nullptr;
}

void DeEsser::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // Silence counts as a measured gain of 1, so the next meter read shows no reduction
        // instead of repeating an old one.
        meterHold = 1.0f;
        gain = 1.0f;
        return;
    }
    if (crossover != appliedCrossover)
    {
        splitterLeft.setCutoff(crossover);
        splitterRight.setCutoff(crossover);
        appliedCrossover = crossover;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    const float levelScale = inverseThreshold * pressureGain;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const auto left = splitterLeft.process(static_cast<double>(inL[i] + 1e-8f));
        const auto right = splitterRight.process(static_cast<double>(inR[i] + 1e-8f));
        const float lowL = static_cast<float>(left.low);
        const float highL = static_cast<float>(left.high);
        const float lowR = static_cast<float>(right.low);
        const float highR = static_cast<float>(right.high);

        // The high band's level against the threshold: above it the gain holds it there.
        const float v = std::max(std::abs(highL), std::abs(highR)) * levelScale;
        // At -30 dB and no pressure, a high peak of 0.1 gives v = 3.16 and a target of 0.316,
        // which brings the peak down to the threshold, 0.0316. Silence takes the other branch and
        // never divides by zero.
        const float target = v >= 1.0f ? 1.0f / v : 1.0f;
        gain += (target - gain) * (target < gain ? attackCoefficient : releaseCoefficient);
        meterHold = std::min(meterHold, gain);

        // The gain is worked out in both modes, so the meter keeps moving while listening and
        // switching back finds the gain up to date.
        if (mode == Listen)
        {
            outL[i] = highL;
            outR[i] = highR;
        }
        else
        {
            const float highGain = pressureGain * gain;
            outL[i] = lowL + highL * highGain;
            outR[i] = lowR + highR * highGain;
        }
    }

    // A broken sample (NaN, infinity) would ring in the splitters for good.
    if (!std::isfinite(splitterLeft.a1 + splitterLeft.b1 + splitterRight.a1 + splitterRight.b1) || !std::isfinite(gain))
    {
        splitterLeft.reset();
        splitterRight.reset();
        appliedCrossover = -1.0f;
        gain = 1.0f;
    }
}

} // namespace Fenn::Q7M
