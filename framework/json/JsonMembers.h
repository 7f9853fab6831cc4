#pragma once

#include "platform/PicoJson.h"

#include <cstdint>
#include <string>

namespace Tamber::Json {

// Typed reads of an object's members, shared by every state reader. Integer and
// double members are told apart (an integer is tested first, so a shared value is
// never converted in place); a member of another kind leaves the target alone.

/** The member of an object, or null when the value is no object or has no such key. */
inline const picojson::value* member(const picojson::value& object, const std::string& key)
{
    if (!object.is<picojson::object>())
        return nullptr;
    const auto& members = object.get<picojson::object>();
    const auto found = members.find(key);
    return found != members.end() ? &found->second : nullptr;
}

/** The member of an object, or null when it has no such key. */
inline const picojson::value* member(const picojson::object& object, const std::string& key)
{
    const auto found = object.find(key);
    return found != object.end() ? &found->second : nullptr;
}

/** Reads a boolean member; false when it is absent or of another kind. */
inline bool readBool(const picojson::value& object, const std::string& key, bool& target)
{
    const picojson::value* value = member(object, key);
    if (value == nullptr || !value->is<bool>())
        return false;
    target = value->get<bool>();
    return true;
}

/** Reads a number member (integer or double) as float; false when absent or not a number. */
inline bool readFloat(const picojson::value& object, const std::string& key, float& target)
{
    const picojson::value* value = member(object, key);
    if (value == nullptr)
        return false;
    if (value->is<std::int64_t>())
        target = static_cast<float>(value->get<std::int64_t>());
    else if (value->is<double>())
        target = static_cast<float>(value->get<double>());
    else
        return false;
    return true;
}

/** Reads a number member as a 64-bit integer (a double is truncated); false when absent or not a number. */
inline bool readInteger(const picojson::value& object, const std::string& key, std::int64_t& target)
{
    const picojson::value* value = member(object, key);
    if (value == nullptr)
        return false;
    if (value->is<std::int64_t>())
        target = value->get<std::int64_t>();
    else if (value->is<double>())
        target = static_cast<std::int64_t>(value->get<double>());
    else
        return false;
    return true;
}

/** Reads a string member; false when it is absent or of another kind. */
inline bool readString(const picojson::value& object, const std::string& key, std::string& target)
{
    const picojson::value* value = member(object, key);
    if (value == nullptr || !value->is<std::string>())
        return false;
    target = value->get<std::string>();
    return true;
}

// Fallback forms: the member's value, or fallback when it is absent or of another kind.

inline std::string stringOr(const picojson::value& object, const std::string& key, std::string fallback = {})
{
    readString(object, key, fallback);
    return fallback;
}

inline bool boolOr(const picojson::value& object, const std::string& key, bool fallback)
{
    readBool(object, key, fallback);
    return fallback;
}

inline float floatOr(const picojson::value& object, const std::string& key, float fallback)
{
    readFloat(object, key, fallback);
    return fallback;
}

inline std::int64_t integerOr(const picojson::value& object, const std::string& key, std::int64_t fallback)
{
    readInteger(object, key, fallback);
    return fallback;
}

} // namespace Tamber::Json
