#pragma once

#include "platform/PicoJson.h"

#include <cstdint>

namespace Znt {

class DeviceSettingsEngine;

// The second base of every widget of the device settings panel: the panel's settings
// document, which each widget changes one member of, and the engine through which
// the whole document goes back to the host.
//
// Threads: the UI thread.
class IoConfigWidget
{
public:
    IoConfigWidget(DeviceSettingsEngine* engine, picojson::value* settings) : settings_(settings), engine_(engine) {}
    virtual ~IoConfigWidget() = default;

    IoConfigWidget(const IoConfigWidget&) = delete;
    IoConfigWidget& operator=(const IoConfigWidget&) = delete;

    /** Sends the whole settings document to the host; the host's answer, which nobody needs. */
    intptr_t applySettings();

protected:
    /** The panel's document (not owned). */
    picojson::value* settings_;
    /** Not owned. */
    DeviceSettingsEngine* engine_;
};

} // namespace Znt
