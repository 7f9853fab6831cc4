/*
 * Lets tests see what reaches a module by writing it into arrays they can read. The voices do the
 * recording: render() or processEvent() finds the owning module through getModule() and appends to
 * its array. Tests set count back to 0 to start afresh and read the entries below count.
 * registerRecorders() has to run before a module is added by one of the two ids.
 */
#pragma once

// Test modules that record what reaches them: an effect that notes the length of
// every section it renders, and a MIDI player that notes every event it sees.

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/registry/ModuleFactories.h"

#include <array>
#include <cstdint>
#include <string>

namespace InstrumentTests {

inline constexpr const char* sectionRecorderId = "@TestSections";
inline constexpr const char* eventRecorderId = "@TestEvents";

// "@TestSections": a global effect whose voice keeps the frame counts it renders.
class SectionRecorder : public Znt::ZntEffect
{
public:
    class Voice : public Znt::ZntPlugin::ZntVoice
    {
    public:
        using ZntVoice::ZntVoice;
        int getNumChannels() override { return 2; }
        bool render(float**, float**, int, int frames) noexcept override
        {
            auto& owner = static_cast<SectionRecorder&>(*getModule());
            // A fixed array, so nothing is allocated while rendering. After 64 entries count stays
            // at 64 and later sections are dropped, so a test that runs many blocks has to reset
            // it in time.
            if (owner.count < owner.sections.size())
                owner.sections[owner.count++] = frames;
            return !isFinished();
        }
    };

    SectionRecorder(Znt::InstrumentContext* instrument, const std::string& name) : ZntEffect(instrument, name) {}
    const Znt::ZntPluginInfo& getPluginInfo() override
    {
        static const Znt::ZntPluginInfo info{sectionRecorderId, "Section Recorder", "Utility", 0x1e, 0, 0.1f};
        return info;
    }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }

    // Setting count to 0 leaves the old numbers in place; entries from count upwards mean nothing.
    std::array<int, 64> sections{};
    std::size_t count = 0;
};

// "@TestEvents": a MIDI player that lets every event through and keeps its bytes.
class EventRecorder : public Znt::ZntMidiPlayer
{
public:
    class Voice : public Znt::ZntMidiPlayer::MidiPlayerVoice
    {
    public:
        using MidiPlayerVoice::MidiPlayerVoice;
        int getNumChannels() override { return 0; }
        bool render(float**, float**, int, int) noexcept override { return !isFinished(); }
        bool processEvent(const VstMidiEvent& event) override
        {
            auto& owner = static_cast<EventRecorder&>(*getModule());
            // The event holds its bytes as char, where 0x93 may be negative; the casts give back
            // the values 0 to 255 that tests compare. The limit is the same as for sections.
            if (owner.count < owner.events.size())
                owner.events[owner.count++] = {static_cast<std::uint8_t>(event.midiData[0]),
                                               static_cast<std::uint8_t>(event.midiData[1]),
                                               static_cast<std::uint8_t>(event.midiData[2])};
            // true passes the event on, so the recorder does not change what the layer plays.
            return true;
        }
    };

    EventRecorder(Znt::InstrumentContext* instrument, const std::string& name) : ZntMidiPlayer(instrument, name) {}
    const Znt::ZntPluginInfo& getPluginInfo() override
    {
        static const Znt::ZntPluginInfo info{eventRecorderId, "Event Recorder", "Filtering", 0x16, 0, 0.1f};
        return info;
    }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 0); }

    std::array<std::array<std::uint8_t, 3>, 64> events{};
    std::size_t count = 0;
};

/** Registers both recorders with their kinds' factories. */
inline void registerRecorders()
{
    Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
        sectionRecorderId,
        [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
            return new SectionRecorder(owner, name);
        },
        nullptr);
    Tamber::GlobalFactory<Znt::ZntMidiPlayer>::getInstance()->registerCreator(
        eventRecorderId,
        [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntMidiPlayer* {
            return new EventRecorder(owner, name);
        },
        nullptr);
}

} // namespace InstrumentTests
