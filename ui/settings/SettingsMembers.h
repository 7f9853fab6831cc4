#pragma once

#include "framework/json/JsonMembers.h"

#include <cstdint>
#include <string>

namespace Znt::SettingsMembers {

// Reads and writes of the members of a host settings document. A member of another
// JSON type than the one read counts as absent, so a host's mistyped member never
// reaches picojson's typed getters (which throw or convert in place).

/** The low 32 bits of an integer member; fallback when it is absent or not an integer. */
inline int32_t readInt(const picojson::value& document, const std::string& key, int32_t fallback)
{
    if (!Tamber::jsonContainsInteger(document, key))
        return fallback;
    return static_cast<int32_t>(static_cast<uint32_t>(Tamber::Json::member(document, key)->get<int64_t>()));
}

/** Sets key of an object document (created or replaced); a document that is no object is left alone. */
inline void write(picojson::value& document, const std::string& key, picojson::value value)
{
    if (document.is<picojson::object>())
        document.get<picojson::object>()[key] = std::move(value);
}

} // namespace Znt::SettingsMembers
