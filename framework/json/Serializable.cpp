#include "framework/json/Serializable.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/ZlibStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Tamber {

namespace {

// What a heap block of n bytes takes: glibc's malloc keeps a word beside each block and
// hands out 16-byte steps of at least 32 bytes, so a small block costs far more than n.
constexpr std::size_t heapBlock(std::size_t n) noexcept
{
    return std::max<std::size_t>(4 * sizeof(void*), (n + sizeof(void*) + 15) / 16 * 16);
}

// The heap a string of this capacity holds beyond its own object (none while it fits its
// small-string buffer).
std::size_t stringHeap(std::size_t capacity) noexcept
{
    static const std::size_t inPlace = std::string().capacity();
    return capacity > inPlace ? heapBlock(capacity + 1) : 0;
}

// What each kind of value holds on the heap besides its slot (picojson keeps strings,
// arrays and objects behind a pointer); a member is a red-black tree node of its colour,
// three links and the key with its value.
constexpr std::size_t stringValueBytes = heapBlock(sizeof(std::string));
constexpr std::size_t arrayValueBytes = heapBlock(sizeof(picojson::array));
constexpr std::size_t objectValueBytes = heapBlock(sizeof(picojson::object));
constexpr std::size_t memberBytes =
    heapBlock(4 * sizeof(void*) + sizeof(std::pair<const std::string, picojson::value>));

// The memory a parse's tree takes so far, shared by every level of it. Each block is
// taken before it is allocated, so the tree never holds more than the bound. It also
// tells whether the parse went deeper than it may.
struct TreeBudget
{
    std::size_t left;
    bool exhausted = false;
    bool tooDeep = false;

    bool take(std::size_t bytes) noexcept
    {
        if (exhausted || bytes > left)
        {
            exhausted = true;
            return false;
        }
        left -= bytes;
        return true;
    }

    void giveBack(std::size_t bytes) noexcept { left += bytes; }
};

// The string picojson reads a string value into: it grows only within the budget (a
// grown buffer is taken before the old one goes); past it, the rest is skipped and the
// parse fails when the string ends.
class BudgetedString
{
public:
    BudgetedString(std::string& target, TreeBudget& treeBudget) : text(target), budget(treeBudget) {}

    void push_back(char c)
    {
        if (budget.exhausted)
            return;
        if (text.size() == text.capacity())
        {
            const std::size_t grown = 2 * text.capacity();
            if (!budget.take(stringHeap(grown)))
                return;
            budget.giveBack(stringHeap(text.capacity()));
            text.reserve(grown);
        }
        text.push_back(c);
    }

private:
    std::string& text;
    TreeBudget& budget;
};

// picojson's own context limits the nesting of arrays but not of objects, so a small
// chunk of {"a":{"a":...}} could recurse until the host's stack overflows. This one
// limits both, and the memory the tree takes: 150 KB of zlib inflate to 62 MB of
// strings that took 640 MB to load, 61 KB to 60 MB of "{}, " that took 2.6 GB.
class LimitedParseContext
{
public:
    LimitedParseContext(picojson::value* target, std::size_t levelsLeft, TreeBudget& memory)
        : out(target), depthLeft(levelsLeft), budget(memory)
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
        if (!budget.take(stringValueBytes))
            return false;
        *out = picojson::value(picojson::string_type, false);
        BudgetedString text(out->get<std::string>(), budget);
        return picojson::_parse_string(text, in) && !budget.exhausted;
    }
    bool parse_array_start()
    {
        if (depthLeft == 0)
            return budget.tooDeep = true, false;
        if (!budget.take(arrayValueBytes))
            return false;
        *out = picojson::value(picojson::array_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_array_item(picojson::input<Iter>& in, std::size_t)
    {
        auto& elements = out->get<picojson::array>();
        // Grown as the vector would grow itself, with both buffers held while it moves.
        if (elements.size() == elements.capacity())
        {
            const std::size_t grown = std::max<std::size_t>(1, 2 * elements.capacity());
            if (!budget.take(heapBlock(grown * sizeof(picojson::value))))
                return false;
            if (elements.capacity() > 0)
                budget.giveBack(heapBlock(elements.capacity() * sizeof(picojson::value)));
            elements.reserve(grown);
        }
        elements.emplace_back();
        LimitedParseContext element(&elements.back(), depthLeft - 1, budget);
        return picojson::_parse(element, in);
    }
    bool parse_array_stop(std::size_t) { return true; }
    bool parse_object_start()
    {
        if (depthLeft == 0)
            return budget.tooDeep = true, false;
        if (!budget.take(objectValueBytes))
            return false;
        *out = picojson::value(picojson::object_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key)
    {
        // A key given twice keeps its node; the value it had is freed, but stays counted.
        auto& members = out->get<picojson::object>();
        auto found = members.find(key);
        if (found == members.end())
        {
            if (!budget.take(memberBytes + stringHeap(key.size())))
                return false;
            found = members.emplace(key, picojson::value()).first;
        }
        // picojson holds its own copy of the key while the member is read.
        const std::size_t keyBeingRead = stringHeap(key.capacity());
        if (!budget.take(keyBeingRead))
            return false;
        LimitedParseContext member(&found->second, depthLeft - 1, budget);
        const bool parsed = picojson::_parse(member, in);
        budget.giveBack(keyBeingRead);
        return parsed;
    }
    bool parse_object_stop() { return true; }

private:
    picojson::value* out;
    std::size_t depthLeft;
    TreeBudget& budget;
};

// picojson's reader, telling where it stands: at the character it read last (the one
// that stopped a parse, whether it was put back or not), or at the end of the text.
class PlacedInput final : public picojson::input<std::string::const_iterator>
{
public:
    using picojson::input<std::string::const_iterator>::input;

    std::string::const_iterator position() const { return cur_; }
};

bool isContinuationByte(char c) noexcept
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Where in text a parse stopped, for its message: "line L, column C" (columns in
// characters), with a few characters from there on that line. picojson's own message
// quotes the rest of the line, which in a text of one line is the rest of the text.
std::string placeIn(const std::string& text, std::string::const_iterator at, bool withExcerpt)
{
    constexpr std::size_t excerptCharacters = 24;
    std::size_t line = 1;
    auto lineStart = text.cbegin();
    for (auto i = text.cbegin(); i != at; ++i)
        if (*i == '\n')
            ++line, lineStart = i + 1;
    const auto column = 1 + std::count_if(lineStart, at, [](char c) { return !isContinuationByte(c); });
    std::string place = "line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!withExcerpt)
        return place;
    std::string excerpt;
    std::size_t characters = 0;
    auto i = at;
    for (; i != text.cend() && *i != '\n' && *i != '\r'; ++i)
    {
        if (!isContinuationByte(*i) && characters++ == excerptCharacters)
            break;
        if (static_cast<unsigned char>(*i) >= ' ')
            excerpt.push_back(*i);
    }
    const bool cut = i != text.cend() && *i != '\n' && *i != '\r';
    return place + " near \"" + excerpt + (cut ? "...\"" : "\"");
}

std::string parseLimited(picojson::value& out, const std::string& text, std::size_t maxTreeBytes,
                         bool keepPartial = false, std::string::const_iterator* end = nullptr)
{
    std::string error;
    TreeBudget budget{maxTreeBytes};
    PlacedInput in(text.cbegin(), text.cend());
    try
    {
        LimitedParseContext context(&out, maxJsonDepth, budget);
        if (!picojson::_parse(context, in))
        {
            const std::string::const_iterator at = in.position();
            if (budget.tooDeep)
                error = jsonTooDeepError() + " at " + placeIn(text, at, false);
            else if (at == text.cend())
                error = "the text ends before its value does (" + placeIn(text, at, false) + ")";
            else
                error = "syntax error at " + placeIn(text, at, true);
        }
        if (end != nullptr)
            *end = in.cur();
    }
    catch (const std::overflow_error&)
    {
        // picojson throws once it has read the number, standing on the character after it:
        // the message points at the number itself.
        auto at = in.position();
        const auto isNumberCharacter = [](char c) { return c != '\0' && std::strchr("0123456789+-.eE", c) != nullptr; };
        while (at != text.cbegin() && isNumberCharacter(*(at - 1)))
            --at;
        error = "syntax error at " + placeIn(text, at, true) + ": a number beyond the range of a double";
    }
    catch (const std::exception& e)
    {
        error = std::string("syntax error: ") + e.what();
    }
    if (budget.exhausted)
        error = jsonTooLargeError(maxTreeBytes);
    if (!error.empty() && !keepPartial)
        out = picojson::value();
    return error;
}

} // namespace

std::string jsonTooLargeError(std::size_t maxTreeBytes)
{
    constexpr std::size_t kibibyte = 1024;
    const std::string amount = maxTreeBytes % (kibibyte * kibibyte) == 0 ? std::to_string(maxTreeBytes >> 20) + " MiB"
                               : maxTreeBytes % kibibyte == 0            ? std::to_string(maxTreeBytes >> 10) + " KiB"
                                                                         : std::to_string(maxTreeBytes) + " bytes";
    return "the text would take more than " + amount + " of memory once read";
}

const std::string& jsonTooDeepError()
{
    static const std::string message = tooDeeplyNestedError(maxJsonDepth);
    return message;
}

const std::string& jsonTextAfterValueError()
{
    static const std::string message = "text after the value";
    return message;
}

std::string tooDeeplyNestedError(std::size_t levels)
{
    return "too deeply nested (more than " + std::to_string(levels) + " levels)";
}

std::string placeInText(const std::string& text, std::size_t offset)
{
    return placeIn(text, text.cbegin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), false);
}

std::string parseJson(picojson::value& out, const std::string& text, std::size_t maxTreeBytes)
{
    return parseLimited(out, text, maxTreeBytes);
}

std::string parseJsonDocument(picojson::value& out, const std::string& text, std::size_t maxTreeBytes)
{
    std::string::const_iterator end = text.end();
    std::string error = parseLimited(out, text, maxTreeBytes, false, &end);
    if (error.empty())
    {
        const auto rest =
            std::find_if(end, text.cend(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
        if (rest != text.cend())
        {
            out = picojson::value();
            error = jsonTextAfterValueError() + " at character " + std::to_string(rest - text.cbegin() + 1);
        }
    }
    return error;
}

std::string parseJsonKeepingPartial(picojson::value& out, const std::string& text, std::size_t maxTreeBytes)
{
    return parseLimited(out, text, maxTreeBytes, true);
}

bool parseJson(picojson::value& out, std::istream& in)
{
    // Read whole, so that an error can say in which column it is.
    const std::string text{std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>()};
    const std::string error = parseLimited(out, text, maxJsonTreeBytes);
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
    const std::string text{std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>()};
    picojson::value value;
    if (!parseJsonDocument(value, text).empty())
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
        std::size_t bytesAfter = std::string::npos;
        auto inflated = Zlib::inflate(*current, Zlib::defaultInflateCap, &bytesAfter);
        if (!inflated)
        {
            // A stream is the whole text, as a document is: a second stream or stray bytes must not pass for its end.
            if (bytesAfter != std::string::npos)
                error = Zlib::bytesAfterStreamError(bytesAfter);
            return false;
        }
        inflatedText = std::move(*inflated);
        current = &inflatedText;
    }
    // A state is one document: a stray brace or a second copy must not pass for its end.
    error = parseJsonDocument(out, *current);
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
