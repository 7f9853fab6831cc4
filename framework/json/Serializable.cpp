#include "framework/json/Serializable.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/ZlibStream.h"

#include <algorithm>
#include <fstream>

namespace Tamber {

std::string parseJson(picojson::value& out, const std::string& text)
{
    try
    {
        return picojson::parse(out, text);
    }
    catch (const std::exception& e)
    {
        // picojson throws on numbers a double cannot hold (1e999).
        out = picojson::value();
        return std::string("syntax error: ") + e.what();
    }
}

bool parseJson(picojson::value& out, std::istream& in)
{
    picojson::set_last_error(std::string());
    try
    {
        const std::string error = picojson::parse(out, in);
        picojson::set_last_error(error);
        return error.empty();
    }
    catch (const std::exception& e)
    {
        out = picojson::value();
        picojson::set_last_error(std::string("syntax error: ") + e.what());
        return false;
    }
}

bool Serializable::saveToFile(const std::string& path, bool compressed)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    if (compressed)
    {
        const auto text = getStateString(true);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    else
    {
        picojson::value state{picojson::object{}};
        getState(state);
        JsonValueSerializer::write(state, out);
    }
    out.flush();
    return static_cast<bool>(out);
}

bool Serializable::loadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    picojson::value value;
    if (!parseJson(value, in))
        return false;
    return setState(value);
}

std::string Serializable::getStateString(bool compress)
{
    picojson::value state{picojson::object{}};
    getState(state);
    return toJsonText(state, compress);
}

bool Serializable::setState(const std::string& text)
{
    return setStateWithCallback(text, [](picojson::value&) {});
}

bool Serializable::setStateWithCallback(const std::string& text, const std::function<void(picojson::value&)>& callback)
{
    return setStateAtDepth(text, callback, 0);
}

bool Serializable::setStateAtDepth(const std::string& text, const std::function<void(picojson::value&)>& callback,
                                   int depth)
{
    if (text.empty())
        return false;

    if (text.size() > 2 && text[0] == 'x')
    {
        // A stream may inflate to another compressed text; a self-reproducing one must not loop.
        if (depth >= maxNestedCompression)
            return false;
        auto inflated = Zlib::inflate(text);
        if (!inflated)
            return false;
        return setStateAtDepth(*inflated, callback, depth + 1);
    }

    picojson::value value;
    const std::string error = parseJson(value, text);
    if (!error.empty())
    {
        onParseError(error);
        return false;
    }
    if (callback)
        callback(value);
    return setState(value);
}

void Serializable::onParseError(const std::string&) {}

std::string Serializable::toJsonText(const picojson::value& value, bool compress)
{
    auto text = JsonValueSerializer::toString(value);
    if (compress)
        if (auto compressed = Zlib::compress(text))
            return std::move(*compressed);
    return text;
}

void Serializable::updateValueForKeys(picojson::value& root, const std::vector<std::string>& keys,
                                      const std::function<void(std::string&)>& fn)
{
    if (root.is<picojson::array>())
    {
        for (auto& element : root.get<picojson::array>())
            updateValueForKeys(element, keys, fn);
    }
    else if (root.is<picojson::object>())
    {
        for (auto& [key, member] : root.get<picojson::object>())
        {
            if (member.is<std::string>() && std::find(keys.begin(), keys.end(), key) != keys.end())
                fn(member.get<std::string>());
            updateValueForKeys(member, keys, fn);
        }
    }
}

} // namespace Tamber
