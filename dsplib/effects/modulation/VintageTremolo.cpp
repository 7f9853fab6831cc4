#include "dsplib/effects/modulation/VintageTremolo.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <smmintrin.h>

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
    const __m128 offsets = _mm_setr_ps(0.0f, rightOffset, 0.0f, rightOffset);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 rightLanes = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
    __m128 g = _mm_setr_ps(gains[0], gains[1], gains[0], gains[1]);
    const auto phases = [&]() noexcept {
        p += step;
        if (p > 1.0f)
            p -= 1.0f;
        const __m128 both = _mm_add_ps(_mm_set1_ps(p), offsets);
        return _mm_blendv_ps(both, _mm_sub_ps(both, one), _mm_and_ps(_mm_cmpgt_ps(both, one), rightLanes));
    };
    const auto write = [&](std::int64_t i, __m128 left, __m128 right) noexcept {
        outL[i] = _mm_cvtss_f32(left);
        outR[i] = _mm_cvtss_f32(_mm_shuffle_ps(right, right, _MM_SHUFFLE(1, 1, 1, 1)));
    };
    if (!square)
    {
        depthGain.startBlock(smoothingStep);
        float depth = depthGain.value;
        const __m128 smoothing = _mm_set1_ps(sineSmoothing), two = _mm_set1_ps(2.0f), peak = _mm_set1_ps(cubicPeak);
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            const __m128 x = _mm_sub_ps(_mm_mul_ps(two, phases()), one);
            const __m128 wave = _mm_add_ps(_mm_sub_ps(x, _mm_mul_ps(_mm_mul_ps(x, x), x)), peak);
            const __m128 goal = _mm_sub_ps(one, _mm_mul_ps(wave, _mm_set1_ps(depth)));
            g = _mm_add_ps(g, _mm_mul_ps(smoothing, _mm_sub_ps(goal, g)));
            const __m128 in = _mm_setr_ps(inL[i], inR[i], 0.0f, 0.0f);
            const __m128 out = _mm_mul_ps(in, g);
            write(i, out, out);
            depth += depthGain.step;
        }
        depthGain.value = depth;
    }
    else
    {
        const float depth = getParameter(Depth);
        const float floor = std::max(1e-8f, 1.0f - depth * depth);
        const __m128 dutyQ = _mm_set1_ps(duty), attackQ = _mm_set1_ps(attack), releaseQ = _mm_set1_ps(release);
        const __m128 floorQ = _mm_set1_ps(floor);
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            // Towards 1 with the attack while rising, else towards the floor with the
            // release: goal and coefficient are chosen first, off the gain's recursion.
            const __m128 rising = _mm_cmplt_ps(phases(), dutyQ);
            const __m128 goal = _mm_blendv_ps(floorQ, one, rising);
            const __m128 share = _mm_blendv_ps(releaseQ, attackQ, rising);
            g = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(goal, g), share));
            const __m128 in = _mm_setr_ps(inL[i], inR[i], 0.0f, 0.0f);
            const __m128 out = _mm_mul_ps(_mm_mul_ps(in, g), g);
            write(i, out, out);
        }
    }
    phase = p;
    alignas(16) float held[4];
    _mm_store_ps(held, g);
    gains[0] = held[0];
    gains[1] = held[1];

    // The tail runs until the output itself has been silent for a while.
    if (inputSilent && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
