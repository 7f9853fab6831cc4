#pragma once

#include "platform/PicoJson.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/panels/Panel.h"

namespace Znt {

class DeviceSettingsEngine;

// The modal device settings panel: a close button and, when the host's current
// settings could be read as a JSON object, the five setting widgets (MIDI input,
// sample rate, audio output, buffer size, tempo). It owns the settings document the
// widgets change and send back; nothing survives from one opening to the next.
//
// Threads: the UI thread.
class IoConfigPanel : public Tamber::Panel<&ioConfigPanelClassName>
{
public:
    /** Builds the panel from the skin, copies settings, then asks the host for its settings itself. */
    IoConfigPanel(DeviceSettingsEngine* engine, const picojson::value& settings);
    ~IoConfigPanel() override;

    /** The document the widgets share. */
    picojson::value& getSettings() noexcept { return settings_; }

private:
    picojson::value settings_;
};

} // namespace Znt
