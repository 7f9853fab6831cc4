#include "framework/voices/VoiceManagerHolder.h"

#include "framework/voices/IVoiceManager.h"
#include "platform/CpuPause.h"

namespace Tamber {

VoiceManagerHolder::~VoiceManagerHolder()
{
    delete exchangeVoiceManager(nullptr);
}

VoiceManagerHolder::Reader::Reader(const VoiceManagerHolder* holder) noexcept : holder_(holder), manager_(nullptr)
{
    if (holder_ == nullptr)
        return;
    holder_->voiceManagerReaders_.fetch_add(1);
    manager_ = holder_->voiceManager_.load();
}

VoiceManagerHolder::Reader::~Reader()
{
    if (holder_ != nullptr)
        holder_->voiceManagerReaders_.fetch_sub(1);
}

IVoiceManager* VoiceManagerHolder::exchangeVoiceManager(IVoiceManager* next) noexcept
{
    IVoiceManager* previous = voiceManager_.exchange(next);
    while (voiceManagerReaders_.load() != 0)
        Platform::cpuPause();
    return previous;
}

} // namespace Tamber
