#include "engine/face/vst/PendingState.h"

#include "platform/CpuPause.h"

#include <utility>

namespace Tamber {

PendingState::~PendingState()
{
    clear();
}

void PendingState::publish(std::string text)
{
    auto* published = new std::string(std::move(text));
    freeWhenUnread(slot.exchange(published, std::memory_order_seq_cst));
}

bool PendingState::copyWaiting(std::string& out) const
{
    const ReaderScope scope(readers);
    const std::string* text = slot.load(std::memory_order_seq_cst);
    if (text == nullptr)
        return false;
    out = *text;
    return true;
}

void PendingState::clear()
{
    freeWhenUnread(slot.exchange(nullptr, std::memory_order_seq_cst));
}

void PendingState::freeWhenUnread(std::string* text) noexcept
{
    if (text == nullptr)
        return;
    // The exchange and this load pair with the reader's increment and its load of the
    // slot (all sequentially consistent): either the reader sees the new slot, or this
    // writer sees the reader and waits for it to leave.
    while (readers.load(std::memory_order_seq_cst) != 0)
        Platform::cpuPause();
    delete text;
}

void PendingState::settle(std::string* applied) noexcept
{
    // Only a text still in the slot is ours to free. A writer that replaced it while
    // it was being applied owns it and frees it once this reader has left.
    std::string* expected = applied;
    if (!slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst))
        return;
    // A copy made on another thread may still be reading it; the apply itself is
    // the one reader that stays.
    while (readers.load(std::memory_order_seq_cst) > 1)
        Platform::cpuPause();
    delete applied;
}

} // namespace Tamber
