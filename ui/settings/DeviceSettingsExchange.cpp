#include "ui/settings/DeviceSettingsExchange.h"

#include "framework/json/JsonValueSerializer.h"
#include "platform/vst2/VendorRequests.h"
#include "ui/settings/DeviceSettingsEngine.h"

#include <cstring>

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
    picojson::parse(target, text, text + std::strlen(text), &error);
    return true;
}

bool DeviceSettingsExchange::query(DeviceSettingsEngine* engine, int32_t selector, picojson::value& target)
{
    std::string error;
    return query(engine, selector, target, error);
}

picojson::value DeviceSettingsExchange::fetchSettings(DeviceSettingsEngine* engine)
{
    picojson::value settings{picojson::object()};
    query(engine, Platform::VendorRequests::currentSettingsSelector, settings);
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
