#include "ui/settings/IoConfigPanel.h"

#include "platform/vst2/VendorRequests.h"
#include "ui/settings/DeviceSettingsExchange.h"
#include "ui/settings/ioAudioBufferSizeSlider.h"
#include "ui/settings/IoAudioDevicesList.h"
#include "ui/settings/IoAudioSampleRateSelector.h"
#include "ui/settings/IoMidiInDevicesList.h"
#include "ui/settings/ioTempoEditor.h"
#include "ui/toolkit/named/CloseModalPanelButton.h"

#include <string>

namespace Znt {

IoConfigPanel::IoConfigPanel(DeviceSettingsEngine* engine, const picojson::value& settings)
    : Panel(Skin::getRect()), settings_(settings)
{
    addView(new Tamber::CloseModalPanelButton<&ioConfigCloseButton>(2, nullptr, -1));
    std::string error;
    if (!DeviceSettingsExchange::query(engine, Platform::VendorRequests::currentSettingsSelector, settings_, error)
        || !error.empty())
        return;
    // The widgets write their members into the document: settings that are no object
    // leave the panel with its close button alone.
    if (!settings_.is<picojson::object>())
        return;
    addView(new IoMidiInDevicesList(engine, &settings_));
    addView(new IoAudioSampleRateSelector(engine, &settings_));
    addView(new IoAudioDevicesList(engine, &settings_));
    addView(new ioAudioBufferSizeSlider(engine, &settings_));
    addView(new ioTempoEditor(engine, &settings_));
}

IoConfigPanel::~IoConfigPanel()
{
    // The widgets point at the settings: they go first.
    removeAll();
}

} // namespace Znt
