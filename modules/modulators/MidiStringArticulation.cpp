/*
 * Gives a note-on a string by hand position and publishes that string's name to the linked
 * filters. The settings hold the raw JSON arrays; prepareStrings turns them into the strings
 * vector, which the audio thread reads without touching JSON. Voice::processEvent asks
 * chooseArticulation for a string, and Voice::render counts the frames since the last note-on to
 * drop a stale choice. The last choice is kept in the module, and prepareStrings must follow a
 * settings change or the old strings stay in use.
 */
#include "modules/modulators/MidiStringArticulation.h"

#include "engine/modules/context/InstrumentContext.h"
#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Znt {

namespace {

picojson::array defaultNotes()
{
    return {picojson::value(std::int64_t{28}), picojson::value(std::int64_t{33}), picojson::value(std::int64_t{38}),
            picojson::value(std::int64_t{43})};
}

// Names pair with defaultNotes() by index: 28 is E, 33 is A, 38 is D and 43 is G.
picojson::array defaultNames()
{
    return {picojson::value("E"), picojson::value("A"), picojson::value("D"), picojson::value("G")};
}

} // namespace

// Settings -------------------------------------------------------------------------------------------------------

void MidiStringArticulation::MidiStringArticulationSettings::reset()
{
    notes = defaultNotes();
    articulation = defaultNames();
    resetMs = 750;
}

void MidiStringArticulation::MidiStringArticulationSettings::getState(picojson::value& out)
{
    if (!out.is<picojson::object>())
        out = picojson::value(picojson::object{});
    picojson::object& object = out.get<picojson::object>();
    object["articulation"] = picojson::value(articulation);
    object["notes"] = picojson::value(notes);
    object["resetMs"] = picojson::value(resetMs);
}

bool MidiStringArticulation::MidiStringArticulationSettings::setState(picojson::value& in)
{
    // An array key that is absent or of another kind keeps the default set here, not the value of
    // an earlier state.
    reset();
    using namespace Tamber::Json;
    if (const picojson::value* saved = member(in, "notes"); saved != nullptr && saved->is<picojson::array>())
        notes = saved->get<picojson::array>();
    if (const picojson::value* saved = member(in, "articulation"); saved != nullptr && saved->is<picojson::array>())
        articulation = saved->get<picojson::array>();
    readInteger(in, "resetMs", resetMs);
    return true;
}

void MidiStringArticulation::MidiStringArticulationSettings::listStateMembers(StateMembers& members)
{
    // Kept and written back as given, an entry of another kind plays no string: a note is
    // a whole number, a name a string.
    members.holds("notes", WholeNumberKind, "pluginSettings").holds("articulation", TextKind, "pluginSettings");
}

// Module ---------------------------------------------------------------------------------------------------------

MidiStringArticulation::MidiStringArticulation(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    // prepareStrings reads through getSettings(), so the settings must be in place first.
    setSettings(std::make_unique<MidiStringArticulationSettings>());
    prepareStrings();
}

MidiStringArticulation::~MidiStringArticulation() = default;

void MidiStringArticulation::start()
{
    ZntMidiPlayer::start();
    forgetChoice();
}

std::string MidiStringArticulation::getParameterName(int index)
{
    return index == Unused ? "Unused" : ZntMidiPlayer::getParameterName(index);
}

float MidiStringArticulation::getParameterDefaultValue(int index)
{
    return index == Unused ? 0.0f : ZntMidiPlayer::getParameterDefaultValue(index);
}

bool MidiStringArticulation::readState(picojson::value& in, bool fullState)
{
    // The audio thread reads the strings while it chooses: it is held off while they change.
    const ScopedProcessingSuspension held(getInstrument());
    const bool accepted = ZntMidiPlayer::readState(in, fullState);
    // Runs after the base has read the state, because the strings are copied from the settings,
    // and runs even when the state was not accepted.
    prepareStrings();
    return accepted;
}

void MidiStringArticulation::prepareStrings()
{
    const MidiStringArticulationSettings& s = articulationSettings();
    // One entry per note, playable or not, so an index here matches the settings arrays. Surplus
    // names are ignored, and a note without a name can still be chosen.
    strings.assign(s.notes.size(), String{});
    std::size_t longest = 0;
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        String& string = strings[i];
        string.playable = s.notes[i].is<std::int64_t>();
        string.openNote = string.playable ? s.notes[i].get<std::int64_t>() : 0;
        string.named = i < s.articulation.size() && s.articulation[i].is<std::string>();
        if (string.named)
        {
            string.name = s.articulation[i].get<std::string>();
            longest = std::max(longest, string.name.size());
        }
    }
    // Publishing a name on the audio thread copies into room made here.
    group->currentGroup.reserve(longest);
}

void MidiStringArticulation::forgetChoice() noexcept
{
    lastPosition = -1;
    lastArticulation = -1;
}

std::int64_t MidiStringArticulation::getResetFrames() const noexcept
{
    const auto rate = static_cast<std::int64_t>(getSampleRate());
    std::int64_t frames = 0;
    // A product too large for 64 bits becomes the largest value, which the frame count in render
    // cannot exceed, so the wait then never runs out.
    if (__builtin_mul_overflow(rate, articulationSettings().resetMs, &frames))
        return std::numeric_limits<std::int64_t>::max();
    return frames;
}

bool MidiStringArticulation::chooseArticulation(int note) noexcept
{
    // A lastArticulation of -1 marks that there is no previous choice; the -1 in lastPosition must
    // not enter the distances below.
    if (lastArticulation == -1)
        lastPosition = startPosition;
    // Both positions compared lie in 0..23, so a cost is at most 23 and 99999 can only mean that
    // no string fits.
    std::int64_t best = 99999;
    std::size_t chosen = 0;
    std::int64_t chosenPosition = 0;
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        if (!strings[i].playable)
            continue;
        // With the default strings and no previous choice, note 45 has positions 17, 12, 7 and 2.
        // Their distances from 12 are 5, 0, 5 and 10, so A wins at position 12. Note 50 then has
        // 22, 17, 12 and 7, and D wins.
        const std::int64_t position = static_cast<std::int64_t>(note) - strings[i].openNote;
        if (position < 0 || position > highestPosition)
            continue;
        // Equal distances keep the lower string.
        const std::int64_t cost = std::llabs(static_cast<std::int64_t>(lastPosition) - position);
        if (cost < best)
        {
            best = cost;
            chosen = i;
            chosenPosition = position;
        }
    }
    // A note that is stopped leaves the published group as it was.
    if (best == 99999)
        return false;
    lastArticulation = static_cast<std::int32_t>(chosen);
    lastPosition = static_cast<std::int32_t>(chosenPosition);
    // The name fits the room prepareStrings reserved, so this copy does not allocate.
    if (strings[chosen].named)
        group->currentGroup.assign(strings[chosen].name);
    return true;
}

// Voice ----------------------------------------------------------------------------------------------------------

void MidiStringArticulation::Voice::start()
{
    MidiPlayerVoice::start();
    framesSinceNoteOn = 0;
    owner->forgetChoice();
}

bool MidiStringArticulation::Voice::processEvent(const VstMidiEvent& event)
{
    const auto status = static_cast<std::uint8_t>(event.midiData[0]);
    const auto velocity = static_cast<std::uint8_t>(event.midiData[2]);
    // A note-on with velocity 0 is a release by MIDI convention: it passes without choosing a
    // string or restarting the wait.
    if ((status & 0xF0) != 0x90 || velocity == 0)
        return true;
    // The wait restarts even when the note is then stopped.
    framesSinceNoteOn = 0;
    return owner->chooseArticulation(static_cast<std::uint8_t>(event.midiData[1]) & 0x7F);
}

bool MidiStringArticulation::Voice::render(float**, float**, int, int frames) noexcept
{
    framesSinceNoteOn += frames;
    // The count restarts too, so a long silence forgets again only once per wait.
    if (framesSinceNoteOn > owner->getResetFrames())
    {
        framesSinceNoteOn = 0;
        owner->forgetChoice();
    }
    return true;
}

} // namespace Znt
