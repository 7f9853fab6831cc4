/*
 * Lets the manager be swapped while other threads use it. A Reader marks itself before loading the
 * pointer, and exchangeVoiceManager swaps before it looks for marks, so a reader it does not see
 * loads the new pointer.
 */
#include "framework/voices/VoiceManagerHolder.h"

#include "framework/voices/IVoiceManager.h"
#include "platform/CpuPause.h"

namespace Tamber {

VoiceManagerHolder::~VoiceManagerHolder()
{
    delete exchangeVoiceManager(nullptr);
}

VoiceManagerHolder::Reader::Reader(const VoiceManagerHolder* holder) noexcept
    : holder_(holder), manager_(nullptr), slot_(-1)
{
    if (holder_ == nullptr)
        return;
    for (int i = 0; i < numReaderSlots; ++i)
    {
        std::atomic<bool>& slot = holder_->readerSlots_[i];
        bool free = false;
        // The plain load skips a taken slot cheaply; when two readers race for a free one, the
        // exchange lets one win and the other moves on.
        if (!slot.load(std::memory_order_relaxed) && slot.compare_exchange_strong(free, true))
        {
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0)
        holder_->voiceManagerReaders_.fetch_add(1);
    // Sequentially consistent like the marking above, which keeps this load from being ordered
    // ahead of the mark.
    manager_ = holder_->voiceManager_.load();
}

VoiceManagerHolder::Reader::~Reader()
{
    if (holder_ == nullptr)
        return;
    if (slot_ >= 0)
        holder_->readerSlots_[slot_].store(false, std::memory_order_release);
    else
        holder_->voiceManagerReaders_.fetch_sub(1);
}

IVoiceManager* VoiceManagerHolder::exchangeVoiceManager(IVoiceManager* next) noexcept
{
    IVoiceManager* previous = voiceManager_.exchange(next);
    for (const std::atomic<bool>& slot : readerSlots_)
        while (slot.load())
            Platform::cpuPause();
    while (voiceManagerReaders_.load() != 0)
        Platform::cpuPause();
    return previous;
}

} // namespace Tamber
