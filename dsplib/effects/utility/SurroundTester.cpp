/*
 * Adds a tone to one output channel at a time, moving on by counting samples. process first
 * settles the step, then derives the pitch from it, so both change only at the start of a block.
 */
#include "dsplib/effects/utility/SurroundTester.h"

#include <algorithm>
#include <cassert>

namespace Fenn::Q7M {

namespace {

constexpr std::uint64_t activityBits = 0xF00000;
constexpr std::int32_t maxChannels = 8;

} // namespace

SurroundTester::SurroundTester(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info) {}

SurroundTester::~SurroundTester() = default;

bool SurroundTester::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    step = 0;
    phase = 0.0f;
    increment = 0.0f;
    counter = 0;
    stepLength = static_cast<std::int64_t>(sampleRate);
    return true;
}

void SurroundTester::process(float**, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    assert(outputs != nullptr && numSamples >= 0 && offset >= 0);
    if (flags)
    {
        *flags &= ~kxProcessOutputSilent;
        *flags |= activityBits;
    }
    // The excess carries over, so late changes do not add up: at 44.1 kHz with blocks of 512 the
    // 87th block makes 44544, and 444 is kept.
    counter += numSamples;
    if (counter > stepLength)
    {
        step = (step + 1) % numSteps;
        counter -= stepLength;
    }
    const std::int32_t channel = step % maxChannels;
    if (step == numSteps - 1)
    {
        phase = 0.0f;
        increment = 0.0f;
    }
    else
    {
        // A cycle spans 2 units of phase, so step 0 adds 500 / fs and sounds at 250 Hz.
        increment = (500.0f * static_cast<float>(step) + 500.0f) * invSampleRate;
    }
    // A six-channel stream has no buffers 6 and 7: their seconds stay silent.
    const std::int32_t available = streamInfo ? std::min(streamInfo->numOutputs, maxChannels) : 2;
    if (channel >= available)
        return;
    float* out = outputs[channel] + offset;
    for (std::int64_t j = 0; j < numSamples; ++j)
    {
        phase += increment;
        if (phase > 1.0f)
            phase -= 2.0f;
        // The cubic peaks at 0.385, giving about 0.125 after scaling, and is zero at both ends, so
        // the wrap makes no jump.
        out[j] += (phase - phase * phase * phase) * 0.326f;
    }
}

} // namespace Fenn::Q7M
