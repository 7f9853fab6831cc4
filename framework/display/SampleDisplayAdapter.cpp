/*
 * Turns a display point into a window of source samples and lets the source pick that window's
 * peak, so the selection stored in the source decides the result. Scroll position and step take
 * effect at the next read, since nothing is cached. Without a source, reads give 0 and the channel
 * queries fall back to the base answers.
 */
#include "framework/display/SampleDisplayAdapter.h"

namespace Tamber {

SampleDisplayAdapter::SampleDisplayAdapter(SampleProvider* source, std::uint64_t points, float step) noexcept
    : source_(source), points_(points), step_(step)
{
}

float SampleDisplayAdapter::stepFor(std::uint64_t sourceSamples, std::uint64_t points) noexcept
{
    if (points == 0)
        return 1.0f;
    const float step = static_cast<float>(sourceSamples) / static_cast<float>(points);
    // An empty source gives 0, which would put every point on sample 0.
    return step == 0.0f ? 1.0f : step;
}

float SampleDisplayAdapter::getSample(std::uint64_t index)
{
    if (source_ == nullptr)
        return 0.0f;
    // With step 2.5 and first point 2, index 1 gives 3 × 2.5 = 7.5, so the window starts at sample
    // 7. The range test is negated so that a NaN position also reads 0.
    const float position = static_cast<float>(firstPoint_ + index) * step_;
    // A position past the 32-bit range (or negative) reads nothing rather than a wrapped window.
    if (!(position >= 0.0f && position < 2147483648.0f))
        return 0.0f;
    return source_->getPeak(static_cast<std::uint64_t>(static_cast<std::int32_t>(position)), step_);
}

void SampleDisplayAdapter::selectPeaks(int selection)
{
    SampleProvider::selectPeaks(selection);
    if (source_ != nullptr)
        source_->selectPeaks(selection);
}

void SampleDisplayAdapter::restart()
{
    if (source_ != nullptr)
        source_->restart();
}

void SampleDisplayAdapter::finish()
{
    if (source_ != nullptr)
        source_->finish();
}

int SampleDisplayAdapter::getNumChannels()
{
    return source_ != nullptr ? source_->getNumChannels() : SampleProvider::getNumChannels();
}

void SampleDisplayAdapter::setChannel(int channel)
{
    if (source_ != nullptr)
        source_->setChannel(channel);
}

int SampleDisplayAdapter::getCurrentChannel()
{
    return source_ != nullptr ? source_->getCurrentChannel() : SampleProvider::getCurrentChannel();
}

} // namespace Tamber
