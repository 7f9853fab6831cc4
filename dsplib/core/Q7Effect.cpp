/*
 * Caches the values an effect derives from its stream and decides when a silent input lets it stop
 * processing. The constructor and setStreamInfo() refresh the cache, clear the tail and hand the
 * info on to the base class. updateSilenceTail() then spends the cached tail length block by
 * block.
 */
#include "dsplib/core/Q7Effect.h"

#include "dspblocks/filters/OnePoleCoefficient.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fenn::Q7M {

Q7Effect::Q7Effect(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    if (info)
        cacheStreamConstants(*info);
    tailRemaining = 0;
    kxDSP::setStreamInfo(info);
}

Q7Effect::~Q7Effect() = default;

void Q7Effect::cacheStreamConstants(const kxStreamInfo& info) noexcept
{
    sampleRate = info.sampleRate;
    invSampleRate = 1.0f / sampleRate;
    smoothingStep = 32.0f * invSampleRate;
    // The step times the block size must not pass 1, or a ramp would overshoot within one block.
    // At 44100 Hz a block of 2048 would reach 1.49, so the step becomes 1/2048.
    if (smoothingStep * static_cast<float>(info.blockSize) > 1.0f)
        smoothingStep = 1.0f / static_cast<float>(info.blockSize);
    const float samples = sampleRate * 0.2f;
    // Truncated to a 32-bit count; a rate that cannot be one gives no tail.
    tailLength = (samples >= 0.0f && samples < 2147483647.0f) ? static_cast<std::int32_t>(samples) : 0;
}

bool Q7Effect::setStreamInfo(kxStreamInfo* info)
{
    if (info)
        cacheStreamConstants(*info);
    tailRemaining = 0;
    return kxDSP::setStreamInfo(info);
}

float Q7Effect::onePoleCoefficient(float x) noexcept
{
    return Fenn::Q7M::onePoleCoefficient(x);
}

bool Q7Effect::isSilent(const float* const* channels, std::int64_t numSamples, std::int64_t offset,
                        std::int64_t numChannels) noexcept
{
    if (numSamples <= 0 || !channels)
        return true;
    const std::int64_t count = numChannels > 1 ? numChannels : 1;
    for (std::int64_t c = 0; c < count; ++c)
    {
        const float* samples = channels[c];
        // A missing channel counts as silent.
        if (!samples)
            continue;
        for (std::int64_t i = offset; i < offset + numSamples; ++i)
            if (std::fabs(samples[i]) > 9.99999997e-07f)
                return false;
    }
    return true;
}

std::int32_t Q7Effect::channelsOfCaller(float** inputs, float** outputs, std::int32_t wanted) const noexcept
{
    if (!streamInfo)
        return wanted;
    std::int32_t channels = std::min(wanted, std::max(streamInfo->numOutputs, 1));
    // In place, the output count alone sets the limit. Otherwise the inputs limit it too: 2 wanted
    // with one input and two outputs gives 1.
    if (inputs != outputs)
        channels = std::min(channels, std::max(streamInfo->numInputs, 1));
    return channels;
}

bool Q7Effect::updateSilenceTail(std::uint64_t* flags, std::int64_t numSamples) noexcept
{
    std::uint64_t none = 0;
    // Without flags a local zero word stands in, so the input counts as sounding and the block is
    // processed.
    std::uint64_t& word = flags ? *flags : none;
    if ((word & kxProcessInputSilent) == 0)
    {
        tailRemaining = tailLength;
    }
    else if (tailRemaining > 0)
    {
        // A tail of 8820 samples lasts 18 silent blocks of 512: 17 leave 116, which still earns a
        // block, and the 19th is flagged silent.
        tailRemaining -= numSamples;
    }
    else
    {
        word |= kxProcessOutputSilent;
        return false;
    }
    word &= ~kxProcessOutputSilent;
    return true;
}

} // namespace Fenn::Q7M
