#pragma once

#include "platform/PicoJson.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/panels/Panel.h"

#include <optional>

namespace Znt {

class DeviceSettingsEngine;

// The modal device settings panel: a close button and, when the host's current
// settings were read whole as a JSON object, the five setting widgets (MIDI input,
// sample rate, audio output, buffer size, tempo). It owns the settings document the
// widgets change and send back; nothing survives from one opening to the next.
//
// Threads: the UI thread.
class IoConfigPanel : public Tamber::Panel<&ioConfigPanelClassName>
{
public:
    /**
     * Builds the panel from the skin over the host's settings as the button fetched them
     * (none: the host gave none whole, and the panel holds its close button alone).
     */
    IoConfigPanel(DeviceSettingsEngine* engine, const std::optional<picojson::value>& settings);
    ~IoConfigPanel() override;

    /** The document the widgets share. */
    picojson::value& getSettings() noexcept { return settings_; }

private:
    picojson::value settings_;
};

} // namespace Znt
