/*
 * Turns down the part of the signal above the suppression frequency while a separate detection
 * band is too loud. Each input frame goes into a delay line and, at the same time, through two
 * detection filters in series to one envelope per channel; the larger envelope sets a gain shared
 * by both channels. That gain meets audio 5 ms older, so the reduction can begin before the loud
 * sound reaches the output. setStreamInfo allocates the delay lines and must run before process.
 */
#include "dsplib/effects/dynamics/DeEsserPro.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/GainComputer.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/MeterQuery.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeSquared detectFrequencyType("%.0f", "Hz", 1200.0f, 10000.0f);
const kxParameterTypeString detectModeType("Highpass|Bandpass", -1);
using EffectParameterTypes::onOffType;
const kxParameterTypeFloat deEsserProThresholdType("%.1f", "dB", -60.0f, 0.0f);
const kxParameterTypeFloat suppressionType("%.1f", "dB", 0.0f, -48.0f);
const kxParameterTypeSquared suppressFrequencyType("%.0f", "Hz", 20.0f, 6000.0f);
const kxParameterTypeFloat deEsserProAttackType("%.0f", "ms", 1.0f, 50.0f);
const kxParameterTypeFloat deEsserProReleaseType("%.0f", "ms", 10.0f, 200.0f);
const kxParameterTypedB outputLevelType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");

// In real units, the default threshold is -30 dB, suppression -9 dB, release about 30 ms and level
// 2 x 0.707² = 1, which is unity gain.
const kxParameterInfo deEsserProParameters[DeEsserPro::NumParameters] = {
    {"DetectFreq", "Detect Freq", &detectFrequencyType, "", 0, 0, 0.5f, 0},
    {"DetectMode", "Detect Mode", &detectModeType, "", 1, 0, 0.0f, 0},
    {"Audition", "Audition", &onOffType, "", 2, 0, 0.0f, 0},
    {"Threshold", "Threshold", &deEsserProThresholdType, "", 3, 0, 0.5f, 0},
    {"Suppression", "Suppression", &suppressionType, "", 4, 0, 0.1875f, 0},
    {"SupprFreq", "Suppress Freq", &suppressFrequencyType, "", 5, 0, 0.4048f, 0},
    {"Att", "Att", &deEsserProAttackType, "", 6, 0, 0.0f, 0},
    {"Rel", "Rel", &deEsserProReleaseType, "", 7, 0, 0.105f, 0},
    {"Level", "Level", &outputLevelType, "", 8, 0, 0.707f, 0},
};

constexpr float bandpassQ = 1.2f;
constexpr float highpassQ = 0.5f;
constexpr float suppressionQ = 0.4f;
// Keeps the filters' states in normal numbers through silence.
constexpr float denormalGuard = 1e-18f;

// A follower's coefficient for a time in ms: a one-pole at 250 / t Hz.
float followerCoefficient(float ms, float rate)
{
    return Q7Effect::onePoleCoefficient(0.25f / (ms * 0.001f) / rate);
}

} // namespace

DeEsserPro::DeEsserPro(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(deEsserProParameters, NumParameters, NumParameters);
}

DeEsserPro::~DeEsserPro() = default;

bool DeEsserPro::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const float span = 0.005f * sampleRate;
    // 240 samples at 48 kHz. A NaN, negative or huge span gives no delay, because converting a
    // float that does not fit to an integer is undefined.
    delay = span >= 0.0f && span < 1e9f ? static_cast<std::int32_t>(span) : 0;
    // One slot more than the delay, so that the newest sample and the one from delay frames ago
    // fit side by side.
    const std::int32_t length = delay + 1;
    if (length != lineLength)
    {
        lineLeft = std::make_unique<float[]>(static_cast<std::size_t>(length));
        lineRight = std::make_unique<float[]>(static_cast<std::size_t>(length));
        lineLength = length;
    }
    std::fill_n(lineLeft.get(), lineLength, 0.0f);
    std::fill_n(lineRight.get(), lineLength, 0.0f);
    writeIndex = 0;

    // Parameters come first: restartFilters needs the detection frequency and mode they set, and
    // level.jump needs the level target.
    reapplyParameters(NumParameters);
    restartFilters();
    envelopeLeft = envelopeRight = detected = 0.0f;
    holdCounter = 0;
    // 1200 frames at 48 kHz, and at least 1 because recoveryStep divides by it.
    holdLength = std::max(1, static_cast<std::int32_t>(0.025f * sampleRate));
    recoveryStep = 1.0f / static_cast<float>(holdLength);
    level.jump();
    outputLeft.held = outputRight.held = detectedHold.held = 0.0f;
    meter.held = 1.0f;
    gain = 1.0f;
    return true;
}

void DeEsserPro::restartFilters() noexcept
{
    designDetection(true);
    // The suppression frequency has no member of its own, unlike detectFrequency, so it is worked
    // out from the parameter again.
    suppression.setLowpass(true, belowNyquist(suppressFrequencyType.normalisedToValue(getParameter(SupprFreq))),
                           suppressionQ, 1.0f, sampleRate);
}

void DeEsserPro::designDetection(bool reset) noexcept
{
    const float f = belowNyquist(detectFrequency);
    if (bandpass)
        detection1.setBandpass(reset, f, bandpassQ, 1.0f, sampleRate);
    else
        detection1.setHighpass(reset, f, highpassQ, 1.0f, sampleRate);
    detection2.copyCoefficients(detection1, reset);
}

void DeEsserPro::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case DetectFreq:
        detectFrequency = detectFrequencyType.normalisedToValue(x);
        designDetection(false);
        break;
    case DetectMode:
        bandpass = x > 0.5f;
        // The new flag matters only once designDetection runs, and setting Detect Freq to its own
        // value brings that about.
        setParameter(DetectFreq, getParameter(DetectFreq));
        break;
    case Audition: audition = x > 0.5f; break;
    case Threshold: thresholdDb = deEsserProThresholdType.normalisedToValue(x); break;
    // The lowest gain allowed: -9 dB gives about 0.355, while 0 dB gives 1 and so switches the
    // reduction off.
    case Suppression: floorGain = std::pow(10.0f, suppressionType.normalisedToValue(x) / 20.0f); break;
    case SupprFreq:
        suppression.setLowpass(false, belowNyquist(suppressFrequencyType.normalisedToValue(x)), suppressionQ, 1.0f,
                               sampleRate);
        break;
    case Att: detector.attack = followerCoefficient(deEsserProAttackType.normalisedToValue(x), sampleRate); break;
    case Rel: detector.release = followerCoefficient(deEsserProReleaseType.normalisedToValue(x), sampleRate); break;
    case Level: level.target = 2.0f * x * x; break;
    default: break;
    }
}

void* DeEsserPro::getData(std::uint32_t key, std::size_t* size)
{
    return MeterQuery(key, meterValue)
        .on(kxFourCC("omtl"), [&] { return outputLeft.read(); })
        .on(kxFourCC("omtr"), [&] { return outputRight.read(); })
        .on(kxFourCC("envF"), [&] { return detectedHold.read(); })
        .on(kxFourCC("rmet"), [&] { return meter.readReduction(); })
        .answer(size);
}

void DeEsserPro::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(lineLength > 0 && "processed before setStreamInfo");
    // Where asserts are compiled out, the length test still keeps the loop away from delay lines
    // that do not exist yet.
    if (lineLength == 0 || !updateSilenceTail(flags, numSamples))
        return;

    const auto [inL, inR, outL, outR] = io.stereo();
    const float threshold = std::pow(10.0f, thresholdDb / 20.0f);
    level.startBlock(smoothingStep);
    float lastLow = 0.0f;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        level.advance();
        const float l = inL[i];
        const float r = inR[i];
        // The index runs backwards, so older samples lie at higher positions.
        writeIndex = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
        lineLeft[writeIndex] = l;
        lineRight[writeIndex] = r;

        float detectLeft = 0.0f;
        float detectRight = 0.0f;
        detection1.processStereoSmoothed(l + denormalGuard, r + denormalGuard, detectLeft, detectRight);
        detection2.processStereoSmoothed(detectLeft, detectRight, detectLeft, detectRight);
        detector.follow(envelopeLeft, std::abs(detectLeft));
        detector.follow(envelopeRight, std::abs(detectRight));
        detected = std::max(envelopeLeft, envelopeRight);

        // As many dB down as the detected level is over the threshold; held 25 ms after
        // the last new low, then back to 1 within another 25 ms.
        const float target = GainComputer::limitTo(threshold, detected);
        if (GainComputer::fallTo(gain, target))
        {
            holdCounter = holdLength - 1;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            // The gain climbs in a straight line, not by a fraction of the distance; the clamp
            // below stops it at 1.
            gain += recoveryStep;
        }
        // The floor comes last, so it wins over the clamp, and a floor raised by the Suppression
        // parameter takes effect on the next frame.
        gain = std::max(std::clamp(gain, 0.0f, 1.0f), floorGain);
        meter.held = gain;

        // With 241 slots and a delay of 240, writing at 240 gives 480, which wraps to 239: the
        // oldest sample, in the slot the next frame will overwrite. With no delay it is the sample
        // just written.
        std::int32_t read = writeIndex + delay;
        if (read >= lineLength)
            read -= lineLength;
        const float delayedLeft = lineLeft[read];
        const float delayedRight = lineRight[read];
        float lowLeft = 0.0f;
        float lowRight = 0.0f;
        suppression.processStereoSmoothed(delayedLeft + denormalGuard, delayedRight + denormalGuard, lowLeft, lowRight);
        lastLow = lowLeft + lowRight;

        const float out = level.current;
        // Audition plays the detection signal, which has not been through the delay line, so it
        // runs ahead of the normal output by the delay.
        float left = out * detectLeft;
        float right = out * detectRight;
        if (!audition)
        {
            // Delayed input minus its low band is the part to be cut. At a gain of 1 the two parts
            // add up to the delayed input again, and at any gain the low band keeps its level.
            left = out * (gain * (delayedLeft - lowLeft) + lowLeft);
            right = out * (gain * (delayedRight - lowRight) + lowRight);
        }
        outL[i] = left;
        outR[i] = right;
        outputLeft.hear(std::abs(left));
        outputRight.hear(std::abs(right));
        detectedHold.held = detected;
    }

    // A broken sample (NaN, infinity) would ring in the filters for good.
    if (!std::isfinite(envelopeLeft + envelopeRight + lastLow))
    {
        // lastLow is tested beside the envelopes because the suppression filter hears the delayed
        // signal, so a broken sample can reach it in a later block than the one where the
        // detection filters met it.
        restartFilters();
        envelopeLeft = envelopeRight = detected = 0.0f;
    }
}

} // namespace Fenn::Q7M
