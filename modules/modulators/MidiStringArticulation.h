#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "modules/modulators/MidiLayerGroupSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@MidiStringArticulation", "String Articulation": assigns every note-on to one of
// a set of strings, as a player's hand would. A string plays the notes from its open
// note to 23 semitones above; of the strings that can play a note, the one whose
// position is nearest to the previous note's position wins (12 before any). The
// chosen string's name becomes the current group that layer-group filters read; a
// note-on no string can play is stopped. After a long enough stretch without
// note-ons the previous position is forgotten.
//
// It must see each note before the filters do: it sits in the instrument's MIDI
// players, which see every event before any layer's.
//
// Threads: the choice and the reset run on the audio thread and allocate nothing;
// the settings change on the UI thread with the audio thread held off.
class MidiStringArticulation : public ModuleKit<MidiStringArticulation, ZntMidiPlayer, "@MidiStringArticulation">,
                               public MidiLayerGroupSource
{
public:
    enum Parameter
    {
        Unused = 5, // no effect
        NumParameters = 6
    };

    /** The position that counts as the previous one before any choice. */
    static constexpr std::int32_t startPosition = 12;
    /** The highest position on a string (semitones above its open note). */
    static constexpr std::int64_t highestPosition = 23;

    // "pluginSettings": the strings' names and open notes, and the reset wait.
    class MidiStringArticulationSettings : public ZntPlugin::Settings
    {
    public:
        MidiStringArticulationSettings() { reset(); }
        void getState(picojson::value& out) override;
        /** The defaults, then each key present; the arrays are kept as they are. */
        bool setState(picojson::value& in) override;
        using ZntPlugin::Settings::setState;
        void reset() override;
        /** The arrays kept as they are: their entries of the kind a string takes. */
        void listStateMembers(StateMembers& members) override;

        /** Open notes, one per string (integers; anything else plays no note). */
        picojson::array notes;
        /** Names, one per string (strings; anything else names no group). */
        picojson::array articulation;
        /** The wait without note-ons, in units of a second of audio (sample rate × resetMs frames). */
        std::int64_t resetMs = 750;
    };

    class Voice : public ZntMidiPlayer::MidiPlayerVoice
    {
    public:
        explicit Voice(MidiStringArticulation* module) : MidiPlayerVoice(module), owner(module) {}

        int getNumChannels() override { return 2; }
        /** Counts frames; past the reset wait the previous choice is forgotten. Always true. */
        bool render(float**, float**, int, int frames) noexcept override;
        /** A note-on is chosen a string or stopped; everything else passes. */
        bool processEvent(const VstMidiEvent& event) override;
        /** Counting starts again and the previous choice is forgotten. */
        void start() override;

        std::int64_t getFramesSinceNoteOn() const noexcept { return framesSinceNoteOn; }

    private:
        MidiStringArticulation* owner;
        std::int64_t framesSinceNoteOn = 0;
    };

    MidiStringArticulation(InstrumentContext* instrument, const std::string& name);
    ~MidiStringArticulation() override;

    /** The module start; no previous choice. */
    void start() override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The base's program state, with the audio thread held off while the strings change. */
    bool readState(picojson::value& in, bool fullState) override;

    /** Picks the string for note n and publishes its name; false when no string can play it. Audio thread. */
    bool chooseArticulation(int note) noexcept;
    /** Forgets the previous choice. */
    void forgetChoice() noexcept;
    /** Frames without note-ons after which the choice is forgotten: the sample rate (whole Hz) × "resetMs". */
    std::int64_t getResetFrames() const noexcept;

    std::int32_t getLastPosition() const noexcept { return lastPosition; }
    std::int32_t getLastArticulation() const noexcept { return lastArticulation; }
    const MidiStringArticulationSettings& articulationSettings() const noexcept
    {
        return static_cast<const MidiStringArticulationSettings&>(*getSettings());
    }

private:
    /** The strings in the form the audio thread reads, and room for the longest name. UI thread. */
    void prepareStrings();

    // One string as the audio thread reads it.
    struct String
    {
        bool playable = false; // its open note is an integer
        std::int64_t openNote = 0;
        bool named = false; // it has a name to publish
        std::string name;
    };

    std::int32_t lastPosition = -1;
    std::int32_t lastArticulation = -1;
    std::vector<String> strings;
};

} // namespace Znt
