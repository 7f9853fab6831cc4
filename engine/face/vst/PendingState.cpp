#include "engine/face/vst/PendingState.h"

#include "platform/CpuPause.h"

#include <utility>

namespace Tamber {

PendingState::Entry::Entry(std::string textToApply, HostValues values)
    : text(std::move(textToApply)), hostValues(std::move(values)), writes(hostValues.size())
{
}

PendingState::~PendingState()
{
    clear();
}

void PendingState::publish(std::string text, HostValues hostValues)
{
    auto* published = new Entry(std::move(text), std::move(hostValues));
    freeWhenUnread(slot.exchange(published, std::memory_order_seq_cst));
}

bool PendingState::copyWaiting(std::string& out) const
{
    const ReaderScope scope(readers);
    const Entry* entry = slot.load(std::memory_order_seq_cst);
    if (entry == nullptr)
        return false;
    out = entry->text;
    return true;
}

bool PendingState::readHostValue(std::size_t index, float& value) const noexcept
{
    // Nearly always nothing waits: the readers' count is left alone then, so that a
    // host reading parameters all the time never holds a writer back.
    if (!isPending())
        return false;
    const ReaderScope scope(readers);
    const Entry* entry = slot.load(std::memory_order_seq_cst);
    if (entry == nullptr || index >= entry->writes.size())
        return false;
    if (entry->writes[index].written.load(std::memory_order_acquire))
    {
        value = entry->writes[index].value.load(std::memory_order_relaxed);
        return true;
    }
    if (!entry->hostValues[index])
        return false;
    value = *entry->hostValues[index];
    return true;
}

bool PendingState::noteHostWrite(std::size_t index, float value) noexcept
{
    if (!isPending())
        return false;
    const ReaderScope scope(readers);
    Entry* entry = slot.load(std::memory_order_seq_cst);
    if (entry == nullptr || index >= entry->writes.size())
        return false;
    entry->writes[index].value.store(value, std::memory_order_relaxed);
    entry->writes[index].written.store(true, std::memory_order_release);
    return true;
}

PendingState::HostWrites PendingState::hostWrites() const
{
    HostWrites written;
    const ReaderScope scope(readers);
    const Entry* entry = slot.load(std::memory_order_seq_cst);
    if (entry == nullptr)
        return written;
    for (std::size_t i = 0; i < entry->writes.size(); ++i)
        if (entry->writes[i].written.load(std::memory_order_acquire))
            written.emplace_back(i, entry->writes[i].value.load(std::memory_order_relaxed));
    return written;
}

void PendingState::clear()
{
    freeWhenUnread(slot.exchange(nullptr, std::memory_order_seq_cst));
}

void PendingState::freeWhenUnread(Entry* entry) noexcept
{
    if (entry == nullptr)
        return;
    // The exchange and this load pair with the reader's increment and its load of the
    // slot (all sequentially consistent): either the reader sees the new slot, or this
    // writer sees the reader and waits for it to leave.
    while (readers.load(std::memory_order_seq_cst) != 0)
        Platform::cpuPause();
    delete entry;
}

void PendingState::settle(Entry* applied) noexcept
{
    // Only a text still in the slot is ours to free. A writer that replaced it while
    // it was being applied owns it and frees it once this reader has left.
    Entry* expected = applied;
    if (!slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst))
        return;
    // A copy or a host-value read on another thread may still be reading it; the
    // apply itself is the one reader that stays.
    while (readers.load(std::memory_order_seq_cst) > 1)
        Platform::cpuPause();
    delete applied;
}

} // namespace Tamber
