#include "host/adapter/IncomingMidiQueue.h"

#include <cstring>

namespace juce {

namespace {

// The one or two regions of the ring that the FIFO hands out for an event, seen as
// one run of bytes from the event's start.
struct EventSpan
{
    uint8_t* ring;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;

    uint8_t* at(int offset) const noexcept
    {
        return offset < size1 ? ring + start1 + offset : ring + start2 + (offset - size1);
    }
    int runFrom(int offset) const noexcept { return offset < size1 ? size1 - offset : size2 - (offset - size1); }

    void write(int offset, const void* source, int numBytes) const noexcept
    {
        for (const auto* bytes = static_cast<const uint8_t*>(source); numBytes > 0;)
        {
            const int piece = jmin(numBytes, runFrom(offset));
            std::memcpy(at(offset), bytes, static_cast<size_t>(piece));
            bytes += piece;
            offset += piece;
            numBytes -= piece;
        }
    }

    void read(int offset, void* destination, int numBytes) const noexcept
    {
        for (auto* bytes = static_cast<uint8_t*>(destination); numBytes > 0;)
        {
            const int piece = jmin(numBytes, runFrom(offset));
            std::memcpy(bytes, at(offset), static_cast<size_t>(piece));
            bytes += piece;
            offset += piece;
            numBytes -= piece;
        }
    }
};

} // namespace

IncomingMidiQueue::IncomingMidiQueue(int capacityInBytes)
    : fifo(jmax(capacityInBytes, headerSize + 2)), ring(static_cast<size_t>(fifo.getTotalSize()), true),
      message(static_cast<size_t>(fifo.getTotalSize()), true)
{
}

bool IncomingMidiQueue::push(const uint8_t* data, int numBytes, int samplePosition) noexcept
{
    // The free space only grows behind the writer's back: the reader alone adds to it.
    if (data == nullptr || numBytes <= 0 || numBytes > fifo.getFreeSpace() - headerSize)
        return false;
    const int total = headerSize + numBytes;
    EventSpan span{ring.get()};
    fifo.prepareToWrite(total, span.start1, span.size1, span.start2, span.size2);
    jassert(span.size1 + span.size2 == total);
    const Header header{samplePosition, numBytes};
    span.write(0, &header, headerSize);
    span.write(headerSize, data, numBytes);
    // The reader sees the event whole, header and bytes at once.
    fifo.finishedWrite(total);
    return true;
}

void IncomingMidiQueue::popAllInto(MidiBuffer& destination) noexcept
{
    // Events are published whole: a header the reader sees has its bytes behind it.
    while (fifo.getNumReady() >= headerSize)
    {
        EventSpan span{ring.get()};
        fifo.prepareToRead(headerSize, span.start1, span.size1, span.start2, span.size2);
        Header header{};
        span.read(0, &header, headerSize);
        const int total = headerSize + header.numBytes;
        fifo.prepareToRead(total, span.start1, span.size1, span.start2, span.size2);
        jassert(header.numBytes > 0 && span.size1 + span.size2 == total);
        span.read(headerSize, message.get(), header.numBytes);
        fifo.finishedRead(total);
        destination.addEvent(message.get(), header.numBytes, header.samplePosition);
    }
}

void IncomingMidiQueue::discardAll() noexcept
{
    fifo.finishedRead(fifo.getNumReady());
}

} // namespace juce
