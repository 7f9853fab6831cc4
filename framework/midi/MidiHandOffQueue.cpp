/*
 * Passes four-byte messages through a ring indexed by two counters that only grow: written_
 * advances under the producers' mutex, read_ only in moveInto. Their difference is the number
 * waiting, and a counter modulo capacity_ is its slot.
 */
#include "framework/midi/MidiHandOffQueue.h"

#include <algorithm>

namespace Tamber {

MidiHandOffQueue::MidiHandOffQueue(uint32_t capacity)
    : capacity_(std::max<uint32_t>(capacity, 1)), ring_(new Message[capacity_]())
{
}

bool MidiHandOffQueue::scheduleEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int)
{
    std::lock_guard lock(producers_);
    const uint64_t written = written_.load(std::memory_order_relaxed);
    // With capacity 4, written 9 and read 5, the ring is full: slot 9 % 4 = 1 still holds the
    // oldest message.
    if (written - read_.load(std::memory_order_acquire) >= capacity_)
        return false;
    ring_[written % capacity_] = {status, data1, data2, data3};
    // Publishing after the slot is filled lets the reader's acquire load see the complete message.
    written_.store(written + 1, std::memory_order_release);
    return true;
}

bool MidiHandOffQueue::hasPendingEvents()
{
    return written_.load(std::memory_order_acquire) != read_.load(std::memory_order_acquire);
}

uint32_t MidiHandOffQueue::moveInto(IMidiEventsGenerator& target) noexcept
{
    const uint64_t written = written_.load(std::memory_order_acquire);
    uint64_t read = read_.load(std::memory_order_relaxed);
    uint32_t moved = 0;
    for (; read != written; ++read, ++moved)
    {
        const Message& message = ring_[read % capacity_];
        if (!target.scheduleEvent(message[0], message[1], message[2], message[3], 0))
            break;
    }
    // The slots become the producers' again only once they were read.
    read_.store(read, std::memory_order_release);
    return moved;
}

} // namespace Tamber
