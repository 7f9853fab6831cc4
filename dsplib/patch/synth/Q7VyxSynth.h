#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

#include "dspblocks/simd/SpinWaitHint.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/synth/Q7StreamSnapshot.h"
#include "dsplib/patch/synth/Q7VyxAliases.h"
#include "dsplib/patch/synth/Q7VyxEvents.h"
#include "dsplib/patch/synth/Q7VyxSynthVoiceBase.h"
#include "dsplib/patch/synth/Q7VyxVoiceManagedInterface.h"
#include "dsplib/patch/synth/TimeStampedQueue.h"
#include "dsplib/patch/synth/UnisonVoiceManager.h"
#include "dsplib/patch/synth/VoiceManager.h"

namespace Fenn::Q7M {

/**
    A polyphonic instrument of N voices whose MIDI takes effect at the exact sample it
    was stamped with. midiEvent files each record into one of five stamped queues (note,
    controller, key pressure, channel pressure, pitch); process renders the block in
    pieces and dispatches each event at its stamp. The template keeps the voices:
    polyphony limit, mono legato with fall-back to a held note, repeated-note modes,
    stealing and a declick residual for voices cut off at once.

    Every note-on costs voiceCost in the budget of the DSP's listener: the listener is
    asked (event 4, index voiceCost; it writes 1 into the 32-bit answer to grant), told
    of the grant (event 5) and of every cost given back (event 6: finished voices are
    retired at the end of every block, and again when the host calls
    processVoiceEvents); event 7 says setStreamInfo dropped every voice. Without a
    listener no note starts.

    The instrument supplies its N voices (installVoice in its constructor) and the
    hooks parameterChanged, controlChange and pitchBend; the other hooks do nothing
    here. With U > 0 the notes play through a UnisonVoiceManager<N, U> over the N
    installed voices: the synth's list then holds one stack per note.

    Threads: midiEvent is the single producer of the queues and process their single
    consumer; the producer touches only what it writes into the queues, and everything
    the events act on (voices, the held-note stack) stays on the consumer's side.
    setData "opbs"/"opas" may run on another thread: they mute the synth and wait,
    spinning, until no process call is inside; between them parameter changes collect
    in shadow values and the output fades from its last sample.
*/
template <std::int32_t N, std::int32_t U>
class Q7VyxSynth : public Q7VyxVoiceManagedInterface
{
    static_assert(N > 0, "a synth needs voices");
    static_assert(U >= 0, "a unison depth is never negative");

    /** Without unison there is no stack manager. */
    struct NoUnison
    {
        explicit NoUnison(VoiceManager<N>*) noexcept {}
    };

public:
    /** Events each queue holds at once (one slot of 128 stays free). */
    static constexpr std::uint32_t queueSize = 128;
    /** Repeated-note modes. */
    enum RepeatedNoteMode : std::int32_t
    {
        PileUp = 0,    ///< a repeated key starts another voice
        Steal = 1,     ///< the key's sounding voice fades and a new one starts
        Retrigger = 2, ///< the key's sounding voice restarts in place
    };
    /** Per-sample decay of the muted output between "opbs" and "opas". */
    static constexpr float mutedDecay = 0.89f;

    Q7VyxSynth(kxDSP_Parent* parent_, kxStreamInfo* info, std::int32_t voiceCost_)
        : Q7VyxVoiceManagedInterface(parent_, info), voiceCost(voiceCost_)
    {
        assert(voiceCost_ > 0);
        if (voiceCost <= 0)
            voiceCost = 1;
        cost = voiceCost;
        manager = &voiceManager;
        if constexpr (U > 0)
            manager = &unisonManager;
        noteQueue.setHandler([this](const Q7NoteOn& e) { handleNote(e.record); });
        controllerQueue.setHandler([this](const Q7MIDICC& e) { handleController(recordOf(e)); });
        keyPressureQueue.setHandler([this](const Q7KeyPressure& e) { keyPressure(recordOf(e)); });
        channelPressureQueue.setHandler([this](const Q7Aftertouch& e) { channelPressure(recordOf(e)); });
        pitchQueue.setHandler([this](const Q7Pitch& e) { pitchBend(recordOf(e)); });
        queues[0] = &noteQueue;
        queues[1] = &controllerQueue;
        queues[2] = &keyPressureQueue;
        queues[3] = &channelPressureQueue;
        queues[4] = &pitchQueue;
        queueCount = 5;
        if (info)
            streamSnapshot.take(*info);
    }

    // --- kxDSP

    /**
        Files the record into its queue at its stamp (bytes 4..7). Note-ons are refused
        (false) without a listener or when it does not grant the voice. A controller
        repeating the last one (same number and value) is dropped; so is an event whose
        queue is full. True: the event was taken (queued or dropped as said).
    */
    bool midiEvent(const void* event) override
    {
        if (event == nullptr)
            return false;
        Q7MidiRecord record = readMidiRecord(event);
        auto group = static_cast<std::uint8_t>(record.type - 16) / 16;
        // A note-on of velocity 0 ends its note: it asks for no voice, whose grant would
        // never come back.
        if (group == 0 && record.data2 == 0)
            group = 1;
        const std::int32_t stamp = record.time;
        switch (group)
        {
        case 0:
        {
            if (!requestVoice())
                return false;
            record.time = static_cast<std::int32_t>(noteSequence.fetch_add(1, std::memory_order_relaxed));
            Q7NoteOn queued{record};
            // A full queue loses the note: its grant goes back at once.
            if (!noteQueue.push(stamp, queued))
                giveBack(1);
            return true;
        }
        case 1:
        {
            Q7MidiRecord off;
            off.type = Q7MidiRecord::NoteOff;
            off.data1 = record.data1;
            off.data2 = record.data2;
            off.zero = record.zero;
            off.time = static_cast<std::int32_t>(noteSequence.fetch_add(1, std::memory_order_relaxed));
            noteQueue.push(stamp, Q7NoteOn{off});
            return true;
        }
        case 2:
        {
            pitchQueue.push(stamp, pitchOf(record));
            return true;
        }
        case 3:
        {
            if (forgetStagedController.exchange(false, std::memory_order_acq_rel))
                controllerQueue.resetStaging();
            const auto& staged = controllerQueue.staged();
            if (staged.stamp >= 0 && staged.event.data1 == record.data1 && staged.event.data2 == record.data2)
                return true;
            controllerQueue.push(stamp, Q7MIDICC{shortOf(record)});
            return true;
        }
        case 4:
        {
            channelPressureQueue.push(stamp, Q7Aftertouch{shortOf(record)});
            return true;
        }
        case 5:
        {
            keyPressureQueue.push(stamp, Q7KeyPressure{shortOf(record)});
            return true;
        }
        default: return false;
        }
    }

    /** Renders numSamples frames from offset, adding the voices to outputs[0] and
        outputs[1] (cleared first when the flags carry kxProcessClearOutput), dispatching
        each queued event at its stamp; finished voices then leave and give their cost back. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        assert(outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr && numSamples >= 0);
        noteOnOffset = -1;
        inProcess.fetch_add(1, std::memory_order_seq_cst);
        if (flags && (*flags & kxProcessClearOutput) != 0)
        {
            // A host that has not cleared the buffers says so: voices add to silence.
            std::fill(outputs[0] + offset, outputs[0] + offset + numSamples, 0.0f);
            std::fill(outputs[1] + offset, outputs[1] + offset + numSamples, 0.0f);
            *flags &= ~kxProcessClearOutput;
        }
        if (muted.load(std::memory_order_seq_cst))
        {
            fadeMuted(outputs, numSamples, flags, offset);
            inProcess.fetch_sub(1, std::memory_order_seq_cst);
            return;
        }
        if (streamInfo)
            streamSnapshot.take(*streamInfo);
        beginBlock(numSamples);
        blockPosition = 0;
        std::int64_t consumed = 0;
        std::int64_t position = 0;
        std::int64_t remaining = numSamples;
        while (remaining > 0)
        {
            QueueInterface* due = nullptr;
            std::int32_t dueStamp = QueueInterface::nothingDue;
            for (std::int32_t qi = 0; qi < queueCount; ++qi)
            {
                QueueInterface* q = queues[qi];
                const std::int32_t s = q->nextStamp();
                if (s < QueueInterface::nothingDue && s < dueStamp)
                {
                    dueStamp = s;
                    due = q;
                }
            }
            std::int64_t length = remaining;
            if (due)
            {
                length = static_cast<std::int64_t>(dueStamp) - consumed;
                if (length > remaining)
                {
                    due = nullptr;
                    length = remaining;
                }
                else
                {
                    consumed = dueStamp;
                }
            }
            const std::int64_t n = std::max<std::int64_t>(length, 0);
            if ((n == 0 || renderVoices(inputs, outputs, n, offset + position)) && flags)
                *flags &= ~kxProcessOutputSilent;
            if (residualActive)
                addResidual(outputs, n, offset + position);
            if (due)
                due->dispatchNext();
            blockPosition += n;
            if (noteOnInBlock)
            {
                noteOnInBlock = false;
                noteOnOffset = blockPosition;
                samplesSinceNoteOn = 0;
            }
            remaining -= n;
            position += n;
        }
        processOutput(outputs, numSamples, flags, offset);
        if (numSamples > 0)
        {
            lastOutputLeft = outputs[0][offset + numSamples - 1];
            lastOutputRight = outputs[1][offset + numSamples - 1];
        }
        for (std::int32_t qi = 0; qi < queueCount; ++qi)
            queues[qi]->shiftStamps(static_cast<std::int32_t>(numSamples));
        samplesSinceNoteOn = noteOnOffset >= 0 ? numSamples - noteOnOffset : samplesSinceNoteOn + numSamples;
        noteOnOffset = -1;
        blockPosition = 0;
        // Hosts that never call processVoiceEvents (a patch) would run out of voices.
        retireVoices();
        inProcess.fetch_sub(1, std::memory_order_seq_cst);
    }

    /** The values as they stand, each read as the audio thread writes the ones it shows (a current step). */
    void copyValuesToShadow()
    {
        shadowValues.resize(static_cast<std::size_t>(numParameters));
        for (std::int64_t i = 0; i < numParameters; ++i)
            shadowValues[static_cast<std::size_t>(i)] = kxDSP::getParameter(i);
    }

    /** "opbs" begins a parameter block, "opas" applies it; other keys go to kxDSP. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override
    {
        if (key == kxFourCC("opbs"))
        {
            copyValuesToShadow();
            shadowing = true;
            beginParameterBlock();
            muted.exchange(true, std::memory_order_seq_cst);
            waitForProcess();
            return true;
        }
        if (key == kxFourCC("opas"))
        {
            // An "opas" without its "opbs" applies the values as they are.
            if (!shadowing)
                copyValuesToShadow();
            applyParameterBlock(shadowValues.data());
            for (std::int64_t i = 0; i < numParameters; ++i)
                std::atomic_ref<float>(values[i]).store(shadowValues[static_cast<std::size_t>(i)],
                                                        std::memory_order_relaxed);
            shadowing = false;
            setStreamInfo(streamInfo);
            parameterBlockApplied();
            muted.exchange(false, std::memory_order_seq_cst);
            waitForProcess();
            return true;
        }
        return kxDSP::setData(key, data, size);
    }

    /** While a parameter block is open the value only goes to the shadow values. */
    void setParameter(std::int64_t index, float value) override
    {
        if (shadowing)
        {
            if (index >= 0 && index < static_cast<std::int64_t>(shadowValues.size()))
                shadowValues[static_cast<std::size_t>(index)] = value;
            return;
        }
        if (!isValidParameterIndex(index))
            return;
        kxDSP::setParameter(index, value);
        parameterChanged(index, value);
    }

    /** Drops every voice (their costs without event 6), every queued event and every held
        note; the listener gets event 7. */
    bool setStreamInfo(kxStreamInfo* info) override
    {
        kxDSP::setStreamInfo(info);
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
        {
            manager->active(i)->done = true;
            manager->active(i)->costCredit = 0;
        }
        manager->clear();
        if constexpr (U > 0)
            unisonManager.dropAll();
        for (std::int32_t qi = 0; qi < queueCount; ++qi)
            queues[qi]->clear();
        noteStack.clear();
        if (listener)
            listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
        nextVoiceOrder = 0;
        noteSequence.store(0, std::memory_order_relaxed);
        const float rate = info ? info->sampleRate : 44100.0f;
        residualDecay = std::exp(-4000.0f / (rate > 0.0f ? rate : 44100.0f));
        if (streamInfo)
            streamSnapshot.take(*streamInfo);
        return true;
    }

    void tempoChanged(std::uint64_t flags, double = 0.0) override
    {
        if ((flags & kxTempoChanged) != 0)
            tempoChangedHook();
        if (streamInfo)
            streamSnapshot.transportFlag = streamInfo->transportFlag;
    }

    // --- Between blocks (the host)

    /**
        immediate: takes the quietest stealable voice whose key is up (at urgency 3 and
        above any stealable voice) when its last output is within the urgency's limit,
        stopping it at once with its last output in the residual. Otherwise the quietest
        stealable voice whose key is up starts its quick fade. Retires finished voices.
    */
    virtual void stealQuietestVoice(std::int32_t urgency, bool immediate) noexcept
    {
        AudioSection section(*this);
        if (!section.open)
            return;
        if (immediate)
        {
            float l = 0.0f;
            float r = 0.0f;
            takeVoiceNow(urgency, l, r);
            if (l != 0.0f || r != 0.0f)
            {
                residualLeft += l;
                residualRight += r;
                residualActive = true;
            }
        }
        else if (Q7VyxSynthVoiceBase* v = findQuietest(true); v && !v->released)
        {
            v->released = true;
            v->fastRelease();
        }
        retireVoices();
    }

    /** Retires finished voices (giving their costs back) and forgets the last controller.
        Like stealQuietestVoice it does nothing while a parameter block is open: the block's
        thread may be replacing the voices. */
    virtual void processVoiceEvents() noexcept
    {
        AudioSection section(*this);
        if (!section.open)
            return;
        retireVoices();
        forgetStagedController.store(true, std::memory_order_release);
    }

    // --- Hooks
    /** At the start of every block that renders (not while muted), before any event is
        dispatched: the instrument's own per-block work, such as queueing generated notes. */
    virtual void beginBlock(std::int64_t /*numSamples*/) noexcept {}
    virtual void beginParameterBlock() {}
    virtual void parameterBlockApplied() {}
    virtual void applyParameterBlock(const float* /*shadow*/) {}
    /** After the voices of a block: the instrument's own processing of the sum. */
    virtual void processOutput(float** /*outputs*/, std::int64_t /*frames*/, std::uint64_t* /*flags*/,
                               std::int64_t /*offset*/) noexcept
    {
    }
    virtual void parameterChanged(std::int64_t index, float value) = 0;

    /** Every active voice that is not done renders frames samples at offset; true when one did. */
    virtual bool renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::int64_t offset) noexcept
    {
        bool rendered = false;
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
        {
            Q7VyxSynthVoiceBase* v = manager->active(i);
            if (v->done)
                continue;
            rendered = true;
            if (!v->render(outputs[0] + offset, outputs[1] + offset, frames))
                v->done = true;
        }
        return rendered;
    }

    virtual void noteOn(const Q7MidiRecord& e) noexcept
    {
        noteOnInBlock = true;
        stoleVoice = false;
        bool needVoice = true;
        const std::int32_t n = manager->activeCount();
        if (n >= polyphony)
        {
            if (polyphony == 1)
            {
                for (std::int32_t i = 0; i < manager->activeCount(); ++i)
                {
                    Q7VyxSynthVoiceBase* v = manager->active(i);
                    if (v->released)
                        continue;
                    if (needVoice && legatoMode && v->gate)
                    {
                        take(v, e, &Q7VyxSynthVoiceBase::legato);
                        needVoice = false;
                    }
                    else if (v->event.data1 == e.data1 && repeatedNoteMode == Retrigger)
                    {
                        take(v, e, &Q7VyxSynthVoiceBase::retrigger);
                        needVoice = false;
                    }
                    else
                    {
                        v->released = true;
                        v->fastRelease();
                        stoleVoice = true;
                    }
                }
                if (!needVoice)
                    return;
            }
            else if (n > 0)
            {
                Q7VyxSynthVoiceBase* victim = findQuietest(true);
                if (victim == nullptr)
                    victim = findQuietest(false);
                if (victim)
                {
                    if (!victim->released)
                    {
                        victim->released = true;
                        victim->fastRelease();
                    }
                    stoleVoice = true;
                }
            }
        }
        if (repeatedNoteMode == Retrigger || repeatedNoteMode == Steal)
        {
            bool retriggered = false;
            for (std::int32_t i = 0; i < manager->activeCount(); ++i)
            {
                Q7VyxSynthVoiceBase* v = manager->active(i);
                if (v->released || v->event.data1 != e.data1)
                    continue;
                if (repeatedNoteMode == Retrigger && !retriggered)
                {
                    take(v, e, &Q7VyxSynthVoiceBase::retrigger);
                    retriggered = true;
                }
                else
                {
                    v->released = true;
                    v->fastRelease();
                }
            }
            if (retriggered)
                return;
        }
        Q7VyxSynthVoiceBase* v = manager->allocateVoice();
        if (v == nullptr)
        {
            // The note is lost; so is not the cost the listener granted for it.
            giveBack(1);
            return;
        }
        v->costCredit = voiceCost;
        v->sustained = getSustain();
        v->order = nextVoiceOrder++;
        v->event = e;
        v->done = false;
        v->gate = true;
        v->released = false;
        v->start(e);
    }

    virtual void noteOff(const Q7MidiRecord& e) noexcept
    {
        const Q7MidiRecord* held = noteStack.removeKey(e.data1);
        Q7MidiRecord fallback;
        // Only a key that arrived before this note-off is one to fall back to.
        const bool hasFallback = held != nullptr && static_cast<std::int32_t>(static_cast<std::uint32_t>(held->time) -
                                                                              static_cast<std::uint32_t>(e.time)) <= 0;
        if (hasFallback)
            fallback = *held;
        if (polyphony == 1 && returnToHeldNote && hasFallback)
        {
            for (std::int32_t i = 0; i < manager->activeCount(); ++i)
            {
                Q7VyxSynthVoiceBase* v = manager->active(i);
                if (v->gate && !v->released && v->event.data1 != fallback.data1)
                {
                    v->glideTo(fallback);
                    v->gate = true;
                    v->done = false;
                    v->event = fallback;
                }
            }
            return;
        }
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
        {
            Q7VyxSynthVoiceBase* v = manager->active(i);
            if (v->event.data1 != e.data1 || !v->gate)
                continue;
            v->gate = false;
            if (!v->released && !v->sustained)
                v->release(e);
        }
    }

    virtual bool getSustain() const noexcept { return sustain; }
    virtual void setSustain(bool down) noexcept
    {
        sustain = down;
        const bool s = getSustain();
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
            manager->active(i)->setSustain(s);
    }
    virtual void controlChange(const Q7MidiRecord& record) = 0;
    virtual void allSoundOff() {}
    virtual void allNotesOff() {}
    virtual void resetAllControllers() {}
    virtual void keyPressure(const Q7MidiRecord& /*record*/) {}
    virtual void channelPressure(const Q7MidiRecord& /*record*/) {}
    virtual void pitchBend(const Q7MidiRecord& record) = 0;
    virtual void tempoChangedHook() {}

    // What instruments and tests read.
    std::int32_t getVoiceCost() const noexcept { return voiceCost; }
    std::int32_t getActiveVoiceCount() const noexcept { return manager->activeCount(); }
    Q7VyxSynthVoiceBase* getActiveVoice(std::int32_t i) const noexcept { return manager->active(i); }
    std::int32_t getPolyphony() const noexcept { return polyphony; }
    std::int32_t getRepeatedNoteMode() const noexcept { return repeatedNoteMode; }
    const Q7StreamSnapshot& getStreamSnapshot() const noexcept { return streamSnapshot; }
    bool isMuted() const noexcept { return muted.load(std::memory_order_acquire); }
    bool hasStolenVoice() const noexcept { return stoleVoice; }
    std::int64_t getSamplesSinceNoteOn() const noexcept { return samplesSinceNoteOn; }
    float getResidualDecay() const noexcept { return residualDecay; }
    float getResidualLeft() const noexcept { return residualLeft; }
    const NoteStack& getNoteStack() const noexcept { return noteStack; }
    /** Events waiting in each queue, in the order note, controller, key pressure, channel pressure, pitch. */
    std::uint32_t getQueuedEvents(std::int32_t queue) const noexcept
    {
        switch (queue)
        {
        case 0: return noteQueue.size();
        case 1: return controllerQueue.size();
        case 2: return keyPressureQueue.size();
        case 3: return channelPressureQueue.size();
        default: return pitchQueue.size();
        }
    }

protected:
    /** The note queue's handler: a note-on with a velocity, or else a note-off. */
    void handleNote(const Q7MidiRecord& e) noexcept
    {
        if (e.type != Q7MidiRecord::NoteOn || e.data2 == 0)
        {
            noteOff(e);
            return;
        }
        // The held-note stack is the consumer's: pushed here, in the order the notes play.
        if (!noteStack.noteOn(e))
        {
            giveBack(1);
            return;
        }
        noteOn(e);
    }

    /** Asks the listener for a voice of voiceCost (event 4) and, when it grants one, tells
        it the voice starts (event 5). False without a listener or a grant. */
    bool requestVoice() noexcept
    {
        if (listener == nullptr)
            return false;
        std::int32_t answer = 0;
        listener->dspEvent(this, kxEventVoiceRequest, voiceCost, &answer, sizeof answer, 0.0f);
        if (answer != 1)
            return false;
        std::int32_t granted = voiceCost;
        listener->dspEvent(this, kxEventVoiceStarted, 0, &granted, sizeof granted, 0.0f);
        return true;
    }

    /**
        Whether a record is a key going down or up, raw MIDI (0x80, 0x90) included; its type
        becomes the library's NoteOn (a press) or NoteOff (a release, also a note-on of
        velocity 0), the only note types the framework knows.
    */
    static bool takeKeyEvent(Q7MidiRecord& record) noexcept
    {
        const std::uint8_t kind = record.type & 0xF0;
        const bool on = kind == Q7MidiRecord::NoteOn || kind == 0x90;
        if (!on && kind != Q7MidiRecord::NoteOff && kind != 0x80)
            return false;
        record.type = on && record.data2 > 0 ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
        return true;
    }

    /**
        midiEvent of an instrument with an arpeggiator: a key (raw MIDI included) goes into
        keys, the instrument's own queue that its rendering thread hands to the arpeggiator,
        and, unless keysOnly (the arpeggiator plays), on to the framework as a library
        record, so that a raw note-off arrives as the framework's note-off. Other events go
        to the framework as they are.
    */
    bool fileKeyEvent(const void* event, TimeStampedQueue<Q7NoteOn, queueSize>& keys, bool keysOnly)
    {
        if (event == nullptr)
            return false;
        Q7MidiRecord record = readMidiRecord(event);
        if (!takeKeyEvent(record))
            return Q7VyxSynth::midiEvent(event);
        keys.push(record.time, Q7NoteOn{record});
        if (keysOnly)
            return true;
        return Q7VyxSynth::midiEvent(&record);
    }

    /**
        A note of the instrument's own generator (arpeggiator, step sequencer) into its own
        queue at offset: a note-on asks the listener as a key's does (events 4 and 5) and is
        dropped without a grant; velocity 0 is the note's end. A granted note the full queue
        cannot take gives its grant back at once. Keys outside 0..127 are ignored.
    */
    void queueGeneratedNote(TimeStampedQueue<Q7NoteOn, queueSize>& queue, std::int32_t note, std::int32_t velocity,
                            std::int64_t offset) noexcept
    {
        if (note < 0 || note > 127)
            return;
        if (velocity > 0 && !requestVoice())
            return;
        Q7MidiRecord r;
        r.type = Q7MidiRecord::NoteOn;
        r.data1 = static_cast<std::uint8_t>(note);
        r.data2 = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
        r.time = static_cast<std::int32_t>(noteSequence.fetch_add(1, std::memory_order_relaxed));
        r.payload.noteOn = {0, 0.0f, 1.0f};
        if (!queue.push(static_cast<std::int32_t>(offset), Q7NoteOn{r}) && velocity > 0)
            giveBack(1);
    }

    /** The handler of an instrument's own note queue: a velocity starts the note, 0 ends it. */
    void handleGeneratedNote(const Q7MidiRecord& record) noexcept
    {
        if (record.data2 > 0)
        {
            handleNote(record);
            return;
        }
        Q7MidiRecord off = record;
        off.type = Q7MidiRecord::NoteOff;
        handleNote(off);
    }

    /** Event 6 for each of times grants that no voice will use. */
    void giveBack(std::int32_t times) noexcept
    {
        if (listener == nullptr)
            return;
        for (std::int32_t i = 0; i < times; ++i)
        {
            std::int32_t given = voiceCost;
            listener->dspEvent(this, kxEventVoiceEnded, 0, &given, sizeof given, 0.0f);
        }
    }

    /**
        Appends an instrument's own queue to the list (in its constructor): its events are
        dispatched at their stamps like the framework's, after them at equal stamps.
    */
    void addQueue(QueueInterface* queue) noexcept
    {
        assert(queue != nullptr && queueCount < maxQueues);
        if (queue != nullptr && queueCount < maxQueues)
            queues[queueCount++] = queue;
    }

    /** Switches the key-pressure and channel-pressure queues (in the constructor): records for
        a disabled queue are taken and dropped. */
    void setPressureQueuesEnabled(bool on) noexcept
    {
        keyPressureQueue.setEnabled(on);
        channelPressureQueue.setEnabled(on);
    }

    /** Installs the instrument's voice of slot i (in its constructor). */
    void installVoice(std::int32_t i, Q7VyxSynthVoiceBase* voice) noexcept { voiceManager.setVoice(i, voice); }

    /**
        The quietest active voice (lowest level, ties to the lowest order) that is
        stealable and, with keyUpOnly, whose key is up.
    */
    Q7VyxSynthVoiceBase* findQuietest(bool keyUpOnly) const noexcept
    {
        Q7VyxSynthVoiceBase* best = nullptr;
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
        {
            Q7VyxSynthVoiceBase* v = manager->active(i);
            if (!v->isStealable() || (keyUpOnly && v->gate))
                continue;
            if (best == nullptr || v->level() < best->level() ||
                (v->level() == best->level() && v->order < best->order))
                best = v;
        }
        return best;
    }

    /**
        A lowered polyphony: releases the quietest voices whose key is up (quickly) until
        no more than limit voices sound, counting neither finished nor released ones. Held
        keys keep sounding.
    */
    void releaseSurplusVoices(std::int32_t limit) noexcept
    {
        std::int32_t sounding = 0;
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
        {
            const Q7VyxSynthVoiceBase* v = manager->active(i);
            if (!v->done && !v->released)
                ++sounding;
        }
        for (std::int32_t surplus = sounding - limit; surplus > 0; --surplus)
        {
            Q7VyxSynthVoiceBase* v = findQuietest(true);
            if (v == nullptr)
                break;
            v->released = true;
            v->fastRelease();
        }
    }

    /** Gives finished voices their whole cost back and a live voice every grant beyond one. */
    void retireVoices() noexcept
    {
        for (std::int32_t i = 0; i < manager->activeCount();)
        {
            Q7VyxSynthVoiceBase* v = manager->active(i);
            const std::int32_t d = v->costCredit - (v->done ? 0 : voiceCost);
            const std::int32_t k = d / voiceCost;
            if (k == 0)
            {
                ++i;
                continue;
            }
            if (k > 0)
                giveBack(k);
            v->costCredit -= d;
            if (v->costCredit == 0)
                manager->removeAt(i);
            else
                ++i;
        }
    }

    /** Takes a voice off at once when quiet enough for the urgency; its last output pair is given back. */
    void takeVoiceNow(std::int32_t urgency, float& left, float& right) noexcept
    {
        left = right = 0.0f;
        Q7VyxSynthVoiceBase* v = findQuietest(true);
        if (v == nullptr && urgency >= 3)
            v = findQuietest(false);
        if (v == nullptr || v->released)
            return;
        const float limit = urgency <= 0 ? 0.01f : urgency == 1 ? 0.1f : urgency == 2 ? 0.5f : 1000.0f;
        if (std::fabs(v->lastOutputLeft) + std::fabs(v->lastOutputRight) > limit)
            return;
        v->released = true;
        v->done = true;
        v->stopNow();
        left = v->lastOutputLeft;
        right = v->lastOutputRight;
    }

    std::int32_t voiceCost;
    VoiceManager<N> voiceManager;
    /** The stacks of the unison instance (U > 0), over voiceManager. */
    std::conditional_t<(U > 0), UnisonVoiceManager<N, (U > 0 ? U : 1)>, NoUnison> unisonManager{&voiceManager};
    VoiceManager<N>* manager = nullptr;
    Q7StreamSnapshot streamSnapshot;
    bool shadowing = false;
    std::atomic<bool> muted{false};
    std::atomic<std::int64_t> inProcess{0};
    std::vector<float> shadowValues;
    float lastOutputLeft = 0.0f;
    float lastOutputRight = 0.0f;
    std::int32_t polyphony = 1;
    bool returnToHeldNote = true;
    bool legatoMode = true;
    std::uint32_t nextVoiceOrder = 0;
    std::atomic<std::uint32_t> noteSequence{0};
    std::int64_t noteOnOffset = -1;
    std::int64_t samplesSinceNoteOn = -1;
    std::int64_t blockPosition = 0;
    bool noteOnInBlock = false;
    bool stoleVoice = false;
    bool residualActive = false;
    float residualDecay = 0.9f;
    float residualLeft = 0.0f;
    float residualRight = 0.0f;
    NoteStack noteStack;
    std::int32_t repeatedNoteMode = PileUp;
    bool sustain = false;

private:
    void handleController(const Q7MidiRecord& e) noexcept
    {
        switch (e.data1)
        {
        case 64: setSustain(e.data2 > 63); return;
        case 120:
        case 123:
            noteStack.clear();
            for (std::int32_t i = 0; i < manager->activeCount(); ++i)
            {
                Q7VyxSynthVoiceBase* v = manager->active(i);
                if (!v->released)
                {
                    v->released = true;
                    v->done = true;
                    v->stopNow();
                }
            }
            if (e.data1 == 120)
                allSoundOff();
            else
                allNotesOff();
            return;
        case 121: resetAllControllers(); return;
        default: controlChange(e); return;
        }
    }

    /** Moves an active voice to a new note (legato or retrigger) and takes one more grant into it. */
    void take(Q7VyxSynthVoiceBase* v, const Q7MidiRecord& e,
              void (Q7VyxSynthVoiceBase::*move)(const Q7MidiRecord&) noexcept) noexcept
    {
        v->costCredit += voiceCost;
        v->order = nextVoiceOrder++;
        (v->*move)(e);
        v->gate = true;
        v->done = false;
        v->event = e;
    }

    void addResidual(float** outputs, std::int64_t n, std::int64_t start) noexcept
    {
        for (std::int64_t i = 0; i < n; ++i)
        {
            outputs[0][start + i] += residualLeft;
            outputs[1][start + i] += residualRight;
            residualLeft *= residualDecay;
            residualRight *= residualDecay;
        }
        if (std::fabs(residualLeft) < 1e-6f)
            residualLeft = 0.0f;
        if (std::fabs(residualRight) < 1e-6f)
            residualRight = 0.0f;
        residualActive = residualLeft != 0.0f || residualRight != 0.0f;
    }

    void fadeMuted(float** outputs, std::int64_t n, std::uint64_t* flags, std::int64_t offset) noexcept
    {
        float l = lastOutputLeft;
        float r = lastOutputRight;
        for (std::int64_t i = 0; i < n; ++i)
        {
            l *= mutedDecay;
            r *= mutedDecay;
            outputs[0][offset + i] = l;
            outputs[1][offset + i] = r;
        }
        lastOutputLeft = l;
        lastOutputRight = r;
        if (l * l + r * r >= 1e-10f && flags)
            *flags &= ~kxProcessOutputSilent;
    }

    /** The rendering thread's work between blocks, counted as process is: a parameter
        block waits for it, and it stays out while a block is open. */
    struct AudioSection
    {
        explicit AudioSection(Q7VyxSynth& s) noexcept : synth(s)
        {
            synth.inProcess.fetch_add(1, std::memory_order_seq_cst);
            open = !synth.muted.load(std::memory_order_seq_cst);
        }
        ~AudioSection() { synth.inProcess.fetch_sub(1, std::memory_order_seq_cst); }
        AudioSection(const AudioSection&) = delete;
        AudioSection& operator=(const AudioSection&) = delete;

        Q7VyxSynth& synth;
        bool open = false;
    };

    void waitForProcess() noexcept
    {
        while (inProcess.load(std::memory_order_seq_cst) != 0)
            spinWaitHint();
    }

    TimeStampedQueue<Q7NoteOn, queueSize> noteQueue;
    TimeStampedQueue<Q7MIDICC, queueSize> controllerQueue;
    TimeStampedQueue<Q7KeyPressure, queueSize> keyPressureQueue;
    TimeStampedQueue<Q7Aftertouch, queueSize> channelPressureQueue;
    TimeStampedQueue<Q7Pitch, queueSize> pitchQueue;
    static constexpr std::int32_t maxQueues = 8;
    QueueInterface* queues[maxQueues] = {};
    std::int32_t queueCount = 0;
    /** Set by processVoiceEvents (consumer), taken by midiEvent (producer): the next controller is never a repeat. */
    std::atomic<bool> forgetStagedController{false};
};

} // namespace Fenn::Q7M
