/*
 * Turns MIDI records into voice starts, retriggers and releases, and mixes the sounding voices
 * into a stereo block. Records stamped ahead are queued and act once they come back with
 * isDispatchingQueuedEvent() true. A note that arrives outside dispatch is queued as a
 * VoiceAction, which handleVoiceEvent unpacks and carries out. Voices read one shared settings
 * object that the controller, tempo and LFO clock code write between renders. setStreamInfo fills
 * in the values that depend on the sample rate and replays the parameters, so it belongs before
 * rendering.
 */
#include "dsplib/instruments/analoguepoly/AnaloguePoly.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxObserver.h"
#include "dspblocks/random/SimpleRandom.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyTables.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"

namespace Fenn::Q7M {

namespace {

// The natural log of 2 divided by 12: pitches here are natural logs, so adding one semitone
// multiplies a frequency by 2^(1/12).
constexpr float semitone = 0.057762265f;
constexpr std::int32_t recordBytes = static_cast<std::int32_t>(sizeof(Q7MidiRecord));

/** What a queued voice start (16) or retrigger (1001) carries. */
struct VoiceAction
{
    std::int32_t kind;
    Q7MidiRecord record;
    std::int32_t time;
    float value; ///< glide source (start) or restart flag (retrigger)
};

inline AnaloguePolyVoice& voiceOf(Q7Voice* v) noexcept
{
    return *static_cast<AnaloguePolyVoice*>(v);
}

} // namespace

AnaloguePoly::AnaloguePoly(kxDSP_Parent* parent_, kxStreamInfo* info) : VyxVoiceManagedDSP(parent_, info)
{
    const kxParameterInfo* table = parameterTable();
    for (std::int32_t i = 0; i < NumParameters; ++i)
        variableInfo[i] = table[i];
    initParameters(table, NumParameters, NumParameters);
    patch = Q7Patch::getPatch(parent_);
    attachVoiceManager(patch);
    AnaloguePolyTables::build();
    SimpleRandom random;
    for (float& v : sampleAndHold)
        v = random.nextBipolar();
    settings.sampleAndHoldTable = sampleAndHold;
    // The two clocks start 50 entries apart so that LFOs at equal rates do not step through the
    // same random values together.
    settings.clocks[0].sampleAndHold = 0;
    settings.clocks[1].sampleAndHold = 50;
}

AnaloguePoly::~AnaloguePoly()
{
    releaseAllVoices();
}

Q7Voice* AnaloguePoly::createVoiceIn(void* storage) noexcept
{
    return new (storage) AnaloguePolyVoice();
}

bool AnaloguePoly::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != TenVoicesKey)
        return kxDSP::setData(key, data, size);
    tenVoices = true;
    setParameter(Polyphony, values[Polyphony]);
    return true;
}

bool AnaloguePoly::setStreamInfo(kxStreamInfo* info)
{
    kxDSP::setStreamInfo(info);
    discardVoiceEvents();
    releaseAllVoices();
    if (listener)
        listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
    heldNotes.clear();
    sustain = false;
    settings.modWheel = 0.0f;

    const float sr = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    AnaloguePolySettings& s = settings;
    s.sampleRate = sr;
    s.invSampleRate = 1.0f / sr;
    s.driftScale = 500.0f * sr / 44100.0f;
    s.lnMiddleC = std::log(261.62558f / sr);
    // A per-sample decay with a time constant of 0.25 ms: at 44100 Hz the factor is about 0.913
    // and falls by e in 11 samples.
    s.declick = std::exp(-4000.0f / sr);
    s.eqSmoothing = 10.0f / sr;
    // One millisecond in whole samples, 44 at 44100 Hz, and at least 1 because advanceClocks adds
    // it in a loop that would not end with 0.
    s.controlPeriod = std::max(1, static_cast<std::int32_t>(sr * 0.001f));
    residualDecay = s.declick;
    if (streamInfo)
        tempo = streamInfo->tempo;
    s.tempoWord = static_cast<float>(tempo * 0.0625 / 60.0);

    for (auto& clock : s.clocks)
    {
        clock.phase = 0.0f;
        clock.driftCountdown = 1;
        clock.driftCounter = 0;
        clock.driftPrevious = clock.driftCurrent = clock.driftSeed = 0.0f;
    }
    renderedOnce = false;

    // Ranges first: the pitches they set read the octave bases.
    osc1RangeIndex = osc2RangeIndex = -1;
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    // The replay may have raised this flag; the limit is set right here, so the next block need
    // not reset the voices again.
    polyphonyChanged = false;
    setVoiceLimit(polyphony);
    return true;
}

// Takes over the new tempo. On a restart (flag 4), or with flag 8 and a value beyond 1.5 either
// way, it also derives the LFO phases from the song position, so they no longer depend on what ran
// before.
void AnaloguePoly::tempoChanged(std::uint64_t flags, double value)
{
    if (streamInfo == nullptr)
        return;
    tempo = streamInfo->tempo;
    settings.tempoWord = static_cast<float>(tempo * 0.0625 / 60.0);
    updateLfoRate(0);
    updateLfoRate(1);
    const bool restarted = (flags & 4) != 0;
    if (restarted || ((flags & 8) != 0 && std::fabs(value) > 1.5))
    {
        const double samples = std::fabs(streamInfo->songPosition * streamInfo->samplesPerBeat);
        for (std::int32_t j = 0; j < 2; ++j)
        {
            settings.clocks[j].phase = static_cast<float>(std::fmod(settings.lfoRate[j] * samples, 2.0));
            settings.clocks[j].driftSeed = static_cast<float>(std::fmod(samples, 2.0));
        }
        if (restarted)
            transportRestarted = (flags & 2) == 0;
        else if ((flags & 2) != 0)
            transportRestarted = false;
        const double position = streamInfo->songPosition - streamInfo->barStartPosition;
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = voiceOf(v);
            for (std::int32_t j = 0; j < 2; ++j)
                if (voice.lfos[j].sync)
                {
                    // Maps the position in the LFO's cycle of b beats to -1..1: with b = 4 and
                    // position 5, 2 * 1 / 4 - 1 = -0.5.
                    const double b = settings.lfoBeats[j];
                    voice.lfos[j].phase = static_cast<float>(2.0 * std::fmod(position, b) / b - 1.0);
                }
        }
    }
}

// --- MIDI

bool AnaloguePoly::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord record = readStampedRecord(event);
    const std::uint8_t status = record.type;
    if (status < 0x10 || status > 0xDF)
        return false;
    // Raw MIDI carries no payload: its notes sound at unit gain, untransposed.
    if (status >= 0x80)
    {
        record.payload = {};
        record.payload.noteOn.zoneGain = 1.0f;
    }
    if (dispatchNoteEvent(record))
        return true;
    const bool dispatching = isDispatchingQueuedEvent();
    switch (status & 0xF0)
    {
    case 0x30:
        // A record stamped ahead is queued whole; without the dispatching test it would be queued
        // again on delivery if its stamp were still 1 or more.
        if (record.time >= 1 && !dispatching)
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        // Kept apart from the bend itself because controller 121 returns to this offset.
        rawBendOffset = record.payload.pitchBend.tuningOffset;
        settings.bend = bendSemitonesOf(record) * semitone;
        return true;
    case 0x40:
    case 0xB0:
        if (status == Q7MidiRecord::Controller && record.time >= 1 && !dispatching)
        {
            // Controller 123 goes in one sample early: with stamp 10 it is queued at 9, ahead of
            // events queued for 10.
            insertMidiEvent(record.data1 == 123 ? record.time - 1 : record.time, &record, recordBytes);
            return true;
        }
        controller(record);
        return true;
    case 0x50:
    case 0xD0:
        if (status == Q7MidiRecord::ChannelPressure && record.time > 0 && !dispatching)
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        applyPressure(0, record.data1);
        return true;
    case 0x60:
    case 0xA0:
        if (status == Q7MidiRecord::KeyPressure && record.time > 0 && !dispatching)
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        applyPressure(record.data1, record.data2);
        return true;
    default: return false;
    }
}

// Squares the value so that 127 gives about 1.0 and 64 about 0.25; the small offset keeps it above
// zero. Key 0 matches every voice, which is how channel pressure reaches them all.
void AnaloguePoly::applyPressure(std::int32_t key, std::int32_t value) noexcept
{
    const float v = static_cast<float>(value);
    const float pressure = v * v * 6.200012e-5f + 1e-8f;
    for (Q7Voice* v2 = head; v2; v2 = v2->nextInUser)
    {
        auto& voice = voiceOf(v2);
        if (key == 0 || voice.note == key)
            voice.pressure = pressure;
    }
}

// Packs the action as raw bytes into the event, so VoiceAction has to stay trivially copyable and
// fit the payload.
void AnaloguePoly::queueVoiceAction(AnaloguePolyVoice& voice, std::int32_t kind, const Q7MidiRecord& record,
                                    std::int32_t time, float value) noexcept
{
    VyxVoiceEvent event;
    event.voice = &voice;
    const VoiceAction action{kind, record, time, value};
    static_assert(sizeof action <= sizeof event.payload);
    std::memcpy(event.payload, &action, sizeof action);
    queueVoiceEvent(event, false);
}

void AnaloguePoly::retriggerVoice(AnaloguePolyVoice& voice, const Q7MidiRecord& record, std::int32_t time,
                                  bool restart) noexcept
{
    voice.retrigger(record, time, restart, settings);
}

void AnaloguePoly::handleNoteOn(const Q7MidiRecord& record) noexcept
{
    const bool dispatching = isDispatchingQueuedEvent();
    if (!dispatching && !canStartVoice())
        return;
    const std::int32_t k = record.data1;
    const std::int32_t t = std::max(record.time, 0);

    // With one voice, a new note takes over the voice that still sounds instead of asking for
    // another; only when none is found outside state 0 does it go on to a normal start.
    if (polyphony == 1)
    {
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = voiceOf(v);
            if (voice.state == 0)
                continue;
            heldNotes.noteOn(record);
            // Restarts when the voice is below the sustained state, when an event for this key is
            // already queued at the same time, or in Retrigger mode; otherwise the note change is
            // legato.
            const bool restart =
                voice.state < AnaloguePolyVoice::stateSustained || hasQueuedEvent(t, k) || retriggerMode;
            if (dispatching)
            {
                retriggerVoice(voice, record, t, restart);
            }
            else
            {
                queueVoiceAction(voice, voiceRetriggerEvent, record, t + 1, restart ? 1.0f : 0.0f);
                voice.retriggerPending = true;
            }
            return;
        }
    }

    float source = -1000.0f;
    // Glides from the voice whose note is nearest: for a wanted 64 with 60 and 67 sounding, the
    // squares are 16 and 9, so 67 wins. On a tie the first in the list wins. With no voice,
    // glideSource still holds the last pitch left by renderVoices.
    if (settings.glideAll)
    {
        const float wanted = static_cast<float>(k + record.payload.noteOn.transposition);
        float best = 1e30f;
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            const auto& voice = voiceOf(v);
            const float d = static_cast<float>(voice.note) - wanted;
            if (d * d < best)
            {
                best = d * d;
                glideSource = voice.glidePitch;
            }
        }
        source = glideSource;
    }

    if (listener == nullptr)
        return;
    std::int32_t answer = 0;
    // The listener grants the voice by writing 1 into answer, which starts at 0, so no reply
    // counts as a refusal. The key joins heldNotes only after that, or a refused note could later
    // serve as a fallback.
    listener->dspEvent(this, kxEventVoiceRequest, settings.voiceCost, &answer, sizeof answer, 0.0f);
    if (answer != 1)
        return;
    heldNotes.noteOn(record);
    Q7Voice* started = startVoice(settings.voiceCost);
    if (started == nullptr)
        return;
    auto& voice = voiceOf(started);
    voice.note = k;
    voice.key = k;
    if (dispatching)
    {
        voice.start(record, t, source, settings);
        return;
    }
    voice.startDelay = t;
    voice.retriggerCountdown = 0;
    // Marks the voice as taken but silent: note-offs pass over it, and renderVoices removes it if
    // the start never came.
    voice.startPending = true;
    queueVoiceAction(voice, voiceStartEvent, record, t + 1, source);
}

void AnaloguePoly::handleVoiceEvent(VyxVoiceEvent& event) noexcept
{
    Q7Voice* v = event.voice;
    // The voice may have ended or been reused since the event was queued; a differing owner or
    // serial shows that, and the event is dropped.
    if (v == nullptr || v->owner != this || v->eventSerial != event.serial)
        return;
    VoiceAction action;
    std::memcpy(&action, event.payload, sizeof action);
    auto& voice = voiceOf(v);
    if (action.kind == voiceRetriggerEvent)
        retriggerVoice(voice, action.record, action.time, action.value > 0.0f);
    else if (action.kind == voiceStartEvent)
        voice.start(action.record, action.time, action.value, settings);
}

void AnaloguePoly::handleNoteOff(const Q7MidiRecord& record) noexcept
{
    const bool dispatching = isDispatchingQueuedEvent();
    if (!dispatching && !canStartVoice())
        return;
    const std::int32_t key = record.data1;
    // Keys from 128 up come from the pedal branch of controller(): 188 means key 60 let go by the
    // pedal. That key left heldNotes at its real note-off and may be down again, so the list is
    // not touched.
    const bool pedalRelease = key >= 128;
    const std::int32_t k = key & 0x7F;
    // The key leaves the held list whether or not a voice still plays it, or a mono
    // voice could later fall back to a key no longer down.
    const Q7MidiRecord* fallback = pedalRelease ? nullptr : heldNotes.removeKey(k);
    Q7MidiRecord fallbackRecord;
    if (fallback)
        fallbackRecord = *fallback;
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = voiceOf(v);
        if (voice.note != k || voice.startDelay != 0 || voice.retriggerCountdown != 0 || voice.startPending)
            continue;
        // A pedal release takes only voices in the sustained state, so a key struck again and
        // still down keeps sounding.
        if (pedalRelease ? voice.state != AnaloguePolyVoice::stateSustained : voice.state <= 0)
            continue;
        if (voice.state >= AnaloguePolyVoice::stateSustained && sustain)
        {
            voice.state = AnaloguePolyVoice::stateSustained;
        }
        else if (fallback != nullptr && polyphony == 1)
        {
            heldNotes.noteOn(fallbackRecord);
            if (dispatching)
            {
                retriggerVoice(voice, fallbackRecord, 0, retriggerMode);
            }
            else
            {
                voice.startDelay = 0;
                voice.retriggerCountdown = 0;
                queueVoiceAction(voice, voiceRetriggerEvent, fallbackRecord, 0, retriggerMode ? 1.0f : 0.0f);
                voice.retriggerPending = true;
            }
        }
        else
        {
            voice.release();
        }
    }
}

void AnaloguePoly::controller(const Q7MidiRecord& record) noexcept
{
    const std::int32_t value = record.data2;
    switch (record.data1)
    {
    case 1: settings.modWheel = static_cast<float>(value) / 127.0f; break;
    case 7:
    case 11:
        volume = static_cast<float>(value) * 0.007874016f;
        // Volume is kept apart from ampLevel so that controller 121 can put it back to unity
        // without losing the amp setting.
        settings.volumeLevel = volume * settings.ampLevel;
        break;
    case 64:
        if (value > 63)
        {
            sustain = true;
        }
        else if (sustain)
        {
            // Cleared before the walk: handleNoteOff would otherwise see the pedal down and put
            // each voice back into the sustained state.
            sustain = false;
            for (Q7Voice* v = head; v;)
            {
                Q7Voice* next = v->nextInUser;
                if (v->state == AnaloguePolyVoice::stateSustained)
                {
                    Q7MidiRecord off;
                    off.type = 0x80;
                    // Adding 128 marks a pedal release and still fits the byte: at most 127 + 128
                    // = 255.
                    off.data1 = static_cast<std::uint8_t>(voiceOf(v).note + 128);
                    handleNoteOff(off);
                }
                v = next;
            }
        }
        break;
    case 120:
        heldNotes.clear();
        for (Q7Voice* v = head; v; v = v->nextInUser)
            voiceOf(v).kill();
        break;
    case 121:
    {
        settings.bend = rawBendOffset * semitone;
        volume = 1.0f;
        settings.volumeLevel = settings.ampLevel;
        for (Q7Voice* v = head; v; v = v->nextInUser)
            voiceOf(v).pressure = 0.0f;
        Q7MidiRecord pedal;
        pedal.type = 0xB0;
        pedal.data1 = 64;
        controller(pedal);
        break;
    }
    case 123:
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = voiceOf(v);
            // Voices still waiting for a start or retrigger are spared, so notes that are due
            // after this message survive it.
            if (voice.startDelay == 0 && !voice.startPending && !voice.retriggerPending)
            {
                voice.kill();
                heldNotes.eraseKey(voice.note);
            }
        }
        break;
    default: break;
    }
}

// --- Rendering

void AnaloguePoly::stepDrift(AnaloguePolyLfoClock& clock, std::int32_t period) noexcept
{
    if (clock.driftCounter <= 0)
    {
        clock.driftCounter = period;
        clock.driftPrevious = clock.driftCurrent;
        clock.driftCurrent = AnaloguePolyVoice::driftTarget(clock.driftSeed);
        clock.driftSeed += 1.0f;
    }
    clock.driftCounter -= 1;
}

void AnaloguePoly::advanceClocks(std::int32_t n) noexcept
{
    for (std::int32_t j = 0; j < 2; ++j)
    {
        AnaloguePolyLfoClock& clock = settings.clocks[j];
        // Shape 6 is Drift, which steps every controlPeriod samples instead of running a phase;
        // the loop catches up when a block spans several periods, and the remainder carries over.
        if (settings.lfoShape[j] == 6)
        {
            clock.driftCountdown -= n;
            while (clock.driftCountdown <= 0)
            {
                clock.driftCountdown += settings.controlPeriod;
                stepDrift(clock, settings.driftPeriod[j]);
            }
            continue;
        }
        float phase;
        // A synced clock takes its phase from the song position at the block's end, so it cannot
        // run away from the beat.
        if (settings.lfoSync[j] && streamInfo)
        {
            const double b = settings.lfoBeats[j];
            phase = static_cast<float>(
                2.0 * std::fmod(std::fabs(settings.positionInBeats + n * streamInfo->beatsPerSample), b) / b);
        }
        else
        {
            phase = static_cast<float>(n) * settings.lfoRate[j] + clock.phase;
        }
        // A full cycle is 2 phase units, and each one completed moves on one table entry: 1.5 + 64
        // * 0.01 = 2.14 adds 1 and leaves 0.14. The mask wraps at the 512 entries.
        clock.sampleAndHold = (clock.sampleAndHold + static_cast<std::int32_t>(phase * 0.5f)) & 511;
        clock.phase = std::fmod(phase, 2.0f);
    }
}

void AnaloguePoly::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::uint64_t* flags,
                                std::int64_t offset) noexcept
{
    assert(outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr && frames >= 0 && offset >= 0);
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    const auto n = static_cast<std::int32_t>(frames);
    if (streamInfo)
        settings.positionInBeats = streamInfo->songPosition - streamInfo->barStartPosition;

    if (hasPendingVoiceEvents())
        processVoiceEvents();
    if (polyphonyChanged)
    {
        discardVoiceEvents();
        releaseAllVoices();
        setVoiceLimit(polyphony);
        if (listener)
            listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
        polyphonyChanged = false;
    }
    renderedOnce = true;
    for (Q7Voice* v = head; v;)
    {
        // Read first, since removing the voice takes it out of the list.
        Q7Voice* next = v->nextInUser;
        auto& voice = voiceOf(v);
        // A start that was called off before it was carried out never sounds.
        if (voice.startPending)
        {
            removeManagedVoice(v, nullptr);
        }
        else if (!voice.render(left, right, n, settings))
        {
            glideSource = voice.lastPitch;
            removeManagedVoice(v, nullptr);
        }
        v = next;
    }
    addDeclickResidual(left, right, frames, residualDecay);
    if (head != nullptr && flags)
        *flags &= ~static_cast<std::uint64_t>(kxProcessOutputSilent | kxProcessClearOutput);
    // Comes last, so the voices above were rendered with the phases of the block's start.
    advanceClocks(n);
}

} // namespace Fenn::Q7M
