#pragma once

#include "platform/PicoJson.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Znt {

class DeviceSettingsEngine;

// The device settings exchange with a standalone host of the platform: queries whose
// JSON answer is parsed at once, before any other host call, and the apply call that
// sends a whole settings document in the system's JSON text form.
//
// Threads: the UI thread; every call is synchronous.
class DeviceSettingsExchange
{
public:
    /**
     * Asks the host with selector; when it answers the answer code with a text, the
     * text is parsed into target (what the parser built before an error stays) and
     * true is answered with the parser's error text in error. Otherwise, a null text
     * included, target is left alone and the answer is false.
     */
    static bool query(DeviceSettingsEngine* engine, int32_t selector, picojson::value& target, std::string& error);
    /** The same without the error text. */
    static bool query(DeviceSettingsEngine* engine, int32_t selector, picojson::value& target);
    /**
     * The host's current settings document; none when the host gives no text or one
     * that does not parse whole, so that a half-read document is never sent back.
     */
    static std::optional<picojson::value> fetchSettings(DeviceSettingsEngine* engine);
    /** Sends settings written by the JSON serializer with the apply selector; the host's answer. */
    static intptr_t applySettings(DeviceSettingsEngine* engine, const picojson::value& settings);
};

} // namespace Znt
