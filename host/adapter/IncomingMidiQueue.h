#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace juce {

// The MIDI the engine sends (audioMasterProcessEvents) on its way to the host, which
// takes it at the end of each block. A ring of bytes over JUCE's single-reader,
// single-writer FIFO: each event is a header (sample position, size) followed by its
// bytes, published whole. The framework's LockFreeQueue does not fit here: its writers
// take a mutex, a full ring drops the oldest message, and its slots hold messages of
// one fixed size where system-exclusive messages have any size.
//
// Threads: one writer at a time (the thread the engine sends from: the audio thread,
// inside its process call) and one reader at a time (the audio thread handing the
// events over; prepare and release while no block runs). Neither locks, allocates or
// waits. A full ring refuses an event: it is lost, as with the engine's own full lists.
class IncomingMidiQueue
{
public:
    /** Allocates a ring of capacityInBytes bytes once. */
    explicit IncomingMidiQueue(int capacityInBytes);

    /** Appends one event; false (the event is lost) when it is empty or does not fit. Writer. */
    bool push(const uint8_t* data, int numBytes, int samplePosition) noexcept;

    /** Appends every waiting event to destination, oldest first, and forgets them. Reader. */
    void popAllInto(MidiBuffer& destination) noexcept;

    /** Forgets every waiting event. Reader. */
    void discardAll() noexcept;

private:
    // What precedes each event's bytes in the ring.
    struct Header
    {
        int32_t samplePosition;
        int32_t numBytes;
    };
    static constexpr int headerSize = static_cast<int>(sizeof(Header));

    AbstractFifo fifo;
    HeapBlock<uint8_t> ring;
    // One event's bytes in one piece for the reader, as MidiBuffer wants them.
    HeapBlock<uint8_t> message;

    JUCE_DECLARE_NON_COPYABLE(IncomingMidiQueue)
};

} // namespace juce
