#pragma once

#include "platform/PicoJson.h"

#include <cmath>
#include <cstdint>
#include <limits>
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

/**
 * A number value (integer or double) as float; false when it is no number or lies
 * beyond the range of a float (1e308 in a state must not become an infinite gain).
 */
inline bool toFloat(const picojson::value& value, float& target)
{
    if (value.is<std::int64_t>())
    {
        target = static_cast<float>(value.get<std::int64_t>());
        return true;
    }
    if (!value.is<double>())
        return false;
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    target = static_cast<float>(d);
    return true;
}

/**
 * A number value as a 64-bit integer (a double is truncated); false when it is no
 * number or a double beyond the range of the integer.
 */
inline bool toInteger(const picojson::value& value, std::int64_t& target)
{
    if (value.is<std::int64_t>())
    {
        target = value.get<std::int64_t>();
        return true;
    }
    if (!value.is<double>())
        return false;
    // 2^63 is exact in a double; every double below it in magnitude truncates into range.
    constexpr double limit = 9223372036854775808.0;
    const double d = value.get<double>();
    if (!std::isfinite(d) || d >= limit || d < -limit)
        return false;
    target = static_cast<std::int64_t>(d);
    return true;
}

/** Reads a number member (integer or double) as float; false when absent, not a number, or beyond a float. */
inline bool readFloat(const picojson::value& object, const std::string& key, float& target)
{
    const picojson::value* value = member(object, key);
    return value != nullptr && toFloat(*value, target);
}

/** Reads a number member as a 64-bit integer (a double is truncated); false when absent, not a number, or beyond it. */
inline bool readInteger(const picojson::value& object, const std::string& key, std::int64_t& target)
{
    const picojson::value* value = member(object, key);
    return value != nullptr && toInteger(*value, target);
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

namespace Tamber {

// Typed presence tests of a member: true only when value is an object holding key
// with a value of that kind. Readers of saved documents test members this way, so
// that a member of another kind counts as absent; "integer" is the JSON integer
// kind, distinct from real numbers.

inline bool hasJsonString(const picojson::value& value, const std::string& key)
{
    const picojson::value* found = Json::member(value, key);
    return found != nullptr && found->is<std::string>();
}

inline bool hasJsonObject(const picojson::value& value, const std::string& key)
{
    const picojson::value* found = Json::member(value, key);
    return found != nullptr && found->is<picojson::object>();
}

inline bool jsonContainsArray(const picojson::value& value, const std::string& key)
{
    const picojson::value* found = Json::member(value, key);
    return found != nullptr && found->is<picojson::array>();
}

inline bool jsonContainsInteger(const picojson::value& value, const std::string& key)
{
    const picojson::value* found = Json::member(value, key);
    return found != nullptr && found->is<std::int64_t>();
}

} // namespace Tamber

namespace Znt {

/** The engine-side name of Tamber::hasJsonString: value is an object whose member key is a string. */
inline bool hasStringMember(const picojson::value& value, const std::string& key)
{
    return Tamber::hasJsonString(value, key);
}

} // namespace Znt
