/*
 * Holds one JSON value and gives typed access to the members of the object in it. Reads go through
 * member(), which answers null for a missing key or a held value that is no object, so a getter
 * can fall back to its default; setters go through object(), which first makes sure an object is
 * held. Parsing and loading fill a local value and move it in only on success, so a failed read
 * keeps the previous content.
 */
#include "framework/json/JsonObject.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace Tamber {

JsonObject::JsonObject() : value_(picojson::object{}) {}

bool JsonObject::parse(const std::string& text)
{
    picojson::value parsed;
    const std::string error = parseJson(parsed, text);
    // Set on success too: the empty text clears the message of an earlier failure.
    picojson::set_last_error(error);
    if (!error.empty())
        return false;
    // Any kind of value is accepted here, unlike in loadFromFile: after "[1]" the getters return
    // their defaults until a setter replaces the array.
    value_ = std::move(parsed);
    return true;
}

bool JsonObject::loadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        picojson::set_last_error("File not found");
        return false;
    }
    picojson::value parsed;
    if (!parseJson(parsed, in))
        return false;
    if (!parsed.is<picojson::object>())
    {
        picojson::set_last_error("File is not a json object");
        return false;
    }
    value_ = std::move(parsed);
    return true;
}

bool JsonObject::saveToFile(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        picojson::set_last_error("File not found");
        return false;
    }
    JsonValueSerializer::write(value_, out);
    // Flushed before the stream is tested, so that an error in writing buffered text shows in the
    // result.
    out.flush();
    return static_cast<bool>(out);
}

const picojson::value* JsonObject::member(const std::string& key) const
{
    if (!value_.is<picojson::object>())
        return nullptr;
    const auto& members = value_.get<picojson::object>();
    const auto found = members.find(key);
    return found != members.end() ? &found->second : nullptr;
}

picojson::object& JsonObject::object()
{
    // A held value of another kind is dropped for an empty object, since get needs the matching
    // kind.
    if (!value_.is<picojson::object>())
        value_ = picojson::value(picojson::object{});
    return value_.get<picojson::object>();
}

int JsonObject::getInt(const std::string& key, int defaultValue) const
{
    const auto* found = member(key);
    if (found == nullptr)
        return defaultValue;
    // Tested before double, because picojson counts an integer as a double too and get<double>
    // would convert the held value in place.
    if (found->is<int64_t>())
        return static_cast<int>(found->get<int64_t>());
    if (found->is<double>())
    {
        const double d = found->get<double>();
        // The cast is undefined for a double outside int, so the range comes first: 3.9 gives 3,
        // 1e12 gives the default.
        if (std::isfinite(d) && d > std::numeric_limits<int>::min() && d < std::numeric_limits<int>::max())
            return static_cast<int>(d);
    }
    return defaultValue;
}

float JsonObject::getFloat(const std::string& key, float defaultValue) const
{
    const auto* found = member(key);
    float number = defaultValue;
    return found != nullptr && Json::toFloat(*found, number) ? number : defaultValue;
}

bool JsonObject::getBool(const std::string& key, bool defaultValue) const
{
    const auto* found = member(key);
    return found != nullptr && found->is<bool>() ? found->get<bool>() : defaultValue;
}

void JsonObject::setInt(const std::string& key, int value)
{
    object()[key] = picojson::value(static_cast<int64_t>(value));
}

void JsonObject::setFloat(const std::string& key, float value)
{
    object()[key] = picojson::value(static_cast<double>(value));
}

void JsonObject::setBool(const std::string& key, bool value)
{
    object()[key] = picojson::value(value);
}

} // namespace Tamber
