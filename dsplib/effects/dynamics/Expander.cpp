/*
 * Turns a stereo signal down according to how its level compares with a threshold, using one gain
 * for both channels. applyParameter turns knob positions into targets and detector coefficients;
 * process glides threshold, exponent and floor gain, follows the louder channel, and passes all
 * four values to GainComputer::expand. The output level is smoothed separately and applied after
 * the reduction meter has heard the gain. setStreamInfo and the silent branch of process put the
 * envelope and glides back to a settled start.
 */
#include "dsplib/effects/dynamics/Expander.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/dynamics/GainComputer.h"
#include "dsplib/effects/kit/MeterQuery.h"

namespace Fenn::Q7M {

namespace {

// These objects set the ranges shown; applyParameter computes the working values with constants of
// its own, so a change of range has to be made in both.
const kxParameterTypeFloat expanderThresholdType("%.1f", "dB", -40.0f, 0.0f);
const Expander::kxParameterTypeExpanderRatio expanderRatioType;
const kxParameterTypeFloat rangeType("%.1f", "dB", 0.0f, 40.0f);
const kxParameterTypeExp expanderAttackType("s", nullptr, 0.00001f, 0.1f);
const kxParameterTypeExp expanderReleaseType("s", nullptr, 0.01f, 10.0f);
const kxParameterTypeCutBoost expanderOutputType(20.0f);

const kxParameterInfo expanderParameters[Expander::NumParameters] = {
    {"Threshold", "Threshold", &expanderThresholdType, "", 0, 0, 0.5f, 0},
    {"Ratio", "Ratio", &expanderRatioType, "", 1, 0, 0.505f, 0},
    {"Range", "Range", &rangeType, "", 2, 0, 0.5f, 0},
    {"Attack", "Attack", &expanderAttackType, "", 3, 0, 0.25f, 0},
    {"Release", "Release", &expanderReleaseType, "", 4, 0, 0.25f, 0},
    {"Output", "Output", &expanderOutputType, "", 5, 0, 0.5f, 0},
};

} // namespace

Expander::kxParameterTypeExpanderRatio::kxParameterTypeExpanderRatio() : kxParameterTypeCompressorRatio("1:%.1f") {}

void Expander::kxParameterTypeExpanderRatio::valueToText(float value, char* text, std::size_t size) const
{
    // Drops the decimal from about 9.7 upwards: 0.906 shows 1:9.7, 0.91 shows 1:10 and 1 shows
    // 1:100.
    kxFormat(text, size, value > 0.906f ? "1:%.0f" : "1:%.1f", 1.0f / (1.0f - 0.99f * value));
}

float Expander::kxParameterTypeExpanderRatio::textToNormalised(const char* text, float current) const
{
    // Removes the prefix that valueToText writes, so the base class receives "4.0" from "1:4.0".
    // Null is tested before strncmp, which must not be given it, and is passed on unchanged.
    if (text && std::strncmp(text, "1:", 2) == 0)
        text += 2;
    return kxParameterTypeCompressorRatio::textToNormalised(text, current);
}

Expander::Expander(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(expanderParameters, NumParameters, NumParameters);
}

bool Expander::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    envelope = 1e-8f;
    outputSmoothed = outputTarget;
    peaks.clear();
    meter.held = 1.0f;
    // Comes after reapplyParameters, since a jump lands on whatever target is set at that moment.
    settleGlides();
    return true;
}

void Expander::settleGlides() noexcept
{
    threshold.jump();
    exponent.jump();
    floorGain.jump();
}

void Expander::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Threshold: threshold.target = std::pow(10.0f, (-40.0f + 40.0f * x) / 20.0f); break;
    // The square gives finer control at the low end: x = 0.5 gives 2.5, and the top of the knob
    // gives 10.
    case Ratio: exponent.target = 10.0f * x * x; break;
    // Uses the stored parameter rather than value; a setting of 0.5 is -20 dB, a floor of 0.1.
    case Range: floorGain.target = std::pow(10.0f, -40.0f * getParameter(Range) / 20.0f); break;
    // The lowest hundredth of the knob makes the envelope take on a louder level within one
    // sample. Above it the time constant grows from about 7 microseconds to e^-2 s, or 135 ms.
    case Attack: detector.attack = x < 0.01f ? 1.0f : exponentialTimeCoefficient(12.0f - 10.0f * x, sampleRate); break;
    case Release: detector.release = exponentialTimeCoefficient(4.5f - 6.7f * x, sampleRate); break;
    // Spans -20 to +20 dB: 0 gives 0.1, 0.5 gives 1 and 1 gives 10.
    case Output: outputTarget = std::pow(10.0f, 2.0f * x - 1.0f); break;
    default: break;
    }
}

void* Expander::getData(std::uint32_t key, std::size_t* size)
{
    return MeterQuery(key, meterValue).peaks(peaks).on(kxFourCC("rmet"), [&] { return meter.read(); }).answer(size);
}

void Expander::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        envelope = 1e-8f;
        peaks.clear();
        meter.held = 1.0f;
        settleGlides();
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    threshold.startBlock(smoothingStep);
    exponent.startBlock(smoothingStep);
    floorGain.startBlock(smoothingStep);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        threshold.advance();
        exponent.advance();
        floorGain.advance();

        const float l = inL[i];
        const float r = inR[i];
        peaks.hearInput(l, r);

        // The small offset keeps the level above zero for finite input, even in digital silence;
        // NaN and infinity are read as that same floor.
        detector.follow(envelope, DynamicsDetector::guarded(std::max(std::abs(r), std::abs(l) + 1e-8f), 1e-8f));
        const float gain = GainComputer::expand(envelope, threshold.current, exponent.current, floorGain.current);
        meter.hearLowest(gain);

        // A one-pole approach per sample, so unlike the three glides above it needs no startBlock.
        outputSmoothed += (outputTarget - outputSmoothed) * smoothingStep;
        const float left = l * gain * outputSmoothed;
        const float right = r * gain * outputSmoothed;
        outL[i] = left;
        outR[i] = right;
        peaks.hearOutput(left, right);
    }
}

} // namespace Fenn::Q7M
