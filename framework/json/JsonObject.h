#pragma once

#include "platform/PicoJson.h"

#include <string>

namespace Tamber {

// A JSON object with typed members, read from and written to files in the
// system's JSON form. Failures leave their message in picojson's last-error text.
class JsonObject
{
public:
    JsonObject();
    virtual ~JsonObject() = default;

    /** Parses text into the held value; true when it parsed. */
    bool parse(const std::string& text);

    /** Reads a file that must hold a JSON object. */
    bool loadFromFile(const std::string& path);

    /** Writes the held value to a file. */
    bool saveToFile(const std::string& path) const;

    /** An integer member, or the default when absent (a double member is truncated). */
    int getInt(const std::string& key, int defaultValue) const;

    /** A number member as float, or the default when absent. */
    float getFloat(const std::string& key, float defaultValue) const;

    /** A boolean member, or the default when absent or of another kind. */
    bool getBool(const std::string& key, bool defaultValue) const;

    /** Stores a member as a 64-bit integer (written without a decimal point). */
    void setInt(const std::string& key, int value);

    /** Stores a member as a double. */
    void setFloat(const std::string& key, float value);

    /** Stores a member as a boolean. */
    void setBool(const std::string& key, bool value);

    /** The held value. */
    picojson::value& value() noexcept { return value_; }
    const picojson::value& value() const noexcept { return value_; }

protected:
    /** The held object's member, or null when absent or not an object. */
    const picojson::value* member(const std::string& key) const;
    picojson::object& object();

    picojson::value value_;
};

} // namespace Tamber
