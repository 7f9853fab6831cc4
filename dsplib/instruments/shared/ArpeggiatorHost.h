#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dsplib/instruments/shared/Arp.h"
#include "dsplib/instruments/shared/MidiProcessorHandler.h"

namespace Fenn::Q7M {

/**
    What an instrument with an arpeggiator shares, between its synth base (a Q7VyxSynth)
    and its own class: the parameter table of NumParameters rows, the arpeggiator, the
    queue of keys midiEvent files for it and the queue its notes come back through (the
    handler part), registered after the framework's, so that at equal stamps keys go first.

    The instrument keeps its parameters, their numbers and what they do; it says what a
    pressed key does (keyPressed) and runs the queue of keys at its block's start
    (takeKeys). A released key only leaves the arpeggiator.

    Threads: midiEvent fills the queue of keys; the rendering thread empties both queues
    and owns the arpeggiator.
*/
template <class Synth, std::int32_t NumParameters>
class ArpeggiatorHost : public Synth, public Midi::MidiProcessorHandler
{
public:
    ArpeggiatorHost(kxDSP_Parent* parent, kxStreamInfo* info, std::int32_t voiceWeight)
        : Synth(parent, info, voiceWeight), arp(this)
    {
        generatedQueue.setHandler([this](const Q7NoteOn& e) { this->handleGeneratedNote(e.record); });
        keyQueue.setHandler([this](const Q7NoteOn& e) {
            if (e.record.type != Q7MidiRecord::NoteOn)
            {
                arp.noteOff(e.record.data1);
                return;
            }
            keyPressed(e.record);
        });
        this->addQueue(&generatedQueue);
    }

    const kxParameterInfo* getParameterInfo(std::int64_t index) override
    {
        if (index < 0 || index >= NumParameters)
            return nullptr;
        return &descriptors[static_cast<std::size_t>(index)];
    }

    void allSoundOff() override { arp.reset(); }
    void allNotesOff() override { arp.reset(); }

    // --- The arpeggiator's handler
    void noteOn(std::int32_t note, std::int32_t velocity, std::int64_t sampleOffset) noexcept override
    {
        // A note-on of velocity 0 is no note: it must not end one.
        if (velocity > 0)
            this->queueGeneratedNote(generatedQueue, note, velocity, sampleOffset);
    }
    void noteOff(std::int32_t note, std::int64_t sampleOffset) noexcept override
    {
        this->queueGeneratedNote(generatedQueue, note, 0, sampleOffset);
    }
    const Q7StreamSnapshot* getStreamInfo() const noexcept override { return &this->streamSnapshot; }
    using Synth::noteOff;
    using Synth::noteOn;

    const Midi::Arp& getArp() const noexcept { return arp; }

protected:
    /** A key pressed, taken from the queue of keys on the rendering thread. */
    virtual void keyPressed(const Q7MidiRecord& record) noexcept = 0;

    /** At a block's start: the keys midiEvent filed, each at most at the block's last offset. */
    void takeKeys(std::int64_t numSamples) noexcept
    {
        lastKeyOffset = std::max<std::int64_t>(0, numSamples - 1);
        while (keyQueue.hasEvents())
            keyQueue.dispatchNext();
    }

    /** A key's offset in the block: keys that waited through muted blocks play at its start. */
    std::int64_t keyOffset(const Q7MidiRecord& record) const noexcept
    {
        return std::clamp<std::int64_t>(record.time, 0, lastKeyOffset);
    }

    /** The arpeggiator's clock for n samples while it is on (true); off, whatever it still sounds ends. */
    bool runArpeggiator(std::int64_t n) noexcept
    {
        if (arp.enabled)
        {
            arp.process(n);
            return true;
        }
        // Key 0 is a note too: whatever it still sounds ends now.
        if (arp.getSounding() >= 0)
            arp.stopNote(0);
        return false;
    }

    /** The arpeggiator takes over: the held keys are forgotten and every sounding voice stops at once. */
    void stopVoicesForArpeggiator() noexcept
    {
        this->noteStack.clear();
        for (std::int32_t i = 0; i < this->getActiveVoiceCount(); ++i)
        {
            Q7VyxSynthVoiceBase* v = this->getActiveVoice(i);
            if (!v->released)
            {
                v->released = true;
                v->done = true;
                v->stopNow();
            }
        }
    }

    /** Every value through its hook again (after a stream change). */
    void replayValues()
    {
        for (std::int32_t i = 0; i < NumParameters; ++i)
            this->setParameter(i, this->values[i]);
    }

    /** Writes row i of the table (in the constructor). */
    void row(std::int32_t i, const char* name, const char* label, const kxParameterType* type, float value,
             std::int32_t group) noexcept
    {
        descriptors[static_cast<std::size_t>(i)] = {name, label, type, nullptr, i, group, value, 0};
    }
    std::int32_t indexOf(std::int32_t index, float value) const
    {
        return descriptors[static_cast<std::size_t>(index)].type->normalisedToIndex(value);
    }
    float normalisedOf(std::int32_t index, std::int32_t item) const
    {
        return descriptors[static_cast<std::size_t>(index)].type->indexToNormalised(item);
    }

    std::array<kxParameterInfo, NumParameters> descriptors{};
    Midi::Arp arp;
    /** The arpeggiator's (and a sequencer's) notes on their way to the voices. */
    TimeStampedQueue<Q7NoteOn, Synth::queueSize> generatedQueue;
    /** Key presses and releases on their way from midiEvent to the arpeggiator. */
    TimeStampedQueue<Q7NoteOn, Synth::queueSize> keyQueue;
    /** The last offset of the block whose keys go to the arpeggiator. */
    std::int64_t lastKeyOffset = 0;
};

} // namespace Fenn::Q7M
