#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <cstdint>

namespace Tamber {

/** Fills a real-time MIDI event at delta 0 with four message bytes. */
void makeMidiEvent(VstMidiEvent& event, const uint8_t message[4]) noexcept;

/** Fills a real-time MIDI event with four message bytes at a frame of the block. */
void makeMidiEvent(VstMidiEvent& event, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int deltaFrames) noexcept;

/**
 * An empty event list with room for capacity event pointers (two more than asked,
 * as hosts expect of the record). Release it with freeVstEvents.
 */
VstEvents* allocateVstEvents(int capacity);

/** Releases a list made by allocateVstEvents; null is ignored. The events are not touched. */
void freeVstEvents(VstEvents* events) noexcept;

} // namespace Tamber
