#pragma once

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/MidiInputsModel.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/menus/WidgetWithMenu.h"
#include "ui/toolkit/named/TextVectorBox.h"

namespace Znt {

// The panel's MIDI input list: a text box showing the host's current input, whose
// left click opens the host's inputs, asked anew at every opening. A choice writes
// "internalMidiIn" and sends the settings.
class IoMidiInDevicesList : public Tamber::WidgetWithMenu<Tamber::TextVectorBox<&ioMidiInDevicesListClassName>, int>,
                            public IoConfigWidget
{
public:
    /** Asks the host's inputs and shows the current one (the skin's text stays when the host gives no list). */
    IoMidiInDevicesList(DeviceSettingsEngine* engine, picojson::value* settings);

    void fillMenu(Tamber::TreeStructureWithData<int>& tree) override;
    int getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree) override;
    void onMenuEntrySelected(const int& position, const std::string& label) override;

    /** The host's inputs ("znt1"), null when it gives none. */
    picojson::value queryMidiInputs();

private:
    MidiInputsModel model_;
};

} // namespace Znt
