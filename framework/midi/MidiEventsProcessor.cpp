/*
 * Turns raw channel messages into typed calls and converts pitch bend between its 14-bit and
 * normalised forms. The raw decoder masks the bytes and dispatches on the upper half of the
 * status; controller messages take a second dispatch in controlChange. Both end in virtual calls
 * whose bodies here are empty, so a receiver overrides only what it reacts to.
 */
#include "framework/midi/MidiEventsProcessor.h"

namespace Tamber {

float pitchBendFromMidi(int value) noexcept
{
    // Two slopes, so that both the centre and the top are hit exactly.
    return value <= 8192 ? static_cast<float>(value) / 16384.0f : static_cast<float>(value) / 16383.0f;
}

int pitchBendToMidi(float value) noexcept
{
    if (!(value > 0.0f))
        return 0; // also NaN
    // 0.5 gives 8192, and 1.0 gives 16384, which the next line caps at 16383. The cap comes before
    // the cast because converting a float too large for an int is undefined.
    const float scaled = value * 16384.0f;
    return scaled >= 16383.0f ? 16383 : static_cast<int>(scaled);
}

void MidiEventsProcessor::processMidiMessage(const uint8_t* message)
{
    const uint8_t status = message[0];
    // Stray data bytes and system messages stop here, so the switch below only meets 0x8 to 0xE.
    if (status < 0x80 || status >= 0xF0)
        return;
    const int channel = status & 0x0F;
    const int data1 = message[1] & 0x7F;
    const int data2 = message[2] & 0x7F;
    switch (status >> 4)
    {
    case 0x9:
        // A note-on with velocity 0 is MIDI's other form of note-off: 0x90, 60, 0 becomes
        // noteOff(0, 60, 0).
        if (data2 == 0)
            noteOff(channel, data1, 0);
        else
            noteOn(channel, data1, data2);
        break;
    case 0x8: noteOff(channel, data1, data2); break;
    case 0xA: polyAftertouch(channel, data1, data2); break;
    case 0xB: controlChange(channel, data1, data2); break;
    case 0xC: programChange(channel, data1); break;
    case 0xD: channelAftertouch(channel, data1); break;
    // The second data byte carries the upper seven bits: bytes 0 and 64 give 64 * 128 + 0 = 8192,
    // passed on as 0.5.
    case 0xE: pitchBend(channel, pitchBendFromMidi(data2 * 128 + data1)); break;
    default: break;
    }
}

void MidiEventsProcessor::controlChange(int channel, int controller, int value)
{
    // Receivers keep per-channel tables of 16 entries; a channel from a script or a
    // player outside 0 … 15 must not reach them.
    if (!isMidiChannel(channel))
        return;
    switch (controller)
    {
    case 1: modWheel(channel, static_cast<float>(value) / 127.0f); break;
    case 7: volume(channel, static_cast<float>(value) / 127.0f); break;
    case 10: pan(channel, static_cast<float>(value) / 127.0f); break;
    case 64: sustain(channel, value > 63); break;
    case 120:
    case 123: allNotesOff(channel); break;
    default: break;
    }
}

void MidiEventsProcessor::noteOn(int, int, int) {}
void MidiEventsProcessor::noteOff(int, int, int) {}
void MidiEventsProcessor::allNotesOff(int) {}
void MidiEventsProcessor::programChange(int, int) {}
void MidiEventsProcessor::modWheel(int, float) {}
void MidiEventsProcessor::sustain(int, bool) {}
void MidiEventsProcessor::volume(int, float) {}
void MidiEventsProcessor::pan(int, float) {}
void MidiEventsProcessor::pitchBend(int, float) {}
void MidiEventsProcessor::polyAftertouch(int, int, int) {}
void MidiEventsProcessor::channelAftertouch(int, int) {}

} // namespace Tamber
