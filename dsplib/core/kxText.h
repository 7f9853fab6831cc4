#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Fenn::Q7M {

/** One argument of kxFormat: a number, a text or a pointer, kept by kind so that a
    format whose conversion does not match its argument is converted, never misread. */
class kxFormatArg
{
public:
    enum class Kind : std::uint8_t
    {
        None,
        Signed,
        Unsigned,
        Real,
        Text,
        Pointer
    };

    constexpr kxFormatArg() noexcept = default;

    template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    constexpr kxFormatArg(I v) noexcept
    {
        if constexpr (std::is_signed_v<I> || std::is_same_v<I, bool>)
        {
            kind = Kind::Signed;
            s = static_cast<std::int64_t>(v);
        }
        else
        {
            kind = Kind::Unsigned;
            u = static_cast<std::uint64_t>(v);
        }
    }

    template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    constexpr kxFormatArg(E v) noexcept : kxFormatArg(static_cast<std::underlying_type_t<E>>(v))
    {
    }

    template <typename F, std::enable_if_t<std::is_floating_point_v<F>, int> = 0>
    constexpr kxFormatArg(F v) noexcept : kind(Kind::Real), d(static_cast<double>(v))
    {
    }

    constexpr kxFormatArg(const char* text) noexcept : kind(Kind::Text), t(text) {}
    constexpr kxFormatArg(char* text) noexcept : kind(Kind::Text), t(text) {}
    kxFormatArg(const std::string& text) noexcept : kind(Kind::Text), t(text.c_str()) {}
    constexpr kxFormatArg(std::nullptr_t) noexcept : kind(Kind::Pointer), p(nullptr) {}

    template <typename T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
    constexpr kxFormatArg(T* pointer) noexcept : kind(Kind::Pointer), p(pointer)
    {
    }

    Kind kind = Kind::None;
    union
    {
        std::int64_t s = 0;
        std::uint64_t u;
        double d;
        const char* t;
        const void* p;
    };
};

/** printf-style formatting into a buffer of `size` bytes, independent of the C locale
    (the decimal mark is always "."). Supports the flags "-+ 0#", width, precision and
    the conversions d i u x X o c f F e E g G a A s p %. Writes at most size - 1
    characters and always terminates when size > 0. Answers the characters written. */
std::size_t kxFormatList(char* out, std::size_t size, const char* format, const kxFormatArg* args,
                         std::size_t count) noexcept;

template <typename... Args>
std::size_t kxFormat(char* out, std::size_t size, const char* format, const Args&... args) noexcept
{
    const kxFormatArg list[] = {kxFormatArg(args)..., kxFormatArg()};
    return kxFormatList(out, size, format, list, sizeof...(Args));
}

/** Blank as the C "%f" and "%d" conversions skip it (C locale): space, \t \n \v \f \r. */
constexpr bool kxIsSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** Reads one floating-point number the way the C "%f" conversion does (leading blanks
    skipped, optional sign, digits with "." as the decimal mark, exponent, inf, nan).
    On success stores it and answers the position after it; otherwise answers nullptr
    and leaves value unchanged. An absent text reads nothing. */
const char* kxScanFloat(const char* text, float* value) noexcept;

/** Reads one decimal integer the way "%d" does; out-of-range numbers saturate. */
const char* kxScanInt(const char* text, std::int32_t* value) noexcept;

/** A new owned copy of text; absent for an absent or empty text. */
std::unique_ptr<char[]> kxCopyText(const char* text);

/** Copies text into a buffer of `size` bytes, cut to fit and always terminated when
    size > 0; an absent text writes an empty text. Answers the characters written. */
std::size_t kxCopyTextInto(char* out, std::size_t size, const char* text) noexcept;

/** Appends text to the terminated text already in a buffer of `size` bytes, cut to fit. */
std::size_t kxAppendText(char* out, std::size_t size, const char* text) noexcept;

} // namespace Fenn::Q7M
