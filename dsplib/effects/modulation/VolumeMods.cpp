#include "dsplib/effects/modulation/VolumeMods.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/shared/WaveTable.h"
#include "dsplib/effects/shared/WholeSamples.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::percentType;
const kxParameterTypeFloat fastRateType("%.2f", "Hz", 4.0f, 30.0f);
const kxParameterTypeFloat slowRateType("%.2f", "Hz", 0.1f, 4.0f);
const kxParameterTypeStyleMix fastSlowType("F", "S");

const kxParameterInfo volumeParameters[VolumeMods::NumParameters] = {
    {"VolDepth", "Volume Depth", &percentType, nullptr, 0, 0, 0.0f, 0},
    {"VolVary", "Volume Vary", &percentType, nullptr, 1, 0, 0.7f, 0},
    {"VolFastRate", "Volume Fast Rate", &fastRateType, nullptr, 2, 0, 0.2307f, 0},
    {"VolSlowRate", "Volume Slow Rate", &slowRateType, nullptr, 3, 0, 0.2307f, 0},
    {"VolBalance", "Volume Fast/Slow", &fastSlowType, nullptr, 4, 0, 0.5f, 0},
    {"VolFastDrift", "Volume Fast Drift", &percentType, nullptr, 5, 0, 0.0f, 0},
    {"VolSlowDrift", "Volume Slow Drift", &percentType, nullptr, 6, 0, 0.8f, 0},
    {"VolStereo", "Volume Stereo", &percentType, nullptr, 7, 0, 0.0f, 0},
    {"VolDropOuts", "Volume Dropouts", &percentType, nullptr, 8, 0, 0.0f, 0},
    {"VolDepthOffset", "Volume Depth Offset", &percentType, nullptr, 9, 0, 1.0f, 0},
};

void glideTowards(float& value, float target, float step) noexcept
{
    value += (target - value) * step;
}

void snapNear(float& value, float target) noexcept
{
    if (std::abs(target - value) < 1e-6f)
        value = target;
}

float wrapCycle(float phase) noexcept
{
    return phase > 1.0f ? phase - 1.0f : phase;
}

/** One LFO's gain: 1 at its crest, 1 - amp at its trough. */
float lfoGain(float amp, float phase) noexcept
{
    return 1.0f - amp + amp * std::max(0.5f * WaveTable::lookup(phase) + 0.5f, 0.0f);
}

} // namespace

VolumeMods::VolumeMods(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(volumeParameters, numMainParameters, NumParameters);
}

VolumeMods::~VolumeMods() = default;

bool VolumeMods::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    glide10 = sampleRate > 0.0f ? onePoleCoefficient(10.0f / sampleRate) : 0.0f;
    glide20 = sampleRate > 0.0f ? onePoleCoefficient(20.0f / sampleRate) : 0.0f;
    fast.phase = slow.phase = 0.75f;
    fast.countdown = slow.countdown = driftCountdown = intervalCountdown = 1;

    reapplyParameters(NumParameters);

    depth.jump();
    drift = 1.0f;
    driftSlope = 0.0f;
    fast.settle();
    slow.settle();
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
    dropLeft = dropRight = 0;
    gateLeft = gateRight = 1.0f;
    // The drop-out amount keeps its value and glides, so a reset never opens a gap at once.
    return true;
}

void VolumeMods::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case VolDepth:
    {
        const float v = x * getParameter(VolDepthOffset);
        depth.target = v > 0.0f ? v * std::sqrt(v) : 0.0f;
        setParameter(VolDropOuts, getParameter(VolDropOuts));
        break;
    }
    case VolVary:
        vary = 0.8f * x;
        break;
    case VolFastRate:
        fast.nominal = 4.0f + 26.0f * x;
        fast.wanderTarget = fast.nominal;
        break;
    case VolSlowRate:
        slow.nominal = 0.1f + 3.9f * x;
        slow.wanderTarget = slow.nominal;
        break;
    case VolBalance:
        balanceTarget = x;
        break;
    case VolFastDrift:
        fast.octaves = 1.6f * x;
        break;
    case VolSlowDrift:
        slow.octaves = 1.6f * x;
        break;
    case VolStereo:
        stereoRaw = x;
        stereoTarget = 0.5f * x;
        break;
    case VolDropOuts:
    {
        // A shallow tremolo scales the drop-outs down with it: at 20 % depth, half.
        const float g = depth.target;
        const float a = g < 0.4f ? 2.5f * g * x : x;
        minLength = 0.005f * a + 1e-6f;
        lengthRange = 0.1f * a;
        minInterval = 0.55f - 0.5f * a;
        intervalRange = 1.5f - 1.3f * a;
        dropAmount.target = g < 0.05f ? 20.0f * g : 1.0f;
        break;
    }
    case VolDepthOffset:
        setParameter(VolDepth, getParameter(VolDepth));
        break;
    default:
        break;
    }
}

void VolumeMods::scheduleDropOut() noexcept
{
    // The interval counts from the end of the last drop-out.
    if (dropLeft != 0 || dropRight != 0 || --intervalCountdown > 0)
        return;
    dropLeft = wholeSamples((randomUnipolar() * lengthRange + minLength) * sampleRate);
    dropRight = stereoRaw > 0.5f ? wholeSamples((randomUnipolar() * lengthRange + minLength) * sampleRate) : dropLeft;
    intervalCountdown = std::max(1, wholeSamples((randomUnipolar() * intervalRange + minInterval) * sampleRate));
}

void VolumeMods::restAfterSilence() noexcept
{
    depth.jump();
    dropAmount.jump();
    fast.settle();
    slow.settle();
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
}

void VolumeMods::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        restAfterSilence();
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();

    depth.startBlock(smoothingStep);
    dropAmount.startBlock(smoothingStep);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        fast.wander(sampleRate, 1.0f);
        slow.wander(sampleRate, 4.0f);
        if (--driftCountdown <= 0)
        {
            const float target = 1.0f - vary * randomUnipolar();
            driftCountdown = std::max(1, wholeSamples((0.8f * randomUnipolar() + 0.4f) * sampleRate));
            driftSlope = (target - drift) / static_cast<float>(driftCountdown);
        }
        scheduleDropOut();

        const float l = inL[i];
        const float r = inR[i];
        drift += driftSlope;
        depth.advance();
        dropAmount.advance();

        glideTowards(fast.rate, fast.wanderTarget, glide10);
        glideTowards(slow.rate, slow.wanderTarget, glide10);
        glideTowards(stereoFast, stereoTarget, glide10);
        glideTowards(stereoSlow, stereoTarget, glide10);
        glideTowards(balance, balanceTarget, glide10);

        if (dropLeft != 0)
            --dropLeft;
        if (dropRight != 0)
            --dropRight;
        // Gaps fade out and back in with a 20 Hz glide rather than cutting hard.
        glideTowards(gateLeft, dropLeft != 0 ? 0.0f : 1.0f, glide20);
        glideTowards(gateRight, dropRight != 0 ? 0.0f : 1.0f, glide20);

        snapNear(fast.rate, fast.wanderTarget);
        snapNear(slow.rate, slow.wanderTarget);
        snapNear(stereoFast, stereoTarget);
        snapNear(stereoSlow, stereoTarget);
        snapNear(balance, balanceTarget);

        const float d = depth.current;
        const float fastShare = balance < 0.5f ? d : (2.0f - 2.0f * balance) * d;
        const float slowShare = balance < 0.5f ? 2.0f * balance * d : d;
        const float fastAmp = fastShare * drift * d;
        const float slowAmp = slowShare * drift * d;

        fast.phase = wrapCycle(fast.phase + fast.rate * invSampleRate);
        slow.phase = wrapCycle(slow.phase + slow.rate * invSampleRate);
        const float fastRight = wrapCycle(fast.phase + stereoFast);
        const float slowRight = wrapCycle(slow.phase + stereoSlow);

        const float amount = dropAmount.current;
        outL[i] = l * lfoGain(fastAmp, fast.phase) * lfoGain(slowAmp, slow.phase) * (1.0f - amount + amount * gateLeft);
        outR[i] = r * lfoGain(fastAmp, fastRight) * lfoGain(slowAmp, slowRight) * (1.0f - amount + amount * gateRight);
    }
}

} // namespace Fenn::Q7M
