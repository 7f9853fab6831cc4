#include "dsplib/effects/dynamics/NoiseGate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dspblocks/filters/SectionDesign.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/MeterQuery.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat noiseGateThresholdType("%.1f", "dB", -120.0f, 0.0f);
const kxParameterTypeExp noiseGateAttackType("ms", "%.2f", 0.01f, 1000.0f);
const kxParameterTypeFloat noiseGateHoldType("%.0f", "ms", 0.0f, 1000.0f);
const kxParameterTypeExp noiseGateReleaseType("ms", "%.2f", 1.0f, 3000.0f);
const kxParameterTypeFloat depthType("%.0f", "dB", 0.0f, -120.0f);
using EffectParameterTypes::onOffType;

const kxParameterInfo noiseGateParameters[NoiseGate::NumParameters] = {
    {"Thresh", "Threshold", &noiseGateThresholdType, "", 0, 0, 0.6f, 0},
    {"Attack", "Attack", &noiseGateAttackType, "", 1, 0, 0.25f, 0},
    {"Hold", "Hold", &noiseGateHoldType, "", 2, 0, 0.25f, 0},
    {"Release", "Release", &noiseGateReleaseType, "", 3, 0, 0.25f, 0},
    {"Depth", "Depth", &depthType, "", 4, 0, 1.0f, 0},
    {"DenoiseFilter", "Denoise Filter", &onOffType, "", 5, 0, 0.0f, 0},
    {"DenoiseFilterThresh", "Denoise Threshold", &noiseGateThresholdType, "", 6, 0, 0.5f, 0},
};

constexpr float pi = 3.14159265f;

// Per band, brightest first: centre, follower attack and release (ms), and the cutoff
// of the denoise filter when this is the brightest band above the threshold.
struct Band
{
    float frequency;
    float attackMs;
    float releaseMs;
    float cutoff;
};
constexpr Band bands[NoiseGate::numBands] = {
    {8000.0f, 0.1f, 20.0f, 22000.0f}, {4000.0f, 0.25f, 30.0f, 10000.0f}, {2000.0f, 0.5f, 50.0f, 5000.0f},
    {1000.0f, 1.0f, 70.0f, 2500.0f},  {500.0f, 2.0f, 80.0f, 1250.0f},    {250.0f, 4.0f, 120.0f, 625.0f},
};
// The cutoff when no band is bright.
constexpr float dullCutoff = 362.0f;
constexpr float openCutoff = 22000.0f;
// Keeps the denoise states in normal numbers through silence.
constexpr float noiseGateDenormalGuard = 1e-18f;

float decibelsToGain(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

// A multiplier that falls 20 dB in the given milliseconds.
float tenthMultiplier(float ms, float rate)
{
    return std::pow(0.1f, 1.0f / (ms * 0.001f * rate));
}

} // namespace

NoiseGate::NoiseGate(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(noiseGateParameters, NumParameters, NumParameters);
}

bool NoiseGate::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    designDetectors();
    clearDenoise();
    risingCoefficient = std::pow(0.02f, 44100.0f / sampleRate);
    fallingCoefficient = std::pow(0.0005f, 44100.0f / sampleRate);
    restart();
    denoiseApplied = denoiseRequested;
    return true;
}

void NoiseGate::designDetectors() noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        // A band at or above Nyquist (rates below 16 kHz) would make an unstable filter.
        const float f = std::min(bands[b].frequency, 0.45f * sampleRate);
        const float w = 2.0f * pi * f / sampleRate;
        const float cosW = std::cos(w);
        const float alpha = std::sin(w) / 2.0f;
        const auto c = Tamber::Dsp::cookbookHighPass(cosW, alpha).normalised();
        BandDetector& d = detectors[b];
        d.b0 = c.b0;
        d.b1 = c.b1;
        d.b2 = c.b2;
        d.a1 = c.a1;
        d.a2 = c.a2;
        d.attack = tenthMultiplier(bands[b].attackMs, sampleRate);
        d.release = tenthMultiplier(bands[b].releaseMs, sampleRate);
    }
}

void NoiseGate::clearDenoise() noexcept
{
    for (BandDetector& d : detectors)
        d.z1 = d.z2 = d.envelope = 0.0f;
    lowpassLeft = lowpassRight = 0.0f;
}

void NoiseGate::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Thresh:
    {
        const float t = noiseGateThresholdType.normalisedToValue(x);
        openThreshold = decibelsToGain(t);
        closeThreshold = decibelsToGain(t - 6.0f);
        break;
    }
    case Attack:
    {
        const float n = noiseGateAttackType.normalisedToValue(x) * 0.001f * sampleRate;
        attackIncrement = n < 1.0f ? 1.0f : 1.0f / n;
        break;
    }
    case Hold:
    {
        const float samples = std::floor(noiseGateHoldType.normalisedToValue(x) * 0.001f * sampleRate) + 0.5f;
        holdLength = samples < 2147483647.0f ? static_cast<std::int32_t>(samples) : 2147483647;
        break;
    }
    case Release:
    {
        const float n = noiseGateReleaseType.normalisedToValue(x) * 0.001f * sampleRate;
        releaseMultiplier = n > 0.0f ? std::pow(0.1f, 1.0f / n) : 0.0f;
        break;
    }
    case Depth: floorGain = decibelsToGain(-120.0f * x); break;
    case DenoiseFilter: denoiseRequested = x > 0.5f; break;
    case DenoiseFilterThresh:
        detectionThreshold = detectionBase = decibelsToGain(noiseGateThresholdType.normalisedToValue(x));
        break;
    default: break;
    }
}

void* NoiseGate::getData(std::uint32_t key, std::size_t* size)
{
    return MeterQuery(key, meterValue).peaks(peaks).on(kxFourCC("gmet"), [&] { return meter.read(); }).answer(size);
}

void NoiseGate::followBrightness(float mid) noexcept
{
    // The brightest band above the threshold sets the cutoff; the duller ones are not
    // run in that frame.
    float cutoff = dullCutoff;
    for (int b = 0; b < numBands; ++b)
        if (detectors[b].follow(mid) > detectionThreshold)
        {
            cutoff = bands[b].cutoff;
            break;
        }
    if (cutoff != cutoffTarget)
    {
        // Opens fast and closes slowly, with the detection threshold moved towards the
        // new state so that a level near it does not flip the filter back and forth.
        const bool rising = cutoff > cutoffTarget;
        cutoffCoefficient = rising ? risingCoefficient : fallingCoefficient;
        detectionThreshold = detectionBase * (rising ? 0.5f : 2.0f);
        cutoffTarget = cutoff;
    }
    smoothedCutoff += (cutoffTarget - smoothedCutoff) * cutoffCoefficient;
    if (smoothedCutoff != lowpassCutoff)
    {
        // Held below Nyquist: at low sample rates the open cutoff would make the
        // low-pass unstable.
        const float v = std::min(smoothedCutoff * pi / sampleRate, 0.999f * pi / 2.0f);
        lowpassF = -std::sin(pi / 4.0f - v) / std::sin(pi / 4.0f + v);
        lowpassG = (lowpassF + 1.0f) / 2.0f;
        lowpassCutoff = smoothedCutoff;
    }
}

void NoiseGate::restart() noexcept
{
    holdCounter = 0;
    gain = 1.0f;
    cutoffTarget = smoothedCutoff = openCutoff;
    cutoffCoefficient = fallingCoefficient;
    detectionThreshold = detectionBase;
    comparedThreshold = closeThreshold;
    peaks.clear();
    meter.held = 1.0f;
}

void NoiseGate::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        restart();
        // The next processed block clears the denoise filter's states.
        denoiseApplied = !denoiseRequested;
        return;
    }
    if (denoiseRequested != denoiseApplied)
    {
        denoiseApplied = denoiseRequested;
        clearDenoise();
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    const bool denoise = denoiseApplied;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float l = inL[i];
        const float r = inR[i];
        peaks.hearInput(l, r);

        if ((std::abs(l) + std::abs(r)) * 0.5f > comparedThreshold)
            holdCounter = holdLength;
        if (holdCounter >= 0)
        {
            gain += attackIncrement;
            comparedThreshold = closeThreshold;
        }
        else
        {
            gain *= releaseMultiplier;
            comparedThreshold = openThreshold;
        }
        gain = std::min(1.0f, std::max(floorGain, gain));

        float left = l * gain;
        float right = r * gain;
        if (denoise)
        {
            followBrightness((l + r) * 0.5f + noiseGateDenormalGuard);
            const float uLeft = left + noiseGateDenormalGuard - lowpassF * lowpassLeft;
            const float uRight = right + noiseGateDenormalGuard - lowpassF * lowpassRight;
            left = lowpassG * uLeft + lowpassG * lowpassLeft;
            right = lowpassG * uRight + lowpassG * lowpassRight;
            lowpassLeft = uLeft;
            lowpassRight = uRight;
        }
        outL[i] = left;
        outR[i] = right;

        meter.hearLowest(gain);
        peaks.hearOutput(left, right);
        // Counting on below 0 would wrap a 32-bit counter after hours of silence and
        // reopen the gate; -1 already means closing.
        if (holdCounter >= 0)
            --holdCounter;
    }

    if (denoise)
    {
        float states = lowpassLeft + lowpassRight;
        for (const BandDetector& d : detectors)
            states += d.z1 + d.z2 + d.envelope;
        // A broken sample (NaN, infinity) would ring in the denoise filters for good.
        if (!std::isfinite(states))
            clearDenoise();
    }
}

} // namespace Fenn::Q7M
