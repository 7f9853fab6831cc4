#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "framework/midi/MidiEventsScheduler.h"
#include "platform/vst2/Vst2Abi.h"

#include <atomic>
#include <cstddef>

namespace Znt {

// The kind base of MIDI players: modules that sit in front of a layer's or the
// instrument's voices and work on MIDI instead of audio. A player lets an event
// through, swallows it, or queues new timed events in its scheduler for later.
// It runs globally: its single voice sees every event.
//
// Threads: events are queued and taken on the audio thread. Lifting the bypass
// (from any thread) drops what the player had queued; the queue is emptied by the
// audio thread the next time the player is asked, never by the thread that lifts
// the bypass while the audio thread reads the queue.
class ZntMidiPlayer : public ZntPlugin, public Tamber::MidiEventsScheduler
{
public:
    /** Events a player can hold queued. */
    static constexpr std::size_t schedulerCapacity = 64;

    // The voice of a player: its event operation decides what happens to an event.
    class MidiPlayerVoice : public ZntPlugin::ZntVoice
    {
    public:
        using ZntPlugin::ZntVoice::ZntVoice;

        virtual void reservedHook() {}

        /** True lets the event go on to the next player and the voices; false swallows it. */
        virtual bool processEvent(const VstMidiEvent& event) = 0;
    };

    /** The module base, a scheduler of 64 events, processing level 1. */
    ZntMidiPlayer(InstrumentContext* instrument, const std::string& name);

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
    /** The common parameters and two "unused" ones. */
    int getNumParameters() override { return 5; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** A player writes no audio. */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Lifting the bypass drops the queued events (on the audio thread, see applyPendingClear). */
    void propagateBypass() override;

    /** The answer of the player's voice for the event (audio thread); true when it has no voice. */
    virtual bool processMidiEvent(const VstMidiEvent& event);

    /** Audio thread, before the queue is used: empties it when a lifted bypass asked for it. */
    void applyPendingClear() noexcept;
    /** The module's reset, and the events queued before it go: a fresh player holds none. */
    void resetAllVoices() noexcept override;

    /** True while an emptying of the queue waits for the audio thread. */
    bool isClearPending() const noexcept { return clearRequested.load(std::memory_order_acquire); }

private:
    void dropQueuedEvents() noexcept;

    std::atomic<bool> clearRequested{false};
};

} // namespace Znt
