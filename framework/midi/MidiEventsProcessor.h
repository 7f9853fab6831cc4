#pragma once

#include <cstdint>

namespace Tamber {

/** Number of MIDI channels; tables indexed by channel have this many entries. */
constexpr int kNumMidiChannels = 16;

/** True for a channel that may index a per-channel table (0 … 15). */
constexpr bool isMidiChannel(int channel) noexcept
{
    return channel >= 0 && channel < kNumMidiChannels;
}

// The receiving end of MIDI: splits a raw message into typed calls that processing
// objects and voices override. Every typed operation does nothing here; the raw
// message and the controller dispatch carry the decoding rules.
class MidiEventsProcessor
{
public:
    virtual ~MidiEventsProcessor() = default;

    /** Decodes one channel message (at least three bytes) into a typed call; system messages are ignored. */
    virtual void processMidiMessage(const uint8_t* message);

    /**
     * A controller change (each 0 … 127): mod wheel, volume, pan, sustain and the
     * all-notes-off controllers become their typed calls; the rest are ignored.
     */
    virtual void controlChange(int channel, int controller, int value);

    virtual void noteOn(int channel, int note, int velocity);
    virtual void noteOff(int channel, int note, int velocity);
    virtual void allNotesOff(int channel);
    virtual void programChange(int channel, int program);
    /** Mod wheel position 0 … 1. */
    virtual void modWheel(int channel, float value);
    /** Sustain pedal: down from controller value 64 on. */
    virtual void sustain(int channel, bool down);
    /** Channel volume 0 … 1. */
    virtual void volume(int channel, float value);
    /** Channel pan 0 … 1, centre 64/127. */
    virtual void pan(int channel, float value);
    /** Pitch bend 0 … 1, centre exactly 0.5. */
    virtual void pitchBend(int channel, float value);
    virtual void polyAftertouch(int channel, int note, int pressure);
    virtual void channelAftertouch(int channel, int pressure);
};

/** The normalised value of a 14-bit pitch bend: 0 → 0, 8192 → 0.5, 16383 → 1, exactly. */
float pitchBendFromMidi(int value) noexcept;

/**
 * The 14-bit pitch bend for a normalised value, clamped to 0 … 16383 so that an
 * out-of-range value never spills into the status byte or wraps around.
 */
int pitchBendToMidi(float value) noexcept;

} // namespace Tamber
