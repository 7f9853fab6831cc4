/*
 * Gives MIDI players their shared behaviour: a player's first active voice decides about each
 * event, and the queue of scheduled events is emptied on request. Lifting the bypass only raises a
 * flag, which applyPendingClear turns into an empty queue on the audio thread.
 */
#include "engine/modules/midi/ZntMidiPlayer.h"

namespace Znt {

ZntMidiPlayer::ZntMidiPlayer(InstrumentContext* instrument, const std::string& name)
    : ZntPlugin(instrument, name), Tamber::MidiEventsScheduler(schedulerCapacity)
{
    setProcessingLevel(1);
}

std::string ZntMidiPlayer::getParameterName(int index)
{
    return index < NumCommonParameters ? ZntPlugin::getParameterName(index) : std::string("unused");
}

float ZntMidiPlayer::getParameterDefaultValue(int index)
{
    return index < NumCommonParameters ? ZntPlugin::getParameterDefaultValue(index) : 0.0f;
}

std::string ZntMidiPlayer::getParameterDisplay(int index, float value)
{
    return index < NumCommonParameters ? ZntPlugin::getParameterDisplay(index, value)
                                       : Tamber::InternalPlugin::getParameterDisplay(index, value);
}

void ZntMidiPlayer::renderReplacing(float**, float**, int, int) noexcept {}

void ZntMidiPlayer::propagateBypass()
{
    // Switching the bypass on leaves the queue as it is; only lifting it asks for the emptying.
    if (!isBypassed())
        clearRequested.store(true, std::memory_order_release);
}

void ZntMidiPlayer::applyPendingClear() noexcept
{
    // Reading and resetting the flag is one atomic step, so a request raised meanwhile is kept for
    // the next call.
    if (clearRequested.exchange(false, std::memory_order_acq_rel))
        dropQueuedEvents();
}

void ZntMidiPlayer::resetAllVoices() noexcept
{
    ZntPlugin::resetAllVoices();
    dropQueuedEvents();
}

void ZntMidiPlayer::dropQueuedEvents() noexcept
{
    VstMidiEvent* event = nullptr;
    while (peekEvent(event))
        popEvent();
}

bool ZntMidiPlayer::processMidiEvent(const VstMidiEvent& event)
{
    Reader manager(this);
    Tamber::IVoice* voice = manager ? manager->getActiveVoice(0) : nullptr;
    if (voice == nullptr)
        return true;
    return static_cast<MidiPlayerVoice*>(voice)->processEvent(event);
}

} // namespace Znt
