/*
 * Shows the host's MIDI inputs and sends the chosen one back with the settings. Construction and
 * each menu opening query the host and hand the answer to the model for that one call; a choice
 * passes only the entry's position to the model.
 */
#include "ui/settings/IoMidiInDevicesList.h"

#include "platform/vst2/VendorRequests.h"
#include "ui/settings/DeviceSettingsExchange.h"

namespace Znt {

using MidiInBox = Tamber::TextVectorBox<&ioMidiInDevicesListClassName>;

IoMidiInDevicesList::IoMidiInDevicesList(DeviceSettingsEngine* engine, picojson::value* settings)
    : WidgetWithMenu(MidiInBox::Skin::getRect(), nullptr, -1), IoConfigWidget(engine, settings), model_(settings)
{
    if (const auto text = model_.shownText(queryMidiInputs()))
        setText(*text);
}

void IoMidiInDevicesList::fillMenu(Tamber::TreeStructureWithData<int>& tree)
{
    model_.fillMenu(queryMidiInputs(), tree);
}

int IoMidiInDevicesList::getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree)
{
    return model_.getSelectedMenuEntry(tree);
}

void IoMidiInDevicesList::onMenuEntrySelected(const int& position, const std::string& label)
{
    setText(label);
    model_.choose(position);
    applySettings();
}

picojson::value IoMidiInDevicesList::queryMidiInputs()
{
    // Starts as null and stays so when the query fails, which the model receives as no list.
    picojson::value inputs;
    DeviceSettingsExchange::query(engine_, Platform::VendorRequests::midiInputsSelector, inputs);
    return inputs;
}

} // namespace Znt
