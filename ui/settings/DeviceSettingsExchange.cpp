#include "ui/settings/DeviceSettingsExchange.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "platform/vst2/VendorRequests.h"
#include "ui/settings/DeviceSettingsEngine.h"

#include <string>

namespace Znt {

bool DeviceSettingsExchange::query(DeviceSettingsEngine* engine, int32_t selector, picojson::value& target,
                                   std::string& error)
{
    using namespace Platform::VendorRequests;
    error.clear();
    if (engine == nullptr)
        return false;
    const char* text = nullptr;
    if (engine->askHostVendorSpecific(requestCode, selector, static_cast<void*>(&text), 0.0f) != answerCode)
        return false;
    // A host that claims success but hands over no text has answered nothing.
    if (text == nullptr)
        return false;
    // The host's text is read with the system's limits: nesting too deep for the
    // stack or a number beyond a double is an error like any other broken text.
    error = Tamber::parseJsonKeepingPartial(target, std::string(text));
    return true;
}

bool DeviceSettingsExchange::query(DeviceSettingsEngine* engine, int32_t selector, picojson::value& target)
{
    std::string error;
    return query(engine, selector, target, error);
}

std::optional<picojson::value> DeviceSettingsExchange::fetchSettings(DeviceSettingsEngine* engine)
{
    picojson::value settings{picojson::object()};
    std::string error;
    if (!query(engine, Platform::VendorRequests::currentSettingsSelector, settings, error) || !error.empty())
        return std::nullopt;
    return settings;
}

intptr_t DeviceSettingsExchange::applySettings(DeviceSettingsEngine* engine, const picojson::value& settings)
{
    if (engine == nullptr)
        return 0;
    std::string text = Tamber::JsonValueSerializer::toString(settings);
    return engine->askHostVendorSpecific(Platform::VendorRequests::requestCode,
                                         Platform::VendorRequests::applySettingsSelector, text.data(), 0.0f);
}

} // namespace Znt
