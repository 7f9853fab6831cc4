#include "dsplib/instruments/scratcher/ScratchCurve.h"

#include <charconv>
#include <cstring>

namespace Fenn::Q7M {

namespace {

constexpr std::size_t longestToken = 31;

/** Reads tokens as the curve texts have them: up to a comma or a line feed, at most 31
    characters; after a token, line feeds, blanks, commas and 't' are skipped. */
class TokenReader
{
public:
    TokenReader(const char* text, std::size_t size) : p(text), end(text + (text ? strnlen(text, size) : 0)) {}

    /** The next token as a float; 0 when it is empty, unreadable or missing. */
    float next() noexcept
    {
        const char* start = p;
        while (p < end && *p != ',' && *p != '\n' && static_cast<std::size_t>(p - start) < longestToken)
            ++p;
        const float value = toFloat(start, p);
        while (p < end && (*p == '\n' || *p == ' ' || *p == ',' || *p == 't'))
            ++p;
        return value;
    }

private:
    /** As "%f" reads it (leading blanks, a sign, the longest number), whatever the C locale. */
    static float toFloat(const char* first, const char* last) noexcept
    {
        while (first < last && (*first == ' ' || *first == '\t' || *first == '\r'))
            ++first;
        if (first < last && *first == '+')
            ++first;
        float value = 0.0f;
        const auto result = std::from_chars(first, last, value);
        return result.ec == std::errc() ? value : 0.0f;
    }

    const char* p;
    const char* end;
};

void appendNumber(std::string& text, float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
    // Up to three trailing zeros go; one decimal always stays.
    for (int dropped = 0; dropped < 3 && length > 0 && buffer[length - 1] == '0' && buffer[length - 2] != '.';
         ++dropped)
        --length;
    for (std::size_t i = 0; i < length; ++i)
        if (buffer[i] == ',')
            buffer[i] = '.';
    text.append(buffer, length);
}

} // namespace

ScratchCurve::ScratchCurve(std::int32_t n) : count(n), points(std::make_unique<Point[]>(static_cast<std::size_t>(n))) {}

std::unique_ptr<ScratchCurve> ScratchCurve::parse(const char* text, std::size_t size)
{
    if (text == nullptr)
        return nullptr;
    TokenReader reader(text, size);
    // Checked as a float: a count beyond the int range must not reach the conversion.
    const float rounded = reader.next() + 0.5f;
    if (!(rounded >= 1.0f && rounded < static_cast<float>(maxPoints + 1)))
        return nullptr;
    auto curve = std::make_unique<ScratchCurve>(static_cast<std::int32_t>(rounded));
    for (std::int32_t i = 0; i < curve->count; ++i)
    {
        Point& point = curve->points[static_cast<std::size_t>(i)];
        point.t = reader.next();
        point.v = reader.next();
        point.w = reader.next();
    }
    return curve;
}

std::string ScratchCurve::format() const
{
    std::string text = std::to_string(count) + "\n";
    for (std::int32_t i = 0; i < count; ++i)
    {
        const Point& point = points[static_cast<std::size_t>(i)];
        appendNumber(text, point.t);
        text += ", ";
        appendNumber(text, point.v);
        text += ", ";
        appendNumber(text, point.w);
        if (i + 1 < count)
            text += "\r\n";
    }
    return text;
}

bool ScratchCurve::valueAt(float t, std::int32_t& index, float& value) const noexcept
{
    if (count < 2)
        return false;
    while (index < count - 2 && t > points[static_cast<std::size_t>(index) + 1].t)
        ++index;
    const Point& a = points[static_cast<std::size_t>(index)];
    const Point& b = points[static_cast<std::size_t>(index) + 1];
    const float span = b.t - a.t;
    if (!(t < b.t) || span <= 0.0f)
        return false;
    const float u = (t - a.t) / span;
    value = a.v + u * (b.v - a.v) + u * (1.0f - u) * b.w;
    return true;
}

} // namespace Fenn::Q7M
