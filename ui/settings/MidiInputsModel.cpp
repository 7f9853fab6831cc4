/*
 * Ties the host's list of input names to the stored position, which alone decides the shown name
 * and the checked menu entry.
 */
#include "ui/settings/MidiInputsModel.h"

#include "ui/settings/SettingsMembers.h"

namespace Znt {

int MidiInputsModel::getCurrentMidiIn() const
{
    return settings_ != nullptr ? SettingsMembers::readInt(*settings_, "internalMidiIn", -1) : -1;
}

std::optional<std::string> MidiInputsModel::shownText(const picojson::value& inputs) const
{
    if (!inputs.is<picojson::array>())
        return std::nullopt;
    const auto& names = inputs.get<picojson::array>();
    const int current = getCurrentMidiIn();
    // A negative position, one past the end or an element that is not a string falls through to
    // the placeholder; with three names, position 3 fails the size test.
    if (current >= 0 && static_cast<std::size_t>(current) < names.size() &&
        names[static_cast<std::size_t>(current)].is<std::string>())
        return names[static_cast<std::size_t>(current)].get<std::string>();
    return std::string(noInputText);
}

void MidiInputsModel::fillMenu(const picojson::value& inputs, Tamber::TreeStructureWithData<int>& tree) const
{
    if (!inputs.is<picojson::array>())
        return;
    const auto& names = inputs.get<picojson::array>();
    // The data is the array position, not the entry number: in ["A", 7, "C"] the name "C" becomes
    // entry 1 with data 2.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].is<std::string>())
            tree.addEntry(names[i].get<std::string>(), static_cast<int>(i));
}

int MidiInputsModel::getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree) const
{
    return tree.indexOfData(getCurrentMidiIn());
}

void MidiInputsModel::choose(int position)
{
    if (settings_ != nullptr)
        SettingsMembers::write(*settings_, "internalMidiIn", picojson::value(static_cast<int64_t>(position)));
}

} // namespace Znt
