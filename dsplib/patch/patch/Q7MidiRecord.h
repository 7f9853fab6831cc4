#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Fenn::Q7M {

/** Fields of a note-on record (type 0x10) from byte 8. */
struct Q7MidiNoteOnFields
{
    std::int32_t transposition; ///< semitones the patch adds
    float tuneOffset;           ///< always 0 from the patch
    float zoneGain;             ///< key zone gain × velocity zone gain
};

/** Fields of a pitch-bend record (type 0x30) from byte 8. */
struct Q7MidiPitchBendFields
{
    float bend;         ///< -1..1
    float tuningOffset; ///< semitones
};

/** Fields of a per-note pitch record (type 0xC0) from byte 8. */
struct Q7MidiNotePitchFields
{
    std::int32_t zero;
    std::uint16_t zero2;
    std::uint16_t padding;
    float bend;           ///< -1..1
    std::uint8_t rangeUp; ///< semitones
    std::uint8_t rangeDown;
};

/** Fields of a per-note expression record (type 0xF0) from byte 8. */
struct Q7MidiExpressionFields
{
    float value; ///< 0..1
};

/**
    The library's MIDI record, which a patch makes of raw MIDI and hands to its parts'
    midiEvent. The type says which payload member is meaningful.
*/
struct Q7MidiRecord
{
    enum Type : std::uint8_t
    {
        NoteOn = 0x10,          ///< data1 key, data2 velocity; payload.noteOn
        NoteOff = 0x20,         ///< data1 key
        PitchBend = 0x30,       ///< data1 range up, data2 range down; payload.pitchBend
        Controller = 0x40,      ///< data1 controller, data2 value
        ChannelPressure = 0x50, ///< data1 value
        KeyPressure = 0x60,     ///< data1 key, data2 value
        NotePitch = 0xC0,       ///< data1 key; payload.notePitch
        NoteExpression = 0xF0,  ///< data1 kind (0 pressure, 1 timbre), data2 key; payload.expression
    };

    /** Kinds of a per-note expression record. */
    enum ExpressionKind : std::uint8_t
    {
        Pressure = 0,
        Timbre = 1,
    };

    std::uint8_t type = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t zero = 0;
    std::int32_t time = 0; ///< frame within the block; 0 when the input carried none

    union Payload
    {
        Q7MidiNoteOnFields noteOn;
        Q7MidiPitchBendFields pitchBend;
        Q7MidiNotePitchFields notePitch;
        Q7MidiExpressionFields expression;
    } payload{};
};

/**
    The record a DSP's midiEvent was handed, copied out of the caller's bytes. Instruments
    also take raw MIDI in the record's place (status 0x80 and up, data bytes in bytes 1
    and 2): its type is then the status without its channel.
*/
inline Q7MidiRecord readMidiRecord(const void* event) noexcept
{
    Q7MidiRecord record;
    std::memcpy(&record, event, sizeof record);
    if (record.type >= 0x80)
        record.type = static_cast<std::uint8_t>(record.type & 0xF0);
    return record;
}

static_assert(offsetof(Q7MidiRecord, time) == 4);
static_assert(offsetof(Q7MidiRecord, payload) == 8);
static_assert(offsetof(Q7MidiNoteOnFields, zoneGain) == 8, "zone gain at byte 16 of the record");
static_assert(offsetof(Q7MidiNotePitchFields, bend) == 8, "per-note bend at byte 16");
static_assert(offsetof(Q7MidiNotePitchFields, rangeUp) == 12, "bend ranges at bytes 20 and 21");
static_assert(sizeof(Q7MidiRecord) == 24);

} // namespace Fenn::Q7M
