#pragma once

#include "framework/display/SampleProvider.h"

#include <cstdint>

namespace Tamber {

// One channel of a provider whose samples are interleaved frame by frame (a stereo
// sample: left, right, left, right ...): sample i of the view is the source's sample
// i × channels + channel. With a channel count of 1 it shows the source as it is, so
// a display can read all channels as one sequence. The view owns nothing; its
// channel count is set by whoever binds it to a source. UI thread.
class SampleChannelProvider : public SampleProvider
{
public:
    void setSource(SampleProvider* source) noexcept { source_ = source; }
    SampleProvider* getSource() const noexcept { return source_; }
    void setChannelCount(int count) noexcept { channels_ = count; }

    /** Frames of the source (its samples divided by the channel count); 1 with a count of 0; 0 without a source. */
    std::uint64_t getNumSamples() override;
    /** The source's sample of the channel in frame index; 0 past the frames or without a source. */
    float getSample(std::uint64_t index) override;
    void restart() override;
    void finish() override;
    int getNumChannels() override { return channels_; }
    /** Takes channel when it is one of the channels; otherwise the channel stays. */
    void setChannel(int channel) override;
    int getCurrentChannel() override { return channel_; }
    /** Stores the selection and passes it on to the source. */
    void selectPeaks(int selection) override;
    int getValueKind() override
    {
        return source_ != nullptr ? source_->getValueKind() : SampleProvider::getValueKind();
    }

private:
    SampleProvider* source_ = nullptr;
    int channel_ = 0;
    int channels_ = 1;
};

} // namespace Tamber
