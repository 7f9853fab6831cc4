/*
 * Keeps one decaying peak per channel, written by process and read by displays through relaxed
 * atomic access to plain floats. Control travels the other way as bits in resetMask: a reader or a
 * reset sets them, and the next enabled block takes them all at once and starts those channels
 * from 0. Changing the channel count resizes the shared vector, so it must not overlap with
 * process or a level read.
 */
#include "framework/vu/VuMeterProcessor.h"

#include <cmath>

namespace Tamber {

namespace {

// Below this a level is treated as silence: denormal-sized peaks would otherwise
// keep a meter twitching long after the sound stopped.
constexpr float silenceThreshold = 1e-7f;

// Per processed block, whatever its length.
constexpr float decayFactor = 0.99f;

float loadLevel(const float& level) noexcept
{
    // atomic_ref is built here on a non-const float; the cast serves a load only, so the level is
    // not modified.
    return std::atomic_ref<float>(const_cast<float&>(level)).load(std::memory_order_relaxed);
}

void storeLevel(float& level, float value) noexcept
{
    std::atomic_ref<float>(level).store(value, std::memory_order_relaxed);
}

} // namespace

VuMeterProcessor::VuMeterProcessor(int channels)
    : levels(static_cast<std::size_t>(channels > 0 ? channels : 0), 0.0f), numChannels(channels > 0 ? channels : 0),
      resetMask(channelBits(channels))
{
}

uint64_t VuMeterProcessor::channelBits(int count) noexcept
{
    if (count <= 0)
        return 0;
    // Shifting a 64-bit value by 64 is undefined, so the full mask is answered here; 3 channels
    // give (1 << 3) - 1 = 7 below.
    if (count >= 64)
        return ~uint64_t{0};
    return (uint64_t{1} << count) - 1;
}

void VuMeterProcessor::setNumChannels(int channels)
{
    numChannels = channels > 0 ? channels : 0;
    levels.resize(static_cast<std::size_t>(numChannels), 0.0f);
    resetMask.store(channelBits(numChannels), std::memory_order_relaxed);
}

const std::vector<float>& VuMeterProcessor::process(float** channels, int firstFrame, int frames) noexcept
{
    if (!enabled.load(std::memory_order_relaxed))
        return levels;

    // A reset asked for while this block runs stays pending for the next block.
    const uint64_t reset = resetMask.exchange(0, std::memory_order_acq_rel);
    for (int i = 0; i < numChannels; ++i)
    {
        float level = loadLevel(levels[static_cast<std::size_t>(i)]);
        if (i < 64 && (reset & (uint64_t{1} << i)) != 0)
            level = 0.0f;
        // Decay comes before the scan, so a louder sample in this block is stored undiminished. In
        // quiet blocks 0.5 falls to 0.495 and halves after about 69.
        if (decay)
            level *= decayFactor;
        const float* samples = channels != nullptr ? channels[i] : nullptr;
        if (samples != nullptr && frames > 0)
        {
            for (int n = firstFrame; n < firstFrame + frames; ++n)
            {
                // A NaN sample fails the comparisons and leaves the level alone.
                const float magnitude = std::fabs(samples[n]);
                if (magnitude > silenceThreshold && level < magnitude)
                    level = magnitude;
            }
        }
        if (level > 0.0f && level < silenceThreshold)
            level = 0.0f;
        storeLevel(levels[static_cast<std::size_t>(i)], level);
    }
    return levels;
}

void VuMeterProcessor::resetLevels(bool zero) noexcept
{
    resetMask.store(channelBits(numChannels), std::memory_order_relaxed);
    if (zero)
        zeroLevels();
}

void VuMeterProcessor::setEnabled(bool on) noexcept
{
    enabled.store(on, std::memory_order_relaxed);
    // While disabled, process returns before taking resetMask, so bits set here are still pending
    // when measuring resumes.
    if (!on)
        resetLevels(true);
}

float VuMeterProcessor::getLinearLevel(int channel) const noexcept
{
    if (channel < 0 || channel >= static_cast<int>(levels.size()))
        return 0.0f;
    return loadLevel(levels[static_cast<std::size_t>(channel)]);
}

void VuMeterProcessor::zeroLevels() noexcept
{
    for (float& level : levels)
        storeLevel(level, 0.0f);
}

} // namespace Tamber
