/*
 * Reads are rotated by the write position, while writes address slots directly. A script therefore
 * passes the slot answered by shiftSamples to setSample, not a display index.
 */
#include "framework/display/SampleRingProvider.h"

namespace Tamber {

SampleRingProvider::SampleRingProvider(std::uint64_t points) : positive_(points), negative_(points)
{
    const auto squared = static_cast<float>(points * points);
    for (std::uint64_t i = 0; i < points; ++i)
    {
        // Four points start as 0, 0.0625, 0.25 and 0.5625.
        positive_[i] = static_cast<float>(i * i) / squared;
        negative_[i] = -positive_[i];
    }
}

float SampleRingProvider::getSample(std::uint64_t index)
{
    const std::uint64_t size = positive_.size();
    // With 4 slots and write position 1, points 0 to 3 read slots 1, 2, 3 and 0.
    std::uint64_t slot = index + static_cast<std::uint64_t>(writePosition_);
    if (slot >= size)
        slot -= size;
    // Past the ring (more than one wrap) reads 0: scripts pass any index through.
    if (slot >= size)
        return 0.0f;
    return getPeakSelection() == NegativePeaks ? negative_[slot] : positive_[slot];
}

void SampleRingProvider::setSample(int, std::uint64_t index, float value)
{
    if (index >= positive_.size())
        return;
    // A nonzero value leaves the opposite peak standing, so a slot being reused needs a 0 first to
    // drop its old pair.
    if (value == 0.0f)
    {
        positive_[index] = 0.0f;
        negative_[index] = 0.0f;
    }
    else if (value > 0.0f)
        positive_[index] = value;
    else
        negative_[index] = value;
}

int SampleRingProvider::shiftSamples()
{
    const std::int32_t slot = writePosition_;
    ++writePosition_;
    if (static_cast<std::uint64_t>(writePosition_) >= positive_.size())
        writePosition_ = 0;
    return slot;
}

} // namespace Tamber
