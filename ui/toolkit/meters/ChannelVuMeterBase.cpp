#include "ui/toolkit/meters/ChannelVuMeterBase.h"

#include "framework/vu/VuMeterProvider.h"

#include <limits>

namespace Tamber {

ChannelVuMeterBase::ChannelVuMeterBase(std::uint64_t channel) : channel_(channel) {}

ChannelVuMeterBase::~ChannelVuMeterBase()
{
    if (provider_ != nullptr)
        provider_->release();
}

int ChannelVuMeterBase::providerChannel() const noexcept
{
    return channel_ <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(channel_) : -1;
}

void ChannelVuMeterBase::refresh()
{
    if (provider_ == nullptr)
    {
        showLevel(0.0f);
        rawLevel_ = 0.0f;
        return;
    }
    // A channel beyond the provider's reads silence and keeps the last raw level.
    float raw = rawLevel_;
    const float level = provider_->getLevel(providerChannel(), raw);
    rawLevel_ = raw;
    showLevel(level);
    provider_->markChannelRead(channel_);
}

void ChannelVuMeterBase::setProvider(VuMeterProvider* provider)
{
    // The same provider again is released and retained: measuring may stop and restart.
    if (provider_ != nullptr)
        provider_->release();
    setValue(0.0f);
    provider_ = provider;
    if (provider_ != nullptr)
        provider_->retain();
}

void ChannelVuMeterBase::refreshPeak()
{
    if (provider_ == nullptr)
        return;
    const float peak = provider_->getPeakLevel(providerChannel());
    provider_->markChannelRead(channel_);
    showLevel(peak * gain_);
}

} // namespace Tamber
