/*
 * Mixes the live channels supplied by the patch's stream manager into the signal and removes the
 * constant offset from the sum. setParameter only sets the target gain; process moves the current
 * gain towards it block by block, and setStreamInfo jumps straight to it. process also leaves the
 * block's peak behind, which getData turns into a meter value on demand. The stream info must be
 * set before processing, since the blocker's coefficient depends on the sample rate.
 */
#include "dsplib/patch/utility/AudioInput.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7StreamManager.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");

const kxParameterInfo inputParameters[AudioInput::NumParameters] = {
    {"Level", "Level", &levelType, nullptr, 0, 0, 0.5f, 0},
};

constexpr std::uint64_t activityBits = 0xF00000;
// A peak is never negative, so -1 can mark one that has already been read.
constexpr float consumed = -1.0f;

} // namespace

AudioInput::AudioInput(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    initParameters(inputParameters, NumParameters, NumParameters);
    if (Q7Patch* patch = Q7Patch::getPatch(parent_))
        streamManager = patch->getStreamManager();
}

AudioInput::~AudioInput() = default;

void AudioInput::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    // The square law gives 0 for 0, unity for 0.5 and 4, about +12 dB, for 1.
    if (index == Level)
        target = 4.0f * value * value;
}

bool AudioInput::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The corner frequency is the coefficient times fs / 2 pi, so 125 / fs gives about 20 Hz at
    // any rate. At 48000 Hz the coefficient is about 0.0026.
    blockerCoefficient = 125.0f * invSampleRate;
    std::fill(std::begin(blockerState), std::end(blockerState), 1e-8f);
    // Setting the level again recomputes the target, and copying it to current lets the first
    // block start without a ramp.
    setParameter(Level, getParameter(Level));
    current = target;
    blockPeak = 0.0f;
    meterValue = 0.0f;
    return true;
}

void* AudioInput::getData(std::uint32_t key, std::size_t* size)
{
    if (key != keyMeter)
        return kxDSP::getData(key, size);
    // A fresh peak is converted once; further reads before the next block return the same value. A
    // peak of 1 gives 1.0 and 0.1 gives about 0.65. The 1e-8 keeps the logarithm finite for a peak
    // of 0.
    if (blockPeak >= 0.0f)
    {
        meterValue = std::min(1.0f, 0.15f * std::log(blockPeak + 1e-8f) + 1.0f);
        blockPeak = consumed;
    }
    if (size)
        *size = sizeof meterValue;
    return &meterValue;
}

void AudioInput::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0 && offset >= 0);
    std::int32_t channels = 0;
    float** live = streamManager ? streamManager->getOutputChannels(&channels) : nullptr;
    if (live == nullptr)
        channels = 0;
    // blockerState has one entry per channel up to maxChannels, so more channels would index past
    // it.
    channels = std::min(channels, maxChannels);

    const float start = current;
    float step = (target - current) * smoothingStep;
    // The ramp only approaches its target, so a step this small ends it by landing exactly on the
    // target.
    if (std::abs(step) < 1e-6f)
    {
        current = target;
        step = 0.0f;
    }
    const float gainStart = step == 0.0f ? current : start;

    float peak = 0.0f;
    for (std::int32_t k = 0; k < channels; ++k)
    {
        const float* in = inputs[k] + offset;
        const float* source = live[k] + offset;
        float* out = outputs[k] + offset;
        float state = blockerState[k];
        for (std::int64_t j = 0; j < numSamples; ++j)
        {
            const float added = (gainStart + static_cast<float>(j) * step) * source[j];
            peak = std::max(peak, std::abs(added));
            // 1e-8 keeps the blocker's state out of the subnormal range in silence.
            const float y = in[j] + added + 1e-8f;
            // The state is a slow running mean of the signal, and subtracting it leaves the signal
            // without its constant part.
            state += (y - state) * blockerCoefficient;
            out[j] = y - state;
        }
        blockerState[k] = state;
    }
    // This is the gain the sample after this block would have had, so the ramp goes on without a
    // jump in the next one.
    if (step != 0.0f)
        current = gainStart + static_cast<float>(numSamples) * step;
    // Without live channels the loop above wrote nothing, so the stereo input is copied here
    // unless the buffers are shared.
    if (channels == 0 && inputs != outputs)
        for (std::int32_t k = 0; k < 2; ++k)
            std::copy_n(inputs[k] + offset, numSamples, outputs[k] + offset);

    blockPeak = peak;
    if (listener)
        listener->dspEvent(this, kxEventDataChanged, keyMeter, nullptr, 0, 0.0f);
    if (flags == nullptr)
        return;
    if (peak > 1e-6f && channels >= 3)
        *flags |= activityBits;
    // The output stops counting as silent when either the live input or the incoming signal is
    // audible. If both are silent the flag stays as the host set it.
    if (peak > 1e-6f || (*flags & kxProcessInputSilent) == 0)
        *flags &= ~kxProcessOutputSilent;
}

} // namespace Fenn::Q7M
