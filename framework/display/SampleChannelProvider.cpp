/*
 * Maps a frame index to a position in interleaved data and forwards the rest to a borrowed source.
 * Length and position are worked out again on each call, so a source that changes length needs no
 * notice here.
 */
#include "framework/display/SampleChannelProvider.h"

namespace Tamber {

std::uint64_t SampleChannelProvider::getNumSamples()
{
    if (source_ == nullptr)
        return 0;
    if (channels_ <= 0)
        return 1;
    // Integer division drops an incomplete last frame: 7 samples in 2 channels give 3 frames.
    return source_->getNumSamples() / static_cast<std::uint64_t>(channels_);
}

float SampleChannelProvider::getSample(std::uint64_t index)
{
    if (source_ == nullptr || index >= getNumSamples())
        return 0.0f;
    const auto stride = static_cast<std::uint64_t>(channels_ > 0 ? channels_ : 0);
    // Frame 3 of channel 1 in 2 channels reads source sample 3 × 2 + 1 = 7.
    const std::uint64_t at = index * stride + static_cast<std::uint64_t>(channel_);
    // A channel left over from a source of more channels never reads past the data.
    return at < source_->getNumSamples() ? source_->getSample(at) : 0.0f;
}

void SampleChannelProvider::restart()
{
    if (source_ != nullptr)
        source_->restart();
}

void SampleChannelProvider::finish()
{
    if (source_ != nullptr)
        source_->finish();
}

void SampleChannelProvider::setChannel(int channel)
{
    if (channel >= 0 && channel < channels_)
        channel_ = channel;
}

void SampleChannelProvider::selectPeaks(int selection)
{
    // Kept here too, because getPeak on this view weighs by its own selection.
    SampleProvider::selectPeaks(selection);
    if (source_ != nullptr)
        source_->selectPeaks(selection);
}

} // namespace Tamber
