/*
 * Turns a picojson value into text by appending to a string. appendValue walks the tree
 * recursively, hands keys and strings to appendString and doubles to appendDouble, and carries the
 * object depth that sets the indentation. A top-level object written to a stream goes out member
 * by member through code that repeats appendValue's object layout, so a change to one layout must
 * be made in the other to keep both forms equal.
 */
#include "framework/json/JsonValueSerializer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace Tamber {
namespace {

void appendDouble(std::string& out, double value)
{
    // JSON has no text for NaN or infinity; a zero keeps the document parseable.
    if (!std::isfinite(value))
    {
        out += "0.0";
        return;
    }
    // to_chars is locale-independent and formats exactly like "%.8f" in the C
    // locale; the buffer holds the longest fixed form of a double (309 digits).
    char buffer[400];
    // At most a sign, 309 digits, the point and 8 decimals are written, 319 characters, so the
    // call cannot run out of buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 8);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // The point ends the trimming, so zeros of the whole part stay: 100 goes from "100.00000000"
    // to "100.".
    while (!text.empty() && text.back() == '0')
        text.remove_suffix(1);
    out.append(text);
    // A zero follows a bare point, as JSON needs a digit there: "100." becomes "100.0", and 1e-9,
    // which rounds to "0.00000000", becomes "0.0".
    if (!text.empty() && text.back() == '.')
        out += '0';
}

void appendString(std::string& out, const std::string& value)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : value)
    {
        // Unsigned, so that bytes from 0x80 up do not compare as negative: they fall through to
        // the plain append and UTF-8 text passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte)
        {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7f)
            {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            }
            else
            {
                out += c;
            }
        }
    }
    out += '"';
}

// objectDepth: the number of objects that contain the value being written.
void appendValue(std::string& out, const picojson::value& value, int objectDepth)
{
    // The integer test must stay ahead of the double test, which also accepts integers: 5 would
    // otherwise be written as "5.0".
    if (value.is<picojson::null>())
        out += "null";
    else if (value.is<bool>())
        out += value.get<bool>() ? "true" : "false";
    else if (value.is<int64_t>())
        out += std::to_string(value.get<int64_t>());
    else if (value.is<double>())
        appendDouble(out, value.get<double>());
    else if (value.is<std::string>())
        appendString(out, value.get<std::string>());
    else if (value.is<picojson::array>())
    {
        out += '[';
        bool first = true;
        for (const auto& element : value.get<picojson::array>())
        {
            if (!first)
                out += ',';
            first = false;
            // Arrays pass the depth on unchanged, so an object inside one is indented only by the
            // objects around it.
            appendValue(out, element, objectDepth);
        }
        out += ']';
    }
    else if (value.is<picojson::object>())
    {
        // Members stand one tab deeper than the closing brace: at objectDepth 1 they get two tabs
        // and the brace one. An empty object still takes both line breaks.
        const int depth = objectDepth + 1;
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.get<picojson::object>())
        {
            if (!first)
                out += ",\n";
            first = false;
            out.append(static_cast<std::size_t>(depth), '\t');
            appendString(out, key);
            out += ':';
            appendValue(out, member, depth);
        }
        out += '\n';
        out.append(static_cast<std::size_t>(depth - 1), '\t');
        out += '}';
    }
}

} // namespace

std::string JsonValueSerializer::toString(const picojson::value& value)
{
    std::string out;
    appendValue(out, value, 0);
    return out;
}

void JsonValueSerializer::write(const picojson::value& value, std::ostream& out)
{
    // Objects are written member by member so a large state does not need two copies.
    if (value.is<picojson::object>())
    {
        out << "{\n";
        bool first = true;
        for (const auto& [key, member] : value.get<picojson::object>())
        {
            std::string line;
            if (!first)
                line += ",\n";
            first = false;
            line += '\t';
            appendString(line, key);
            line += ':';
            // Depth 1 is what appendValue passes to the members of an outermost object; with the
            // single tab above, this gives the same characters as toString.
            appendValue(line, member, 1);
            out << line;
        }
        out << "\n}";
        return;
    }
    out << toString(value);
}

picojson::value jsonNumber(double value)
{
    return picojson::value(std::isfinite(value) ? value : 0.0);
}

// Shares appendDouble with the document writer, so a number formatted alone matches its text
// inside a document.
std::string JsonValueSerializer::formatDouble(double value)
{
    std::string out;
    appendDouble(out, value);
    return out;
}

} // namespace Tamber
