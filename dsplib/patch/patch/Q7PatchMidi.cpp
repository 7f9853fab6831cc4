// The patch's MIDI routing: raw MIDI in, library records out to the parts.
#include <algorithm>
#include <cassert>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

namespace {

// Turns raw MIDI bytes into library records and hands them to the parts of the current audio list.
// midiEvent filters by channel, decodes the status and picks one of three deliveries, which differ
// in how they treat mute, solo and the parts' wish for MIDI. On MPE member channels, bend,
// pressure and timbre are addressed to the channel's last note through lastNote, which note-ons
// and note-offs keep up to date. The last bend is remembered, so sendPitchBend can repeat it with
// a changed tuning.
constexpr std::uint8_t timePrefix = 'p';
constexpr std::int32_t timbreController = 74;

// Both data values are cut to a byte, so callers clamp wider ones. The payload is left for the
// caller to fill in.
Q7MidiRecord makeRecord(std::uint8_t type, std::int32_t data1, std::int32_t data2, std::int32_t time) noexcept
{
    Q7MidiRecord record;
    record.type = type;
    record.data1 = static_cast<std::uint8_t>(data1);
    record.data2 = static_cast<std::uint8_t>(data2);
    record.time = time;
    return record;
}

} // namespace

// Channels count from 0. With 3 lower members the lower zone is 0 to 3, with 2 upper members the
// upper zone is 13 to 15; a zone with no members is off, manager included.
bool Q7Patch::isMpeChannel(std::int32_t channel) const noexcept
{
    return (mpeLowerMembers > 0 && channel >= 0 && channel <= mpeLowerMembers) ||
           (mpeUpperMembers > 0 && channel <= 15 && channel >= 15 - mpeUpperMembers);
}

bool Q7Patch::isMpeManagerChannel(std::int32_t channel) const noexcept
{
    return (mpeLowerMembers > 0 && channel == 0) || (mpeUpperMembers > 0 && channel == 15);
}

bool Q7Patch::isMpeMemberChannel(std::int32_t channel) const noexcept
{
    return isMpeChannel(channel) && !isMpeManagerChannel(channel);
}

void Q7Patch::forwardToChildren(const Q7PartListEntry* part, const Q7MidiRecord& record) noexcept
{
    if (part == nullptr)
        return;
    // The list is flat, with a part followed by all its descendants, whose number is in children.
    // If the part at 1 has one descendant, the step is 1 + 1 and the next direct child is at 3.
    for (std::int32_t j = 1; j <= part->children; j += part[j].children + 1)
    {
        const Q7PartEntry* child = part[j].entry;
        if (child == nullptr || child->dsp == nullptr || !child->wantsMidi)
            continue;
        // An unmuted child gets the record and its own children are not visited here. A muted MIDI
        // processor is bypassed in favour of its children; another muted child ends the branch.
        if (!child->mute.load(std::memory_order_relaxed))
            child->dsp->midiEvent(&record);
        else if (child->kind == Q7Registry::MidiProcessor)
            forwardToChildren(&part[j], record);
    }
}

// Visits the outermost parts, stepping over their descendants in the same way as
// forwardToChildren. The walk ends at the first entry without a DSP, so parts after it are not
// reached.
template <class F>
void Q7Patch::forEachTopLevel(const PartList* list, F&& f) noexcept
{
    for (std::int32_t i = 0; i < list->numParts; i += list->entries[i].children + 1)
    {
        const Q7PartListEntry& part = list->entries[i];
        if (part.entry == nullptr || part.entry->dsp == nullptr)
            break;
        f(part);
    }
}

void Q7Patch::deliverNoteOn(const Q7MidiRecord& record, const PartList* list) noexcept
{
    forEachTopLevel(list, [&](const Q7PartListEntry& part) {
        const Q7PartEntry* entry = part.entry;
        if (!entry->wantsMidi)
            return;
        if (!entry->mute.load(std::memory_order_relaxed))
        {
            // Solo is checked for note-ons alone; a later note-off still reaches a part that was
            // playing before another was soloed.
            if (soloActive == 0 || entry->solo.load(std::memory_order_relaxed))
                entry->dsp->midiEvent(&record);
        }
        else if (entry->kind == Q7Registry::MidiProcessor)
        {
            forwardToChildren(&part, record);
        }
    });
}

void Q7Patch::deliverToUnmuted(const Q7MidiRecord& record, const PartList* list) noexcept
{
    forEachTopLevel(list, [&](const Q7PartListEntry& part) {
        const Q7PartEntry* entry = part.entry;
        if (!entry->wantsMidi)
            return;
        if (!entry->mute.load(std::memory_order_relaxed))
            entry->dsp->midiEvent(&record);
        else if (record.type == Q7MidiRecord::NoteOff && entry->kind == Q7Registry::MidiProcessor)
            // Note-ons pass muted MIDI processors to their children; so must the note-offs.
            forwardToChildren(&part, record);
    });
}

// Ignores mute, solo and wantsMidi, so parts with sounding notes keep following expression and
// pitch while muted.
void Q7Patch::deliverToAll(const Q7MidiRecord& record, const PartList* list) noexcept
{
    forEachTopLevel(list, [&](const Q7PartListEntry& part) { part.entry->dsp->midiEvent(&record); });
}

void Q7Patch::sendNoteExpression(std::int32_t kind, std::int32_t key, std::int32_t time, float value) noexcept
{
    Q7MidiRecord record = makeRecord(Q7MidiRecord::NoteExpression, kind, key, time);
    record.payload.expression.value = value;
    deliverToAll(record, audioList());
}

void Q7Patch::sendNotePitch(std::int32_t key, std::int32_t rangeUp, std::int32_t rangeDown, std::int32_t time,
                            float bend) noexcept
{
    Q7MidiRecord record = makeRecord(Q7MidiRecord::NotePitch, key, 0, time);
    record.payload.notePitch = {0,
                                0,
                                0,
                                bend,
                                static_cast<std::uint8_t>(std::clamp(rangeUp, 0, 255)),
                                static_cast<std::uint8_t>(std::clamp(rangeDown, 0, 255))};
    deliverToAll(record, audioList());
}

// The bend ranges travel in the two data bytes and the payload carries the last bend with the
// present tuning offset.
void Q7Patch::sendPitchBend(std::int32_t time) noexcept
{
    Q7MidiRecord record = makeRecord(Q7MidiRecord::PitchBend, bendRangeUp, bendRangeDown, time);
    record.payload.pitchBend = {lastBend, tuningOffset};
    deliverToAll(record, audioList());
}

bool Q7Patch::midiEventOnBus(const void* event, std::int32_t bus)
{
    return bus == midiBus ? midiEvent(event) : false;
}

bool Q7Patch::midiEvent(const void* event)
{
    // Comes before audioList is read, so the event goes to the newest part list.
    adoptPendingList();
    assert(event != nullptr);
    if (event == nullptr)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    std::int32_t time = 0;
    // The prefix is below 0x80 and so cannot be a status byte. The time is read before the pointer
    // moves on: bytes 3 and 10 give 3 * 128 + 10 = 394.
    if (bytes[0] == timePrefix)
    {
        time = (bytes[4] & 0x7F) * 128 + (bytes[5] & 0x7F);
        ++bytes;
    }
    const std::int32_t status = bytes[0];
    const std::int32_t channel = status & 0x0F;
    // Channel 0 in midiChannel accepts all channels, 1 to 16 pick one. System messages carry no
    // channel and pass; a filtered event returns false and is not counted.
    if (status < 0xF0 && midiChannel != 0 && channel != midiChannel - 1)
        return false;
    ++eventCount;
    const std::int32_t data1 = bytes[1] & 0x7F;
    const std::int32_t data2 = bytes[2] & 0x7F;
    const PartList* list = audioList();

    switch (status & 0xF0)
    {
    case 0x90:
        if (data2 > 0)
        {
            if (isMpeChannel(channel))
                lastNote[channel] = data1;
            // Key and velocity fades multiply, and a product under 0.001 drops the note. lastNote
            // was already set above, so expressions on that channel still refer to this key.
            const float gain = keyZone.gainFor(data1) * velocityZone.gainFor(data2);
            if (gain < 0.001f)
                break;
            Q7MidiRecord record = makeRecord(Q7MidiRecord::NoteOn, data1, data2, time);
            record.payload.noteOn = {transposition, 0.0f, gain};
            deliverNoteOn(record, list);
            break;
        }
        // A note-on with velocity 0 is a note-off.
        [[fallthrough]];
    case 0x80:
        if (isMpeChannel(channel))
            lastNote[channel] = -1;
        deliverToUnmuted(makeRecord(Q7MidiRecord::NoteOff, data1, 0, time), list);
        break;
    case 0xA0: deliverToUnmuted(makeRecord(Q7MidiRecord::KeyPressure, data1, data2, time), list); break;
    case 0xB0:
        // Without a note on the channel, controller 74 goes out as an ordinary controller;
        // pressure and bend in that case are dropped.
        if (data1 == timbreController && isMpeMemberChannel(channel) && lastNote[channel] >= 0)
        {
            Q7MidiRecord record =
                makeRecord(Q7MidiRecord::NoteExpression, Q7MidiRecord::Timbre, lastNote[channel], time);
            record.payload.expression.value = static_cast<float>(data2) / 127.0f;
            deliverToAll(record, list);
        }
        else
        {
            deliverToUnmuted(makeRecord(Q7MidiRecord::Controller, data1, data2, time), list);
        }
        break;
    case 0xD0:
        if (isMpeMemberChannel(channel))
        {
            if (lastNote[channel] >= 0)
            {
                Q7MidiRecord record =
                    makeRecord(Q7MidiRecord::NoteExpression, Q7MidiRecord::Pressure, lastNote[channel], time);
                record.payload.expression.value = static_cast<float>(data1) / 127.0f;
                deliverToAll(record, list);
            }
        }
        else
        {
            deliverToUnmuted(makeRecord(Q7MidiRecord::ChannelPressure, data1, 0, time), list);
        }
        break;
    case 0xE0:
    {
        const std::int32_t v = data2 * 128 + data1;
        // The centre is 8192, and the halves scale differently so that a message with a high byte
        // of 127 and a low byte of 0, 16256, already gives full bend: (16256 - 8192) / 8064 = 1.
        // Downwards 0 gives -1, and 12224 gives 0.5; values above 16256 stay at 1.
        if (v > 16256)
            lastBend = 1.0f;
        else if (v <= 8192)
            lastBend = static_cast<float>(v - 8192) / 8192.0f;
        else
            lastBend = static_cast<float>(v - 8192) / 8064.0f;
        if (isMpeMemberChannel(channel))
        {
            if (lastNote[channel] >= 0)
            {
                Q7MidiRecord record = makeRecord(Q7MidiRecord::NotePitch, lastNote[channel], 0, time);
                // Clamped before the cast, as a range above 255 would wrap in a byte.
                const auto range = static_cast<std::uint8_t>(std::clamp(mpeBendRange, 0, 255));
                record.payload.notePitch = {0, 0, 0, lastBend, range, range};
                deliverToAll(record, list);
            }
        }
        else
        {
            Q7MidiRecord record = makeRecord(Q7MidiRecord::PitchBend, bendRangeUp, bendRangeDown, time);
            record.payload.pitchBend = {lastBend, tuningOffset};
            deliverToAll(record, list);
        }
        break;
    }
    default:
        // Program changes and system messages are taken and go nowhere.
        break;
    }
    return true;
}

} // namespace Fenn::Q7M
