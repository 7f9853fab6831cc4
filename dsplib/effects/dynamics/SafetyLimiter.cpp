#include "dsplib/effects/dynamics/SafetyLimiter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp attackType("s", nullptr, 0.00001f, 1.0f);
const kxParameterTypeExp releaseType("s", nullptr, 0.001f, 10.0f);

const kxParameterInfo safetyLimiterParameters[SafetyLimiter::NumParameters] = {
    {"Attack", "Attack", &attackType, "", 0, 0, 0.5f, 0},
    {"Release", "Release", &releaseType, "", 1, 0, 0.75f, 0},
};

// The left channel counts this much louder, and the envelope never falls below it.
constexpr float leftBias = 0.01f;
// The level the envelope releases towards, just under full scale.
constexpr float restingLevel = 0.99f;

} // namespace

SafetyLimiter::SafetyLimiter(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(safetyLimiterParameters, NumParameters, NumParameters);
}

SafetyLimiter::~SafetyLimiter() = default;

bool SafetyLimiter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const std::int32_t blockSize = streamInfo ? std::max(streamInfo->blockSize, 1) : 1;
    if (blockSize != scanLength)
    {
        scan = std::make_unique<float[]>(static_cast<std::size_t>(blockSize));
        scanLength = blockSize;
    }
    std::fill_n(scan.get(), scanLength, 0.0f);
    envelope = 0.0f;
    reapplyParameters(NumParameters);
    return true;
}

void SafetyLimiter::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Attack:
        attackFactor = x < 0.01f ? 0.0f : std::exp(-1.0f / (attackType.normalisedToValue(x) * sampleRate));
        break;
    case Release: releaseCoefficient = timeConstantCoefficient(releaseType.normalisedToValue(x), sampleRate); break;
    default: break;
    }
}

void SafetyLimiter::processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n) noexcept
{
    // Backwards: every frame's envelope is the largest decaying peak of the frames that
    // follow it in the block.
    float b = 0.0f;
    for (std::int32_t i = n - 1; i >= 0; --i)
    {
        float p = std::max(std::abs(inR[i]), std::abs(inL[i]) + leftBias);
        // A broken sample (NaN, infinity) must not leave the envelope broken for good.
        if (!(p <= 3.4e38f))
            p = leftBias;
        b = std::max(p, b * attackFactor);
        scan[i] = b;
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        const float e = scan[i];
        if (e > envelope)
            envelope = e;
        else
            envelope += (restingLevel - envelope) * releaseCoefficient;
        const float l = inL[i];
        const float r = inR[i];
        if (envelope > 1.0f)
        {
            outL[i] = l / envelope;
            outR[i] = r / envelope;
        }
        else
        {
            outL[i] = l;
            outR[i] = r;
        }
    }
}

void SafetyLimiter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(scanLength > 0 && "processed before setStreamInfo");
    if (scanLength == 0)
        return;
    if (!updateSilenceTail(flags, numSamples))
    {
        envelope = 0.0f;
        return;
    }
    // The scan holds one block: a longer call is limited piece by piece, never past it.
    forEachPiece(numSamples, scanLength, [&](std::int64_t first, std::int32_t count) {
        processPiece(io.in(0) + first, io.in(1) + first, io.out(0) + first, io.out(1) + first, count);
    });
}

} // namespace Fenn::Q7M
