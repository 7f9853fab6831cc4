#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/synth/Q7VyxAliases.h"
#include "dsplib/patch/synth/Q7VyxVoiceManagedInterface.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

/** A voice action an instrument prepares while it handles an event and carries out
    later (note start, release, steal): the serial, the voice and 56 bytes of its own. */
struct VyxVoiceEvent
{
    std::int32_t serial = 0;       ///< written by queueVoiceEvent
    Q7Voice* voice = nullptr;      ///< the voice the action is for
    std::uint8_t payload[56] = {}; ///< the instrument's: kind of action, MIDI record, times, levels
};

/**
    Base of the library's instruments that take their voices from the patch's pool and
    want MIDI to act at the sample it was stamped with. It keeps:
    - a ring of up to 100 stamped MIDI records: process renders the block in pieces
      between event times and dispatches each event at its sample through midiEvent;
    - a ring of 64 voice events the instrument queues while handling events and carries
      out in processVoiceEvents;
    - rolling voice identifiers 0..63 and a serial per voice event;
    - a declick residual: the last output of voices removed at once, faded out by
      residualDecay per sample;
    - observer events 5 and 6 when a voice with a tag starts and ends.

    The instrument implements renderVoices (and usually handleVoiceEvent), queues the
    events that arrive with a future stamp (queueMidiEvent or insertMidiEvent) and
    handles the others at once; a dispatched record arrives with its stamp set to 0 and
    isDispatchingQueuedEvent() true.

    Threads: single-threaded. midiEvent and process run on the patch's rendering
    thread; nothing here allocates or locks.
*/
class VyxVoiceManagedDSP : public Q7VyxVoiceManagedInterface, public Q7VoiceUser
{
public:
    /** Voice events waiting at once. */
    static constexpr std::int32_t voiceEventCapacity = 64;
    /** Stamped MIDI records waiting at once. */
    static constexpr std::int32_t midiCapacity = 100;
    /** Voice identifiers roll over at this count. */
    static constexpr std::int32_t voiceIdCount = 64;
    /** nextEventTime without an event. */
    static constexpr std::int32_t noEventTime = 99999999;
    /** Gains below this count as a voice; stealQuietestVoice starts its search here. */
    static constexpr float loudestGain = 100000.0f;

    /** A stamped MIDI record of the ring: time in frames from the current block's start. */
    struct MidiEntry
    {
        std::int32_t time = 0;
        Q7MidiRecord record;
    };

    VyxVoiceManagedDSP(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VyxVoiceManagedDSP() override;

    /**
        Renders the block, split at the times of the queued MIDI events: each piece goes
        to renderVoices, each due event to midiEvent between the pieces (in the order
        they were queued). The stream position seen by each piece is the block's plus
        the frames before it; afterwards the stream has advanced by exactly numSamples.
        Events due at or after numSamples stay queued, their times then counted from the
        next block's start.
    */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    // --- Voices of the instrument.
    /**
        A voice from the patch's pool for a new note: a new rolling identifier, gain 1,
        the tag, last outputs 0; the observer gets event 5 with the tag. Absent when the
        pool gives none (outside a patch, or a pool limit of 0).
    */
    Q7Voice* startVoice(std::int32_t tag) noexcept;
    /** Advances the identifier without starting a voice. */
    std::int32_t nextVoiceId() noexcept;
    /** Whether the voice-event ring has room: instruments test it before taking a note. */
    bool canStartVoice() const noexcept { return voiceEventCount < voiceEventCapacity; }
    /**
        Queues a voice event for record.voice: a new serial (stored in the voice too), or
        with reuseSerial the voice's current one; marks the voice's steal pending. A full
        ring keeps its pending events and drops this one (false).
    */
    bool queueVoiceEvent(VyxVoiceEvent& record, bool reuseSerial) noexcept;

    // --- Stamped MIDI.
    /** Appends a record (its first length bytes, at most 20) due at time; dropped (false) when 100 wait. */
    bool queueMidiEvent(std::int32_t time, const void* record, std::int32_t length) noexcept;
    /** Inserts a record before the first queued one due later (equal times keep arrival
        order); dropped (false) when 100 wait. */
    bool insertMidiEvent(std::int32_t time, const void* record, std::int32_t length) noexcept;
    /** Whether a queued note-off (0x20) for key is due at or before time. */
    bool hasQueuedEvent(std::int32_t time, std::int32_t key) const noexcept;
    /** The time of the oldest queued event; noEventTime when none. */
    std::int32_t nextEventTime() const noexcept;
    /** Dispatches the oldest queued event now (nothing when none is queued). */
    void dispatchNextEvent() noexcept;
    /** Subtracts frames from every queued time. */
    void shiftEventTimes(std::int32_t frames) noexcept;
    std::int32_t getQueuedMidiCount() const noexcept { return midiCount; }
    /** The queued event at position i (0 the oldest); null beyond the queue. */
    const MidiEntry* getQueuedMidiEvent(std::int32_t i) const noexcept;
    /** True while a queued event is being handed to midiEvent. */
    bool isDispatchingQueuedEvent() const noexcept { return inQueuedEvent; }

    // --- Finding voices.
    /** The held voice with the lowest gain below loudestGain and that gain (loudestGain and null when none). */
    Q7Voice* findQuietestByGain(float* level) const noexcept;
    /** The held voice with that identifier, or null. */
    Q7Voice* findVoiceById(std::int32_t id) const noexcept;

    /** Mixes the residual into two buffers, decaying it by factor per sample; a residual
        below 1e-6 then becomes 0. */
    void addDeclickResidual(float* left, float* right, std::int64_t frames, float factor) noexcept;

    // --- What the instrument overrides, in the order hosts call them.
    /**
        Takes the quietest held voice (by gain, newest first, ties to the newer) when its
        gain is at most 0.01, 0.1 or 0.5 for mode 0, 1 or 2 (other modes always): dropped
        at once when force or a steal is pending, else through stealManagedVoice.
    */
    virtual void stealQuietestVoice(std::int32_t mode, bool force) noexcept;
    /** Drops every queued voice event unhandled (a stream change or a voice reset). */
    void discardVoiceEvents() noexcept
    {
        voiceEventCount = 0;
        voiceEventRead = 0;
        voiceEventsPending = false;
    }
    /** Hands every queued voice event to handleVoiceEvent (also those queued meanwhile). */
    virtual void processVoiceEvents() noexcept;
    /** Gives the voice back at once; its last outputs go into the residual when given. */
    virtual void dropManagedVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept;
    /** The same as dropManagedVoice here; instruments fade the voice out first. */
    virtual void stealManagedVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept;
    /** Renders frames samples of every voice, starting at sample offset. */
    virtual void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                              std::int64_t offset) noexcept = 0;
    /** Carries out one voice event; nothing here. */
    virtual void handleVoiceEvent(VyxVoiceEvent& record) noexcept;
    /** A note to start now, from dispatchNoteEvent: key (data1) 0..127, velocity (data2) 1..127; nothing here. */
    virtual void handleNoteOn(const Q7MidiRecord& record) noexcept;
    /** A key let go now, from dispatchNoteEvent (data1 128 + key: the sustain pedal let it go); nothing here. */
    virtual void handleNoteOff(const Q7MidiRecord& record) noexcept;

    // --- Q7VoiceUser: the pool and the patch take voices as dropManagedVoice does.
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    void dropVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;

    std::int32_t getVoiceEventCount() const noexcept { return voiceEventCount; }
    bool hasPendingVoiceEvents() const noexcept { return voiceEventsPending; }
    const Q7VoiceResidual& getResidual() const noexcept { return residual; }

protected:
    /** The start of a renderVoices into two outputs: checks the call, answers false when
        there are no frames, and otherwise first carries out the queued voice events. */
    bool startStereoRender([[maybe_unused]] float** outputs, std::int64_t frames,
                           [[maybe_unused]] std::int64_t offset) noexcept
    {
        assert(frames >= 0 && offset >= 0);
        if (frames <= 0)
            return false;
        assert(outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr);
        if (voiceEventsPending)
            processVoiceEvents();
        return true;
    }

    /**
        The note records of a midiEvent, alike in every instrument of this base: the library's
        note-on and note-off (0x10, 0x20) and the raw ones of any channel (0x9n, 0x8n). A note-on
        of velocity 0 is a keyboard's release: it goes to handleNoteOff as a raw note-off (0x80), so
        that it starts no silent voice. A note-on of a key beyond 127 is dropped. A library note-off
        stamped later than now waits in the stamped ring for its sample (insertMidiEvent, so that it
        comes before the notes stamped after it); every other note record goes to its handler now.
        True for a note record (taken), false for any other, which the instrument reads itself.
    */
    bool dispatchNoteEvent(Q7MidiRecord& record) noexcept;

    /** Lifts the sustain pedal through midiEvent (controller 64 at 0), as a reset of every
        controller does. */
    void liftSustainPedal() noexcept
    {
        Q7MidiRecord pedal;
        pedal.type = 0xB0;
        pedal.data1 = 64;
        midiEvent(&pedal);
    }

    /** Gives the voice back: residual, unlink, release, observer event 6 for a tagged voice. */
    void removeManagedVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept;
    /** Takes the oldest queued event off the ring and hands it to midiEvent with its stamp 0. */
    void dispatchOldest() noexcept;
    void storeMidi(std::int32_t slot, std::int32_t time, const void* record, std::int32_t length) noexcept;

    Q7VoiceResidual residual;   ///< declick residual pair, faded by residualDecay
    float residualDecay = 0.9f; ///< per-sample factor of the residual
    std::int32_t voiceTag = 1;  ///< stored in every voice this DSP starts
    VyxVoiceEvent voiceEvents[voiceEventCapacity];
    std::int32_t voiceEventCount = 0;
    std::int32_t voiceEventRead = 0;
    bool inQueuedEvent = false;
    std::int32_t voiceEventSerial = 0;
    bool voiceEventsPending = false;
    std::int32_t voiceIdCounter = -1;
    MidiEntry midiRing[midiCapacity];
    std::int32_t midiCount = 0;
    std::int32_t midiRead = 0;
};

} // namespace Fenn::Q7M
