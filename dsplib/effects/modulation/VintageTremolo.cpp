#include "dsplib/effects/modulation/VintageTremolo.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dspblocks/simd/LaneMoves.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/SyncDivisions.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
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
    case Depth: depthGain.target = 1.3f * v; break;
    case Sync: setSynced(onOffType.normalisedToIndex(v) != 0, true); break;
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
    case Shape: square = shapeType.normalisedToIndex(v) == 1; break;
    case SyncPhase:
        // 0 deg is a whole cycle, -90 deg a quarter, +90 deg three quarters.
        syncPhase = v >= 0.5f ? 1.5f - v : 0.5f - v;
        break;
    case Mode:
        rightOffset = modeType.normalisedToIndex(v) == 1 ? 0.5f : 0.0f;
        setParameter(Rate, getParameter(Rate));
        break;
    default: break;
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

    // The oscillator and both gains live in registers for the block, the two channels
    // side by side in vector lanes: the left phase in lane 0, the right one (half a
    // cycle on in "Pan") in lane 1, each wrapped once, as frame by frame.
    // Plain names, not a structured binding: the sample loops' lambdas capture them.
    const kxStereoBlock::Stereo channels = io.stereo();
    const float* const inL = channels.inL;
    const float* const inR = channels.inR;
    float* const outL = channels.outL;
    float* const outR = channels.outR;
    float p = phase;
    const float step = increment;
    using Quad = VSimd<float, 4>;
    const Quad offsets(0.0f, rightOffset, 0.0f, rightOffset);
    const Quad one(1.0f);
    const Quad rightLanes = Quad::mask(false, true, false, true);
    Quad g(gains[0], gains[1], gains[0], gains[1]);
    const auto phases = [&]() noexcept {
        p += step;
        if (p > 1.0f)
            p -= 1.0f;
        const Quad both = Quad(p) + offsets;
        return selectBySign(greaterThan(both, one) & rightLanes, both - one, both);
    };
    const auto write = [&](std::int64_t i, Quad left, Quad right) noexcept {
        outL[i] = lane<0>(left);
        outR[i] = lane<1>(right);
    };
    if (!square)
    {
        depthGain.startBlock(smoothingStep);
        float depth = depthGain.value;
        const Quad smoothing(sineSmoothing), two(2.0f), peak(cubicPeak);
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            const Quad x = two * phases() - one;
            const Quad wave = (x - x * x * x) + peak;
            const Quad goal = one - wave * Quad(depth);
            g = g + smoothing * (goal - g);
            const Quad in(inL[i], inR[i], 0.0f, 0.0f);
            const Quad out = in * g;
            write(i, out, out);
            depth += depthGain.step;
        }
        depthGain.value = depth;
    }
    else
    {
        const float depth = getParameter(Depth);
        const float floor = std::max(1e-8f, 1.0f - depth * depth);
        const Quad dutyQ(duty), attackQ(attack), releaseQ(release);
        const Quad floorQ(floor);
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            // Towards 1 with the attack while rising, else towards the floor with the
            // release: goal and coefficient are chosen first, off the gain's recursion.
            const Quad rising = lessThan(phases(), dutyQ);
            const Quad goal = selectBySign(rising, one, floorQ);
            const Quad share = selectBySign(rising, attackQ, releaseQ);
            g = g + (goal - g) * share;
            const Quad in(inL[i], inR[i], 0.0f, 0.0f);
            const Quad out = in * g * g;
            write(i, out, out);
        }
    }
    phase = p;
    gains[0] = g[0];
    gains[1] = g[1];

    // The tail runs until the output itself has been silent for a while.
    if (inputSilent && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
