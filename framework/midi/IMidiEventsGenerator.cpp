#include "framework/midi/IMidiEventsGenerator.h"

#include "framework/midi/MidiEventsProcessor.h"

namespace Tamber {

namespace {

uint8_t dataByte(int value) noexcept
{
    return static_cast<uint8_t>(value & 0x7F);
}

// A channel above 15 added to a status would turn the message into another kind
// (a note-on on channel 16 would become poly aftertouch), so it is refused.
bool statusFor(int kind, int channel, uint8_t& status) noexcept
{
    if (!isMidiChannel(channel))
        return false;
    status = static_cast<uint8_t>(kind | channel);
    return true;
}

} // namespace

bool IMidiEventsGenerator::scheduleNoteOn(int channel, int note, int velocity, int deltaFrames)
{
    uint8_t status = 0;
    return statusFor(0x90, channel, status) &&
           scheduleEvent(status, dataByte(note), dataByte(velocity), 0, deltaFrames);
}

bool IMidiEventsGenerator::scheduleControlChange(int channel, int controller, int value, int deltaFrames)
{
    uint8_t status = 0;
    return statusFor(0xB0, channel, status) &&
           scheduleEvent(status, dataByte(controller), dataByte(value), 0, deltaFrames);
}

bool IMidiEventsGenerator::schedulePitchBend(int channel, float value, int deltaFrames)
{
    uint8_t status = 0;
    if (!statusFor(0xE0, channel, status))
        return false;
    const int bend = pitchBendToMidi(value);
    return scheduleEvent(status, dataByte(bend), dataByte(bend >> 7), 0, deltaFrames);
}

} // namespace Tamber
