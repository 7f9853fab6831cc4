#pragma once

#include "ui/settings/AudioDevicesModel.h"
#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/menus/WidgetWithMenu.h"
#include "ui/toolkit/named/TextVectorBox.h"

namespace Znt {

// The panel's audio output device list: a text box showing the current device (and
// its stereo pair when not the first), whose left click offers the host's devices,
// asked anew at attachment and at every opening. It tells the panel's sample-rate
// selector the rates of the current or chosen device; a choice writes "audioOut" and
// "firstChannel" and sends the settings.
class IoAudioDevicesList
    : public Tamber::WidgetWithMenu<Tamber::TextVectorBox<&ioAudioDevicesListClassName>, AudioDevicesModel::Entry>,
      public IoConfigWidget
{
public:
    IoAudioDevicesList(DeviceSettingsEngine* engine, picojson::value* settings);

    /** Asks the devices and shows the current one, handing its rates to the sample-rate selector. */
    bool attached(VSTGUI::CView* parent) override;

    void fillMenu(AudioDevicesModel::Tree& tree) override;
    int getSelectedMenuEntry(AudioDevicesModel::Tree& tree) override;
    void onMenuEntrySelected(const AudioDevicesModel::Entry& entry, const std::string& label) override;

    /** Asks the host's devices ("znt3"); a failed query keeps the last list. */
    void queryDevices();
    /** Hands rates to the first sample-rate selector among the list's siblings. */
    void updateSampleRateSelector(const picojson::value& rates);
    const AudioDevicesModel& getModel() const noexcept { return model_; }

private:
    AudioDevicesModel model_;
};

} // namespace Znt
