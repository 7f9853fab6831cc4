#pragma once

#include "platform/PicoJson.h"
#include "ui/toolkit/menus/TreeStructureWithData.h"

#include <optional>
#include <string>

namespace Znt {

// The MIDI input list without its view: the host names its inputs in a JSON array
// and the settings member "internalMidiIn" holds the chosen input's position in it.
// Elements that are not strings give no entry, and the others keep their positions.
class MidiInputsModel
{
public:
    /** What the box shows when no listed input is chosen. */
    static constexpr const char* noInputText = "Select Midi device";

    explicit MidiInputsModel(picojson::value* settings) : settings_(settings) {}

    /** "internalMidiIn" when it is an integer (its low 32 bits), else -1. */
    int getCurrentMidiIn() const;
    /** The name at the current position, or noInputText; none when inputs is no array (the skin's text stays). */
    std::optional<std::string> shownText(const picojson::value& inputs) const;
    /** One entry per named input: its name, with its position as data. */
    void fillMenu(const picojson::value& inputs, Tamber::TreeStructureWithData<int>& tree) const;
    /** The entry of the current position, -1 for none. */
    int getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree) const;
    /** Makes position the chosen input. */
    void choose(int position);

private:
    picojson::value* settings_;
};

} // namespace Znt
