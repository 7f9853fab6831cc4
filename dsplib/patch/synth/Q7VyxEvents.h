#pragma once

#include <cstdint>

#include "dsplib/patch/patch/Q7MidiRecord.h"

namespace Fenn::Q7M {

// What the sample-stamped synth's queues keep of each MIDI record: the whole record of
// a note, the first 16 bytes of a pitch bend, the first 8 of the others. Each turns
// back into a full record (the rest zero) when it is dispatched.

/** A note record (on or off), whole. */
struct Q7NoteOn
{
    Q7MidiRecord record;
};

/** A pitch-bend record: type, ranges up and down, stamp word, bend and tuning offset. */
struct Q7Pitch
{
    std::uint8_t type = 0;
    std::uint8_t rangeUp = 0;
    std::uint8_t rangeDown = 0;
    std::uint8_t byte3 = 0;
    std::int32_t time = 0;
    float bend = 0.0f;
    float tuningOffset = 0.0f;
};

/** The first 8 bytes of a record: type, two data bytes, byte 3 and the stamp word. */
struct Q7ShortRecord
{
    std::uint8_t type = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t byte3 = 0;
    std::int32_t time = 0;
};

/** A controller record: data1 the controller, data2 its value. */
struct Q7MIDICC : Q7ShortRecord
{
};
/** A channel-pressure record: data1 the pressure. */
struct Q7Aftertouch : Q7ShortRecord
{
};
/** A key-pressure record: data1 the key, data2 the pressure. */
struct Q7KeyPressure : Q7ShortRecord
{
};

/** The first 16 bytes of a pitch-bend record. */
inline Q7Pitch pitchOf(const Q7MidiRecord& r) noexcept
{
    return {r.type, r.data1, r.data2, r.zero, r.time, r.payload.pitchBend.bend, r.payload.pitchBend.tuningOffset};
}

/** The first 8 bytes of a record. */
inline Q7ShortRecord shortOf(const Q7MidiRecord& r) noexcept
{
    return {r.type, r.data1, r.data2, r.zero, r.time};
}

/** A full record again: the kept bytes, the rest zero. */
inline Q7MidiRecord recordOf(const Q7ShortRecord& e) noexcept
{
    Q7MidiRecord r;
    r.type = e.type;
    r.data1 = e.data1;
    r.data2 = e.data2;
    r.zero = e.byte3;
    r.time = e.time;
    return r;
}

inline Q7MidiRecord recordOf(const Q7Pitch& e) noexcept
{
    Q7MidiRecord r;
    r.type = e.type;
    r.data1 = e.rangeUp;
    r.data2 = e.rangeDown;
    r.zero = e.byte3;
    r.time = e.time;
    r.payload.pitchBend = {e.bend, e.tuningOffset};
    return r;
}

static_assert(sizeof(Q7Pitch) == 16 && sizeof(Q7ShortRecord) == 8, "the queues keep the stored prefixes");

} // namespace Fenn::Q7M
