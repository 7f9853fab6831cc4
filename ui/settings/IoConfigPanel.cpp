#include "ui/settings/IoConfigPanel.h"

#include "ui/settings/ioAudioBufferSizeSlider.h"
#include "ui/settings/IoAudioDevicesList.h"
#include "ui/settings/IoAudioSampleRateSelector.h"
#include "ui/settings/IoMidiInDevicesList.h"
#include "ui/settings/ioTempoEditor.h"
#include "ui/toolkit/named/CloseModalPanelButton.h"

namespace Znt {

IoConfigPanel::IoConfigPanel(DeviceSettingsEngine* engine, const std::optional<picojson::value>& settings)
    : Panel(Skin::getRect()), settings_(settings.value_or(picojson::value(picojson::object())))
{
    addView(new Tamber::CloseModalPanelButton<&ioConfigCloseButton>(2, nullptr, -1));
    // The widgets write their members into the document: no settings, or settings that
    // are no object, leave the panel with its close button alone.
    if (!settings.has_value() || !settings_.is<picojson::object>())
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
