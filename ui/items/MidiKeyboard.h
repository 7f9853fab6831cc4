#pragma once

#include "engine/modules/context/PluginEvents.h"
#include "ui/toolkit/keyboard/MidiKeyboard.h"

#include <cstdint>

namespace Znt {

// A skinned piano keyboard that plays its keys to the host: each note becomes a
// note-on (velocity 0 for a release) on the plug-in's channel, sent to the host's
// MIDI output through the engine's hub. Notes still sounding when it goes are
// released first, so the host hears no hanging note.
//
// Threads: the UI thread.
template <const char* const* Name>
class MidiKeyboard : public Tamber::MidiKeyboard<Name>
{
public:
    // Stands for the plug-in's own MIDI channel.
    static constexpr std::uint8_t pluginChannel = 255;

    ~MidiKeyboard() override { this->releaseSoundingNotes(); }

    /** A note-on of the note's and velocity's low bytes to the host; nothing without a hub. */
    void sendNote(int32_t note, float velocity) override
    {
        if (events_ == nullptr || !events_->sendNoteOn.enabled)
            return;
        events_->sendNoteOn.fire(static_cast<std::uint8_t>(note & 0xFF),
                                 static_cast<std::uint8_t>(static_cast<int32_t>(velocity) & 0xFF), pluginChannel, true);
    }

    void setEvents(PluginEvents* events) noexcept { events_ = events; }
    PluginEvents* getEvents() const noexcept { return events_; }

protected:
    PluginEvents* events_ = nullptr;
};

} // namespace Znt
