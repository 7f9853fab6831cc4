#include "shell/engine/HostValueBits.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace Znt::HostValueBits {

namespace {

// A walk over the top level of a JSON object's text, which finds where one member's value
// lies without building the document: the rest of the text is kept byte for byte. It
// walks nested values without recursion, so any depth costs no stack.
class TopLevelScan
{
public:
    explicit TopLevelScan(std::string_view json) : text(json) {}

    /**
     * Looks for the member key: true for an object, with where its value lies when the
     * object has the member, and where the object opens and whether it is empty.
     */
    bool find(std::string_view key)
    {
        skipSpace();
        if (at >= text.size() || text[at] != '{')
            return false;
        openBrace = at++;
        skipSpace();
        if (at < text.size() && text[at] == '}')
            return true;
        empty = false;
        for (;;)
        {
            skipSpace();
            const std::size_t keyStart = at;
            if (at >= text.size() || text[at] != '"' || !skipString())
                return false;
            const std::string_view name = text.substr(keyStart + 1, at - keyStart - 2);
            skipSpace();
            if (at >= text.size() || text[at] != ':')
                return false;
            ++at;
            skipSpace();
            const std::size_t valueStart = at;
            if (!skipValue())
                return false;
            if (name == key)
                value = std::make_pair(valueStart, at);
            skipSpace();
            if (at >= text.size())
                return false;
            if (text[at] == '}')
                return true;
            if (text[at] != ',')
                return false;
            ++at;
        }
    }

    std::size_t openBrace = 0;
    bool empty = true;
    std::optional<std::pair<std::size_t, std::size_t>> value;

private:
    void skipSpace() noexcept
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    bool skipString() noexcept
    {
        for (++at; at < text.size(); ++at)
        {
            if (text[at] == '\\')
                ++at;
            else if (text[at] == '"')
            {
                ++at;
                return true;
            }
        }
        return false;
    }

    bool skipValue() noexcept
    {
        if (at >= text.size())
            return false;
        if (text[at] == '"')
            return skipString();
        if (text[at] == '{' || text[at] == '[')
        {
            std::size_t depth = 0;
            while (at < text.size())
            {
                const char c = text[at];
                if (c == '"')
                {
                    if (!skipString())
                        return false;
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']')
                {
                    if (--depth == 0)
                    {
                        ++at;
                        return true;
                    }
                }
                ++at;
            }
            return false;
        }
        const std::size_t start = at;
        while (at < text.size() && std::string_view(",}] \t\r\n").find(text[at]) == std::string_view::npos)
            ++at;
        return at > start;
    }

    std::string_view text;
    std::size_t at = 0;
};

// The member's new list: the elements it had, the writes in their places, null where a
// write lies past its end.
std::string listWith(std::string_view oldList, const Tamber::PendingState::HostWrites& writes)
{
    std::vector<std::string> elements;
    picojson::value old;
    if (!oldList.empty() && Tamber::parseJson(old, std::string(oldList)).empty() && old.is<picojson::array>())
        for (const picojson::value& element : old.get<picojson::array>())
            elements.push_back(Tamber::JsonValueSerializer::toString(element));
    for (const auto& [index, value] : writes)
    {
        if (index >= elements.size())
            elements.resize(index + 1, "null");
        elements[index] = std::to_string(bitsOf(value, true));
    }
    std::string list = "[";
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        if (i > 0)
            list += ',';
        list += elements[i];
    }
    return list + "]";
}

} // namespace

std::optional<Element> read(const picojson::value& element) noexcept
{
    if (!element.is<std::int64_t>())
        return std::nullopt;
    std::int64_t pattern = element.get<std::int64_t>();
    Element out;
    if (pattern >= writtenMark && pattern - writtenMark <= 0xffffffffLL)
    {
        out.written = true;
        pattern -= writtenMark;
    }
    if (pattern < 0 || pattern > 0xffffffffLL)
        return std::nullopt;
    const auto word = static_cast<std::uint32_t>(pattern);
    std::memcpy(&out.value, &word, sizeof out.value);
    if (!std::isfinite(out.value))
        return std::nullopt;
    // A value outside the host's range is held at its end, as every value that reaches the modules is.
    out.value = std::clamp(out.value, 0.0f, 1.0f);
    return out;
}

std::int64_t bitsOf(float value, bool written) noexcept
{
    const float saved = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    std::uint32_t pattern = 0;
    std::memcpy(&pattern, &saved, sizeof pattern);
    return static_cast<std::int64_t>(pattern) + (written ? writtenMark : 0);
}

bool writeInto(std::string& text, const Tamber::PendingState::HostWrites& writes)
{
    // The state as the engine reads it: zlib streams inflated, as many times as they nest.
    std::string json = text;
    int compressions = 0;
    while (json.size() > 2 && json[0] == 'x')
    {
        if (compressions >= Tamber::Serializable::maxNestedCompression)
            return false;
        std::optional<std::string> inflated = Tamber::Zlib::inflate(json);
        if (!inflated)
            return false;
        json = std::move(*inflated);
        ++compressions;
    }

    TopLevelScan scan(json);
    if (!scan.find(key))
        return false;
    if (scan.value)
    {
        const auto [start, end] = *scan.value;
        json.replace(start, end - start, listWith(std::string_view(json).substr(start, end - start), writes));
    }
    else
    {
        const std::string member = "\"" + std::string(key) + "\":" + listWith({}, writes) + (scan.empty ? "" : ",");
        json.insert(scan.openBrace + 1, member);
    }

    for (int i = 0; i < compressions; ++i)
    {
        std::optional<std::string> compressed = Tamber::Zlib::compress(json);
        if (!compressed)
            return false;
        json = std::move(*compressed);
    }
    text = std::move(json);
    return true;
}

} // namespace Znt::HostValueBits
