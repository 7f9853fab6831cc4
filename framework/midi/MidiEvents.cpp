/*
 * Fills in MIDI event records and manages the raw memory of event lists. A list holds pointers
 * only, so the records it points to must be kept alive elsewhere for as long as the list is read.
 */
#include "framework/midi/MidiEvents.h"

#include <cstring>
#include <new>

namespace Tamber {

namespace {

std::size_t vstEventsBytes(int capacity) noexcept
{
    // A capacity of 4 gives 6 pointers; zero or a negative capacity still gives 2.
    const auto pointers = static_cast<std::size_t>(capacity > 0 ? capacity : 0) + 2;
    return offsetof(VstEvents, events) + pointers * sizeof(VstEvent*);
}

} // namespace

void makeMidiEvent(VstMidiEvent& event, const uint8_t message[4]) noexcept
{
    makeMidiEvent(event, message[0], message[1], message[2], message[3], 0);
}

void makeMidiEvent(VstMidiEvent& event, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int deltaFrames) noexcept
{
    event.type = kVstMidiType;
    event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    event.deltaFrames = deltaFrames;
    event.flags = kVstMidiEventIsRealtime;
    event.noteLength = 0;
    event.noteOffset = 0;
    // The cast keeps the bit pattern: a status of 0x90 may read back as negative where char is
    // signed.
    event.midiData[0] = static_cast<char>(b0);
    event.midiData[1] = static_cast<char>(b1);
    event.midiData[2] = static_cast<char>(b2);
    event.midiData[3] = static_cast<char>(b3);
    event.detune = 0;
    event.noteOffVelocity = 0;
    event.reserved1 = 0;
    event.reserved2 = 0;
}

VstEvents* allocateVstEvents(int capacity)
{
    const std::size_t bytes = vstEventsBytes(capacity);
    void* memory = ::operator new(bytes);
    // Zeroing sets numEvents to 0, so the list starts out empty with null slots.
    std::memset(memory, 0, bytes);
    return static_cast<VstEvents*>(memory);
}

void freeVstEvents(VstEvents* events) noexcept
{
    ::operator delete(static_cast<void*>(events));
}

} // namespace Tamber
