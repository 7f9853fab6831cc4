/*
 * Keeps a JSON object of settings in step with one file on disk. Construction loads the file and
 * enters the object in the registry under its path; reads and edits then touch memory alone until
 * save writes everything back. Destruction saves before leaving the registry.
 */
#include "framework/config/Configuration.h"

#include "framework/config/ConfigurationRegistry.h"
#include "platform/Alert.h"

#include <fmt/format.h>

namespace Tamber {

Configuration::Configuration(const std::string& path)
{
    // A missing, unreadable or non-object file leaves the empty object; the next
    // save overwrites it.
    if (!JsonObject::loadFromFile(path))
        value_ = picojson::value(picojson::object{});
    path_ = path;
    ConfigurationRegistry::getInstance()->add(path_, this);
}

Configuration::~Configuration()
{
    save();
    // The entry goes only if it still points here; another object registered under the same path
    // keeps its place.
    if (auto* registry = ConfigurationRegistry::getInstanceIfExists())
        if (registry->get(path_) == this)
            registry->remove(path_);
}

bool Configuration::save()
{
    if (path_.empty())
        return false;
    bool saved = false;
    // An exception ends as false, so it reaches the same alert as an ordinary write failure.
    try
    {
        saved = JsonObject::saveToFile(path_);
    }
    catch (...)
    {
        saved = false;
    }
    if (!saved)
        Tamber::alert("Zentra Engine", fmt::format("Unable to save configuration {}!", path_));
    return saved;
}

std::string Configuration::getString(const std::string& key, const std::string& defaultValue) const
{
    const auto* found = member(key);
    if (found == nullptr || !found->is<std::string>())
        return defaultValue;
    return found->get<std::string>();
}

void Configuration::setString(const std::string& key, const std::string& text)
{
    object()[key] = picojson::value(text);
}

void Configuration::getState(picojson::value& out)
{
    out = value_;
}

bool Configuration::setState(picojson::value& in)
{
    value_ = in;
    return true;
}

} // namespace Tamber
