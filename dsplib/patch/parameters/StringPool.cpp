#include "dsplib/patch/parameters/StringPool.h"

#include <charconv>
#include <cstring>
#include <initializer_list>

namespace Fenn::Q7M {

namespace {

/** The plain decimal text of n: no sign, no leading zeros, no grouping. */
struct Decimal
{
    explicit Decimal(std::uint64_t n) noexcept
    {
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    }
    std::string_view view() const noexcept { return {digits, length}; }

    char digits[20]; // 2^64 - 1 has 20 digits
    std::size_t length;
};

} // namespace

const char* StringPool::addJoined(std::initializer_list<std::string_view> parts)
{
    std::size_t length = 0;
    for (std::string_view part : parts)
        length += part.size();
    // The list grows first: a failure there leaves nothing allocated for this text,
    // and once the slot exists placing the text cannot fail.
    texts.emplace_back();
    try
    {
        texts.back() = std::make_unique_for_overwrite<char[]>(length + 1);
    }
    catch (...)
    {
        texts.pop_back();
        throw;
    }
    char* out = texts.back().get();
    for (std::string_view part : parts)
    {
        if (!part.empty())
            std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    *out = '\0';
    return texts.back().get();
}

const char* StringPool::add(std::string_view text)
{
    return addJoined({text});
}

const char* StringPool::addNumbered(std::string_view prefix, std::uint64_t n)
{
    const Decimal number(n);
    return addJoined({prefix, number.view()});
}

const char* StringPool::addNumberedPair(std::string_view prefix, std::uint64_t a, std::uint64_t b)
{
    const Decimal first(a);
    const Decimal second(b);
    return addJoined({prefix, first.view(), second.view()});
}

const char* StringPool::addNumberedWithSuffix(std::string_view prefix, std::uint64_t n, std::string_view suffix)
{
    const Decimal number(n);
    return addJoined({prefix, number.view(), suffix});
}

} // namespace Fenn::Q7M
