#include "framework/json/Serializable.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/ZlibStream.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace Tamber {

namespace {

// The values a parse may still make, shared by every level of it.
struct ValueBudget
{
    std::size_t left = maxJsonValues;
    bool exhausted = false;

    bool take() noexcept
    {
        if (left == 0)
        {
            exhausted = true;
            return false;
        }
        --left;
        return true;
    }
};

// picojson's own context limits the nesting of arrays but not of objects, so a small
// chunk of {"a":{"a":...}} could recurse until the host's stack overflows. This one
// limits both, and the number of values: 61 KB of zlib inflate to 60 MB of "{}, "
// that would take 2.6 GB as a tree.
class LimitedParseContext
{
public:
    LimitedParseContext(picojson::value* target, std::size_t levelsLeft, ValueBudget& values)
        : out(target), depthLeft(levelsLeft), budget(values)
    {
    }

    LimitedParseContext(const LimitedParseContext&) = delete;
    LimitedParseContext& operator=(const LimitedParseContext&) = delete;

    bool set_null()
    {
        *out = picojson::value();
        return true;
    }
    bool set_bool(bool b)
    {
        *out = picojson::value(b);
        return true;
    }
    bool set_int64(std::int64_t i)
    {
        *out = picojson::value(i);
        return true;
    }
    bool set_number(double d)
    {
        // picojson ignores the answer here; a number beyond a double (1e999) throws
        // from the value's constructor and becomes the parse error below.
        *out = picojson::value(d);
        return true;
    }
    template <typename Iter>
    bool parse_string(picojson::input<Iter>& in)
    {
        *out = picojson::value(picojson::string_type, false);
        return picojson::_parse_string(out->get<std::string>(), in);
    }
    bool parse_array_start()
    {
        if (depthLeft == 0)
            return false;
        *out = picojson::value(picojson::array_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_array_item(picojson::input<Iter>& in, std::size_t)
    {
        if (!budget.take())
            return false;
        auto& elements = out->get<picojson::array>();
        elements.emplace_back();
        LimitedParseContext element(&elements.back(), depthLeft - 1, budget);
        return picojson::_parse(element, in);
    }
    bool parse_array_stop(std::size_t) { return true; }
    bool parse_object_start()
    {
        if (depthLeft == 0)
            return false;
        *out = picojson::value(picojson::object_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key)
    {
        if (!budget.take())
            return false;
        LimitedParseContext member(&out->get<picojson::object>()[key], depthLeft - 1, budget);
        return picojson::_parse(member, in);
    }
    bool parse_object_stop() { return true; }

private:
    picojson::value* out;
    std::size_t depthLeft;
    ValueBudget& budget;
};

template <typename Iter>
std::string parseLimited(picojson::value& out, const Iter& first, const Iter& last, bool keepPartial = false,
                         Iter* end = nullptr)
{
    std::string error;
    ValueBudget budget;
    try
    {
        LimitedParseContext context(&out, maxJsonDepth, budget);
        const Iter stopped = picojson::_parse(context, first, last, &error);
        if (end != nullptr)
            *end = stopped;
    }
    catch (const std::exception& e)
    {
        error = std::string("syntax error: ") + e.what();
    }
    if (budget.exhausted)
        error = jsonTooManyValuesError();
    if (!error.empty() && !keepPartial)
        out = picojson::value();
    return error;
}

} // namespace

const std::string& jsonTooManyValuesError()
{
    static const std::string message = "the text holds more than " + std::to_string(maxJsonValues) + " values";
    return message;
}

std::string parseJson(picojson::value& out, const std::string& text)
{
    return parseLimited(out, text.begin(), text.end());
}

std::string parseJsonDocument(picojson::value& out, const std::string& text)
{
    std::string::const_iterator end = text.end();
    std::string error = parseLimited(out, text.cbegin(), text.cend(), false, &end);
    if (error.empty())
    {
        const auto rest = std::find_if(end, text.cend(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
        if (rest != text.cend())
        {
            out = picojson::value();
            error = "text after the value at character " + std::to_string(rest - text.cbegin() + 1);
        }
    }
    return error;
}

std::string parseJsonKeepingPartial(picojson::value& out, const std::string& text)
{
    return parseLimited(out, text.begin(), text.end(), true);
}

bool parseJson(picojson::value& out, std::istream& in)
{
    const std::string error =
        parseLimited(out, std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>());
    picojson::set_last_error(error);
    return error.empty();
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
    picojson::value value;
    std::string error;
    if (!parseStateText(text, value, error))
    {
        if (!error.empty())
            onParseError(error);
        return false;
    }
    if (callback)
        callback(value);
    return setState(value);
}

bool Serializable::parseStateText(const std::string& text, picojson::value& out, std::string& error)
{
    error.clear();
    std::string inflatedText;
    const std::string* current = &text;
    for (int depth = 0;; ++depth)
    {
        if (current->empty())
            return false;
        if (current->size() <= 2 || (*current)[0] != 'x')
            break;
        // A stream may inflate to another compressed text; a self-reproducing one must not loop.
        if (depth >= maxNestedCompression)
            return false;
        auto inflated = Zlib::inflate(*current);
        if (!inflated)
            return false;
        inflatedText = std::move(*inflated);
        current = &inflatedText;
    }
    error = parseJson(out, *current);
    return error.empty();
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
