#pragma once

#include <cstdint>
#include <cstring>

#include "dsplib/patch/patch/Q7MidiRecord.h"

namespace Fenn::Q7M {

/** What a MIDI record asks of an instrument of the collection. */
enum class InstrumentEvent : std::int32_t
{
    Other = 0,       ///< nothing the collection plays
    NoteOn,          ///< data1 key, data2 velocity (1..127)
    NoteOff,         ///< data1 key; data2 128 asks for a cut where an instrument has one
    PitchBend,       ///< the library's record only (payload.pitchBend)
    Controller,      ///< data1 number, data2 value
    ChannelPressure, ///< data1 value
    KeyPressure,     ///< data1 key, data2 value
};

/**
    Reads a record as every instrument of the collection does. The library's record
    types (0x10 note on, 0x20 note off, 0x30 bend, 0x40 controller, 0x50 channel
    pressure, 0x60 key pressure) and the raw status bytes 0x80, 0x90, 0xA0, 0xB0 and
    0xD0 are understood; raw bytes of other channels only with anyChannel. A note on
    with velocity 0, in either form, is a note off: a keyboard that sends its releases
    that way must not leave silent voices behind.
*/
constexpr InstrumentEvent classifyEvent(const Q7MidiRecord& record, bool anyChannel = false) noexcept
{
    std::uint8_t type = record.type;
    if (type >= 0x80 && anyChannel)
        type = static_cast<std::uint8_t>(type & 0xF0);
    switch (type)
    {
    case Q7MidiRecord::NoteOn:
    case 0x90: return record.data2 == 0 ? InstrumentEvent::NoteOff : InstrumentEvent::NoteOn;
    case Q7MidiRecord::NoteOff:
    case 0x80: return InstrumentEvent::NoteOff;
    case Q7MidiRecord::PitchBend: return InstrumentEvent::PitchBend;
    case Q7MidiRecord::Controller:
    case 0xB0: return InstrumentEvent::Controller;
    case Q7MidiRecord::ChannelPressure:
    case 0xD0: return InstrumentEvent::ChannelPressure;
    case Q7MidiRecord::KeyPressure:
    case 0xA0: return InstrumentEvent::KeyPressure;
    default: return InstrumentEvent::Other;
    }
}

/** Velocity byte 128 of a note off: end the note at once rather than release it. */
constexpr std::uint8_t cutVelocity = 128;

/** A copy of the record at event in which a note on of velocity 0 (0x10 or 0x90) has
    become the library's note off (0x20, no release velocity), for instrument bases
    that would otherwise start a silent note. */
inline Q7MidiRecord noteOffForSilentNoteOn(const void* event) noexcept
{
    Q7MidiRecord record;
    std::memcpy(&record, event, sizeof record);
    if ((record.type == Q7MidiRecord::NoteOn || record.type == 0x90) && record.data2 == 0)
    {
        record.type = Q7MidiRecord::NoteOff;
        record.payload = {};
    }
    return record;
}

/** A copy of the record at event for the sample-stamped instruments: raw MIDI (status
    0x80 and up) carries no sample offset, so its stamp becomes 0 (now). */
inline Q7MidiRecord readStampedRecord(const void* event) noexcept
{
    Q7MidiRecord record;
    std::memcpy(&record, event, sizeof record);
    if (record.type >= 0x80)
        record.time = 0;
    return record;
}

/** The semitones a library bend record asks for: its amount over the upward range
    (data1) or the downward one (data2), plus its tuning offset. */
inline float bendSemitonesOf(const Q7MidiRecord& record) noexcept
{
    const float amount = record.payload.pitchBend.bend;
    const float range = static_cast<float>(amount > 0.0f ? record.data1 : record.data2);
    return range * amount + record.payload.pitchBend.tuningOffset;
}

} // namespace Fenn::Q7M
