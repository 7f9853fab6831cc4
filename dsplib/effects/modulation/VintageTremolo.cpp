#include "dsplib/effects/modulation/VintageTremolo.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dsplib/effects/shared/SyncDivisions.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::percentType;
using EffectParameterTypes::onOffType;
const kxParameterTypeExp vintageTremoloRateType("Hz", "%.2f", 0.25f, 13.0f);
const kxParameterTypeString vintageTremoloDivisionType(syncDivisionItems, -1);
const kxParameterTypeString shapeType("Sine|Square", -1);
const kxParameterTypeFloat phaseType("%+.0f", "deg", -180.0f, 180.0f);
const kxParameterTypeString modeType("Trem|Pan", -1);

const kxParameterInfo tremoloParameters[VintageTremolo::NumParameters] = {
    {"Depth", "Depth", &percentType, nullptr, 0, 0, 0.75f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 0.0f, 0},
    {"Rate", "Rate", &vintageTremoloRateType, nullptr, 2, 0, 0.78f, 0},
    {"Shape", "Shape", &shapeType, nullptr, 3, 0, 1.0f, 0},
    {"SyncPhase", "Sync Phase", &phaseType, nullptr, 4, 0, 0.5f, 0},
    {"Mode", "Mode", &modeType, nullptr, 5, 0, 0.0f, 0},
};

// The peak of g - g^3 over -1..1: the sine dip then reaches about the full depth.
constexpr float cubicPeak = 0.3849f;

// The sine shape's gain smoothing, per sample.
constexpr float sineSmoothing = 0.003f;

} // namespace

VintageTremolo::VintageTremolo(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, Rate, tremoloParameters[Rate], vintageTremoloRateType,
                            vintageTremoloDivisionType, false)
{
    square = false;
    synced = false;
    initParameters(tremoloParameters, NumParameters, NumParameters);
}

VintageTremolo::~VintageTremolo() = default;

bool VintageTremolo::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    // The first sample wraps the phase to one increment.
    phase = 1.0f;
    gains[0] = gains[1] = 1.0f;
    depthGain.target = 1.3f * getParameter(Depth);
    depthGain.settle();
    return true;
}

void VintageTremolo::tempoChanged(std::uint64_t, double)
{
    cyclesPerBeat = syncDivisionCyclesPerBeat(vintageTremoloDivisionType.normalisedToIndex(getParameter(Rate)));
    if (synced)
        increment = static_cast<float>(cyclesPerBeat * (streamInfo ? streamInfo->beatsPerSample : 0.0));
    else
        increment = vintageTremoloRateType.normalisedToValue(getParameter(Rate)) * invSampleRate;
}

void VintageTremolo::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Depth:
        depthGain.target = 1.3f * v;
        break;
    case Sync:
        setSynced(onOffType.normalisedToIndex(v) != 0, true);
        break;
    case Rate:
        tempoChanged(0);
        if (sampleRate > 0.0f)
        {
            if (rightOffset == 0.0f)
            {
                attack = 1.0f - std::exp(-60.3f / sampleRate);
                duty = 0.58f;
                release = 1.0f - std::exp(-16.4f / sampleRate);
            }
            else
            {
                // Panning: the envelope follows the rate setting.
                attack = 1.0f - std::exp(-std::exp(1.6f * v + 3.6f) / sampleRate);
                duty = 0.15f * v * v + 0.57f;
                release = 1.0f - std::exp(-std::exp(2.0f * v + 2.8f) / sampleRate);
            }
        }
        break;
    case Shape:
        square = shapeType.normalisedToIndex(v) == 1;
        break;
    case SyncPhase:
        // 0 deg is a whole cycle, -90 deg a quarter, +90 deg three quarters.
        syncPhase = v >= 0.5f ? 1.5f - v : 0.5f - v;
        break;
    case Mode:
        rightOffset = modeType.normalisedToIndex(v) == 1 ? 0.5f : 0.0f;
        setParameter(Rate, getParameter(Rate));
        break;
    default:
        break;
    }
}

void VintageTremolo::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    const bool inputSilent = flags != nullptr && (*flags & kxProcessInputSilent) != 0;
    if (!updateSilenceTail(flags, numSamples))
    {
        if (!synced)
            phase = std::fmod(phase + static_cast<float>(numSamples) * increment, 1.0f);
        gains[0] = gains[1] = 1.0f;
        return;
    }
    if (synced && streamInfo)
    {
        const double cycles = (streamInfo->songPosition - streamInfo->barStartPosition) * cyclesPerBeat + syncPhase;
        phase = static_cast<float>(cycles - std::floor(cycles));
    }

    // One sample of the oscillator; answers the right channel's phase.
    auto advance = [this]() noexcept {
        phase += increment;
        if (phase > 1.0f)
            phase -= 1.0f;
        const float right = phase + rightOffset;
        return right > 1.0f ? right - 1.0f : right;
    };
    const auto [inL, inR, outL, outR] = io.stereo();
    if (!square)
    {
        depthGain.startBlock(smoothingStep);
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            const float right = advance();
            const float gl = 2.0f * phase - 1.0f;
            const float gr = 2.0f * right - 1.0f;
            gains[0] += sineSmoothing * (1.0f - (gl - gl * gl * gl + cubicPeak) * depthGain.value - gains[0]);
            gains[1] += sineSmoothing * (1.0f - (gr - gr * gr * gr + cubicPeak) * depthGain.value - gains[1]);
            outL[i] = inL[i] * gains[0];
            outR[i] = inR[i] * gains[1];
            depthGain.advance();
        }
    }
    else
    {
        const float depth = getParameter(Depth);
        const float floor = std::max(1e-8f, 1.0f - depth * depth);
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            const float right = advance();
            gains[0] += phase < duty ? (1.0f - gains[0]) * attack : (floor - gains[0]) * release;
            gains[1] += right < duty ? (1.0f - gains[1]) * attack : (floor - gains[1]) * release;
            outL[i] = inL[i] * gains[0] * gains[0];
            outR[i] = inR[i] * gains[1] * gains[1];
        }
    }

    // The tail runs until the output itself has been silent for a while.
    if (inputSilent && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
