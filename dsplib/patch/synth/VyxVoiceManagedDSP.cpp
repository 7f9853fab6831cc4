/*
 * Splits each block at the times of stamped MIDI records, so an instrument built on it reacts at
 * the right sample, and manages the voices it borrows from a pool. Two fixed rings carry the work:
 * one holds MIDI records until process reaches their sample and passes them to midiEvent, the
 * other holds voice actions until processVoiceEvents passes them to handleVoiceEvent. Both advance
 * their read position before calling the handler, which may therefore queue more. Every way of
 * giving up a voice here ends in removeManagedVoice, which feeds the shared residual that
 * addDeclickResidual fades out.
 */
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace Fenn::Q7M {

namespace {

/** Bytes of a record kept in the MIDI ring. */
constexpr std::int32_t midiRecordBytes = 20;

} // namespace

VyxVoiceManagedDSP::VyxVoiceManagedDSP(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Q7VyxVoiceManagedInterface(parent_, info)
{
}

VyxVoiceManagedDSP::~VyxVoiceManagedDSP() = default;

Q7Voice* VyxVoiceManagedDSP::startVoice(std::int32_t tag) noexcept
{
    Q7Voice* voice = allocateVoice(0, &residual);
    if (voice == nullptr)
        return nullptr;
    voice->voiceId = nextVoiceId();
    voice->gain = 1.0f;
    voice->tag = tag;
    voice->outputLeft = 0.0f;
    voice->outputRight = 0.0f;
    if (listener)
        listener->dspEvent(this, kxEventVoiceStarted, 0, &voice->tag, sizeof voice->tag, 0.0f);
    return voice;
}

std::int32_t VyxVoiceManagedDSP::nextVoiceId() noexcept
{
    // The counter starts at -1, so the first voice gets 0, and 63 is followed by 0 again.
    voiceIdCounter = (voiceIdCounter + 1) % voiceIdCount;
    return voiceIdCounter;
}

bool VyxVoiceManagedDSP::queueVoiceEvent(VyxVoiceEvent& record, bool reuseSerial) noexcept
{
    // Writing over the oldest pending event would lose a note's start or release, and
    // the voice it was for would hang: the new event is the one that goes.
    if (voiceEventCount >= voiceEventCapacity || record.voice == nullptr)
        return false;
    Q7Voice* voice = record.voice;
    std::int32_t serial = voice->eventSerial;
    // A new serial is also stored in the voice, so an event queued earlier for it no longer
    // matches voice->eventSerial; reusing the serial keeps both events matching.
    if (!reuseSerial)
    {
        serial = ++voiceEventSerial;
        voice->eventSerial = serial;
    }
    // stealQuietestVoice reads this mark and then drops the voice at once instead of going through
    // stealManagedVoice.
    voice->stealPending = true;
    record.serial = serial;
    // The write slot follows from read position and count: with read at 60 and 10 events waiting,
    // it is (60 + 10) % 64 = 6.
    voiceEvents[(voiceEventRead + voiceEventCount) % voiceEventCapacity] = record;
    ++voiceEventCount;
    voiceEventsPending = true;
    return true;
}

void VyxVoiceManagedDSP::storeMidi(std::int32_t slot, std::int32_t time, const void* record,
                                   std::int32_t length) noexcept
{
    MidiEntry& entry = midiRing[slot];
    entry.time = time;
    // Resetting the whole record first keeps bytes of the slot's previous entry from showing
    // through when the new record is shorter than 20 bytes.
    entry.record = Q7MidiRecord();
    const std::int32_t n = std::clamp(length, 0, midiRecordBytes);
    if (record != nullptr && n > 0)
        std::memcpy(&entry.record, record, static_cast<std::size_t>(n));
}

bool VyxVoiceManagedDSP::queueMidiEvent(std::int32_t time, const void* record, std::int32_t length) noexcept
{
    if (midiCount >= midiCapacity)
        return false;
    // Appends without sorting, and process looks only at the front entry: a record for 10 queued
    // behind one for 50 is dispatched at 50, right after it.
    storeMidi((midiRead + midiCount) % midiCapacity, time, record, length);
    ++midiCount;
    return true;
}

bool VyxVoiceManagedDSP::insertMidiEvent(std::int32_t time, const void* record, std::int32_t length) noexcept
{
    if (midiCount >= midiCapacity)
        return false;
    std::int32_t at = midiCount;
    // The strict comparison places a record behind those of equal time: inserting 20 into 10, 20,
    // 30 gives position 2. With no later entry, at stays midiCount and this is an append.
    for (std::int32_t i = 0; i < midiCount; ++i)
        if (midiRing[(midiRead + i) % midiCapacity].time > time)
        {
            at = i;
            break;
        }
    // Moves entries from the back forward, so each is copied before its slot is overwritten; the
    // capacity test above guarantees the free slot at the end.
    for (std::int32_t i = midiCount; i > at; --i)
        midiRing[(midiRead + i) % midiCapacity] = midiRing[(midiRead + i - 1) % midiCapacity];
    storeMidi((midiRead + at) % midiCapacity, time, record, length);
    ++midiCount;
    return true;
}

bool VyxVoiceManagedDSP::hasQueuedEvent(std::int32_t time, std::int32_t key) const noexcept
{
    // Scans the whole ring because appended records need not be in time order. Raw 0x8n releases
    // do not count.
    for (std::int32_t i = 0; i < midiCount; ++i)
    {
        const MidiEntry& entry = midiRing[(midiRead + i) % midiCapacity];
        if (entry.time <= time && entry.record.type == Q7MidiRecord::NoteOff && entry.record.data1 == key)
            return true;
    }
    return false;
}

std::int32_t VyxVoiceManagedDSP::nextEventTime() const noexcept
{
    return midiCount > 0 ? midiRing[midiRead].time : noEventTime;
}

const VyxVoiceManagedDSP::MidiEntry* VyxVoiceManagedDSP::getQueuedMidiEvent(std::int32_t i) const noexcept
{
    return i >= 0 && i < midiCount ? &midiRing[(midiRead + i) % midiCapacity] : nullptr;
}

void VyxVoiceManagedDSP::dispatchOldest() noexcept
{
    // The entry is copied out first: the handler may queue further events into the ring.
    Q7MidiRecord record = midiRing[midiRead].record;
    midiRead = (midiRead + 1) % midiCapacity;
    --midiCount;
    record.time = 0;
    inQueuedEvent = true;
    midiEvent(&record);
    inQueuedEvent = false;
}

void VyxVoiceManagedDSP::dispatchNextEvent() noexcept
{
    if (midiCount > 0)
        dispatchOldest();
}

void VyxVoiceManagedDSP::shiftEventTimes(std::int32_t frames) noexcept
{
    for (std::int32_t i = 0; i < midiCount; ++i)
        midiRing[(midiRead + i) % midiCapacity].time -= frames;
}

void VyxVoiceManagedDSP::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                 std::int64_t offset) noexcept
{
    assert(numSamples >= 0);
    std::int64_t nextTime = nextEventTime();
    const double savedPosition = streamInfo ? streamInfo->songPosition : 0.0;
    double position = savedPosition;
    std::int64_t done = 0;
    for (;;)
    {
        // With 256 samples and events at 100, 100 and 300, this renders 0 to 100, dispatches two
        // events, then renders 100 to 256; the third stays and is shifted to 44.
        const std::int64_t end = std::min(nextTime, numSamples);
        // An event at or before the position already reached renders nothing and is dispatched
        // straight away.
        if (end > done)
        {
            renderVoices(inputs, outputs, end - done, flags, offset + done);
            if (streamInfo)
            {
                position += static_cast<double>(end - done) * streamInfo->beatsPerSample;
                streamInfo->songPosition = position;
            }
            done = end;
        }
        if (nextTime >= numSamples)
            break;
        dispatchOldest();
        // Read again after each dispatch, since the handler may have queued a record that is due
        // within this same block.
        nextTime = nextEventTime();
    }
    if (streamInfo)
    {
        // The per-piece positions were temporary; the block's own start is restored so that
        // advance does not count those frames twice.
        streamInfo->songPosition = savedPosition;
        streamInfo->advance(static_cast<std::int32_t>(numSamples));
    }
    shiftEventTimes(static_cast<std::int32_t>(numSamples));
}

void VyxVoiceManagedDSP::processVoiceEvents() noexcept
{
    // The count is tested afresh each round, so a handler that queues a new event every time would
    // keep this loop from ending.
    while (voiceEventCount > 0)
    {
        VyxVoiceEvent& record = voiceEvents[voiceEventRead];
        // Taken off the ring before the handler runs, so events it queues find room.
        VyxVoiceEvent copy = record;
        voiceEventRead = (voiceEventRead + 1) % voiceEventCapacity;
        --voiceEventCount;
        handleVoiceEvent(copy);
    }
    voiceEventsPending = false;
}

void VyxVoiceManagedDSP::handleVoiceEvent(VyxVoiceEvent&) noexcept {}

void VyxVoiceManagedDSP::handleNoteOn(const Q7MidiRecord&) noexcept {}

void VyxVoiceManagedDSP::handleNoteOff(const Q7MidiRecord&) noexcept {}

bool VyxVoiceManagedDSP::dispatchNoteEvent(Q7MidiRecord& record) noexcept
{
    switch (record.type & 0xF0)
    {
    case Q7MidiRecord::NoteOn:
    case 0x90:
        // Rewrites the caller's record, channel bits included: 0x93 with velocity 0 becomes 0x80.
        if (record.data2 == 0)
        {
            record.type = 0x80;
            handleNoteOff(record);
        }
        else if (record.data1 < 128)
        {
            handleNoteOn(record);
        }
        return true;
    case Q7MidiRecord::NoteOff:
    case 0x80:
        // Only the exact library note-off can wait; the inQueuedEvent test keeps one that is just
        // being dispatched from going back into the ring.
        if (record.type == Q7MidiRecord::NoteOff && record.time > 0 && !inQueuedEvent)
            insertMidiEvent(record.time, &record, static_cast<std::int32_t>(sizeof record));
        else
            handleNoteOff(record);
        return true;
    default: return false;
    }
}

Q7Voice* VyxVoiceManagedDSP::findQuietestByGain(float* level) const noexcept
{
    Q7Voice* quietest = nullptr;
    float best = loudestGain;
    // The strict comparison keeps the first of equally quiet voices in list order.
    for (Q7Voice* v = head; v; v = v->nextInUser)
        if (v->gain < best)
        {
            best = v->gain;
            quietest = v;
        }
    if (level)
        *level = best;
    return quietest;
}

Q7Voice* VyxVoiceManagedDSP::findVoiceById(std::int32_t id) const noexcept
{
    for (Q7Voice* v = head; v; v = v->nextInUser)
        if (v->voiceId == id)
            return v;
    return nullptr;
}

void VyxVoiceManagedDSP::stealQuietestVoice(std::int32_t mode, bool force) noexcept
{
    float gain = loudestGain;
    Q7Voice* voice = findQuietestByGain(&gain);
    if (voice == nullptr)
        return;
    // A voice at gain 0.05 survives mode 0 but is taken in mode 1.
    switch (mode)
    {
    case 0:
        if (gain > 0.01f)
            return;
        break;
    case 1:
        if (gain > 0.1f)
            return;
        break;
    case 2:
        if (gain > 0.5f)
            return;
        break;
    default: break;
    }
    if (force || voice->stealPending)
        dropManagedVoice(voice, &residual);
    else
        stealManagedVoice(voice, &residual);
}

void VyxVoiceManagedDSP::removeManagedVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    addResidual(voice, residualPair);
    // A voice that is not in this list stops here, so it is not released twice or reported as
    // ended.
    if (voice == nullptr || !unlink(voice))
        return;
    // Read before releaseVoice, after which the voice belongs to the pool and may no longer be
    // relied on.
    const std::int32_t tag = voice->tag;
    releaseVoice(voice);
    if (tag != 0 && listener)
    {
        std::int32_t endedTag = tag;
        listener->dspEvent(this, kxEventVoiceEnded, 0, &endedTag, sizeof endedTag, 0.0f);
    }
}

void VyxVoiceManagedDSP::dropManagedVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    removeManagedVoice(voice, residualPair);
}

void VyxVoiceManagedDSP::stealManagedVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    removeManagedVoice(voice, residualPair);
}

// Goes straight to removeManagedVoice, so an instrument's override of stealManagedVoice has no
// effect on this path.
void VyxVoiceManagedDSP::stealVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    removeManagedVoice(voice, residualPair);
}

void VyxVoiceManagedDSP::dropVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    removeManagedVoice(voice, residualPair);
}

void VyxVoiceManagedDSP::addDeclickResidual(float* left, float* right, std::int64_t frames, float factor) noexcept
{
    for (std::int64_t i = 0; i < frames; ++i)
    {
        left[i] += residual.left;
        right[i] += residual.right;
        residual.left *= factor;
        residual.right *= factor;
    }
    // Repeated multiplication alone would leave ever smaller values; the cut-off ends the tail,
    // checked once per call and per channel.
    if (std::fabs(residual.left) < 1e-6f)
        residual.left = 0.0f;
    if (std::fabs(residual.right) < 1e-6f)
        residual.right = 0.0f;
}

} // namespace Fenn::Q7M
