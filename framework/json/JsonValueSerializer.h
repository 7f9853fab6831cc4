#pragma once

#include "platform/PicoJson.h"

#include <ostream>
#include <string>

namespace Tamber {

// The system's own JSON text form, used for every JSON text the engine writes:
// one object member per line indented by tabs, arrays on one line, numbers with
// eight decimals and trailing zeros trimmed, 64-bit integers without a point.
// The text never depends on the C locale.
class JsonValueSerializer
{
public:
    /** The text of a value (string form). */
    static std::string toString(const picojson::value& value);

    /** Writes the text of a value onto a stream (file form); same characters as toString. */
    static void write(const picojson::value& value, std::ostream& out);

    /** The text of a double: "%.8f" with trailing zeros trimmed; NaN and infinities as 0.0. */
    static std::string formatDouble(double value);
};

/** A JSON number for a double; NaN and infinities become 0, since picojson refuses them. */
picojson::value jsonNumber(double value);

} // namespace Tamber
