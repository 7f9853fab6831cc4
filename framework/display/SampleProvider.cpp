/*
 * Supplies the reads that curves share, built on the virtual getNumSamples and getSample, and the
 * version check that triggers a recomputation. Interpolation feeds getPeak when a window is
 * shorter than one sample.
 */
#include "framework/display/SampleProvider.h"

#include <cmath>

namespace Tamber {

float SampleProvider::getInterpolatedSample(double x)
{
    const std::uint64_t count = getNumSamples();
    // The negated test sends NaN as well as negative positions to the first point, before the cast
    // to unsigned.
    if (count == 0 || !(x > 0.0))
        return count == 0 ? 0.0f : getSample(0);
    const double whole = std::floor(x);
    const auto index = static_cast<std::uint64_t>(whole);
    if (index + 1 >= count)
        return getSample(count - 1);
    const float a = getSample(index);
    const float b = getSample(index + 1);
    // Points 0.2 and 0.6 read at x = 4.25 give 0.2 + 0.25 × 0.4 = 0.3.
    return a + static_cast<float>(x - whole) * (b - a);
}

namespace {

// How much a value counts towards a window's peak under a selection.
float peakWeight(float value, int selection) noexcept
{
    switch (selection)
    {
    case SampleProvider::LargestMagnitude: return std::fabs(value);
    case SampleProvider::NegativePeaks: return value < 0.0f ? -value : 0.0f;
    case SampleProvider::PositivePeaks: return value > 0.0f ? value : 0.0f;
    default: return 0.0f;
    }
}

} // namespace

float SampleProvider::getPeak(std::uint64_t first, float count)
{
    if (count < 1.0f)
    {
        const float a = getSample(first);
        // With first 5 and count 0.25 this is the value at 5.25.
        const float b = getInterpolatedSample(static_cast<double>(static_cast<float>(first) + count));
        return peakWeight(a, peakSelection_) > peakWeight(b, peakSelection_) ? a : b;
    }
    const std::uint64_t available = getNumSamples();
    // The fraction is dropped: a count of 2.5 compares 2 samples.
    const auto length = static_cast<std::uint64_t>(count);
    float best = 0.0f;
    float bestWeight = 0.0f;
    for (std::uint64_t i = 0; i < length; ++i)
    {
        const float value = first + i < available ? getSample(first + i) : 0.0f;
        const float weight = peakWeight(value, peakSelection_);
        if (weight > bestWeight)
        {
            best = value;
            bestWeight = weight;
        }
    }
    return best;
}

bool SampleProvider::updateDataVersion(std::int32_t version)
{
    if (version == dataVersion_)
        return false;
    // Stored before the hook runs, so a callback already reads the new version and passing the
    // same one again from there returns false.
    dataVersion_ = version;
    onDataChanged();
    return true;
}

// An override has to call this base version for the change callback to be told.
void SampleProvider::onDataChanged()
{
    if (changeCallback_)
        changeCallback_(*this);
}

} // namespace Tamber
