/*
 * Formats, scans and copies text without consulting the C locale. kxFormatList walks a
 * printf-style format, gathers the flags, width and precision of a conversion into a Spec and
 * hands it with the next argument to an emit function. Those functions prepare the characters and
 * leave sign, prefix and padding to emitField, which writes through the call's one BoundedWriter.
 * The two scanners share skipSpaceAndSign and answer the position where the number ended. No state
 * survives between calls.
 */
#include "dsplib/core/kxText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace Fenn::Q7M {

namespace {

// Writes into a caller's buffer and silently drops what does not fit.
class BoundedWriter
{
public:
    // Capacity holds back one byte for the terminator. A null buffer or size 0 gives capacity 0,
    // so put drops everything and finish writes nothing. The capacity reads out_, which therefore
    // has to stay declared before it.
    BoundedWriter(char* out, std::size_t size) noexcept : out_(size > 0 ? out : nullptr), capacity_(out_ ? size - 1 : 0)
    {
    }

    void put(char c) noexcept
    {
        if (written_ < capacity_)
            out_[written_++] = c;
    }

    void put(const char* text, std::size_t length) noexcept
    {
        for (std::size_t i = 0; i < length; ++i)
            put(text[i]);
    }

    void repeat(char c, std::size_t count) noexcept
    {
        // Stops as soon as the buffer is full, so a large width costs no more than the room left.
        for (std::size_t i = 0; i < count && written_ < capacity_; ++i)
            put(c);
    }

    // Answers the characters stored, not the length the full text would have needed as snprintf
    // does.
    std::size_t finish() noexcept
    {
        if (out_)
            out_[written_] = '\0';
        return written_;
    }

private:
    char* out_;
    std::size_t capacity_;
    std::size_t written_ = 0;
};

// The options of one conversion. Precision -1 means none was given, which differs from an explicit
// 0: "%.0f" prints no decimals, while "%f" prints six.
struct Spec
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    int precision = -1;
};

// Keeps emitReal's output inside its 512-byte body: the largest double has 309 digits before the
// point, so fixed notation needs at most 309 + 1 + 100 characters.
constexpr int kMaxPrecision = 100;

// Integer view of an argument of whatever kind; a text or a missing argument counts as 0.
std::int64_t asSigned(const kxFormatArg& a) noexcept
{
    switch (a.kind)
    {
    case kxFormatArg::Kind::Signed: return a.s;
    case kxFormatArg::Kind::Unsigned: return static_cast<std::int64_t>(a.u);
    case kxFormatArg::Kind::Real:
    {
        // Casting a NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
        // values from 9.2e18 outwards, just inside the 64-bit limit, saturate. Others truncate
        // toward zero: 2.9 gives 2.
        if (!(a.d == a.d))
            return 0;
        if (a.d >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (a.d <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(a.d);
    }
    case kxFormatArg::Kind::Pointer: return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a.p));
    default: return 0;
    }
}

// Negative integers wrap modulo 2^64, so -1 under "%x" prints sixteen f digits. Reals pass through
// asSigned and share its saturation.
std::uint64_t asUnsigned(const kxFormatArg& a) noexcept
{
    switch (a.kind)
    {
    case kxFormatArg::Kind::Unsigned: return a.u;
    case kxFormatArg::Kind::Real: return static_cast<std::uint64_t>(asSigned(a));
    case kxFormatArg::Kind::Pointer: return reinterpret_cast<std::uintptr_t>(a.p);
    default: return static_cast<std::uint64_t>(asSigned(a));
    }
}

double asReal(const kxFormatArg& a) noexcept
{
    switch (a.kind)
    {
    case kxFormatArg::Kind::Real: return a.d;
    case kxFormatArg::Kind::Signed: return static_cast<double>(a.s);
    case kxFormatArg::Kind::Unsigned: return static_cast<double>(a.u);
    default: return 0.0;
    }
}

// Emits sign, optional prefix and body with the width rules of printf.
void emitField(BoundedWriter& w, const Spec& spec, const char* sign, const char* prefix, const char* body,
               std::size_t bodyLength, bool zeroPadAllowed) noexcept
{
    const std::size_t signLength = std::strlen(sign);
    const std::size_t prefixLength = std::strlen(prefix);
    const std::size_t length = signLength + prefixLength + bodyLength;
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    // Compared before subtracting, because the unsigned difference would wrap when the text is
    // already wider than the field.
    const std::size_t pad = width > length ? width - length : 0;
    // Tested before the zero flag, so "-" wins when both are given.
    if (spec.left)
    {
        w.put(sign, signLength);
        w.put(prefix, prefixLength);
        w.put(body, bodyLength);
        w.repeat(' ', pad);
    }
    else if (spec.zero && zeroPadAllowed)
    {
        // Zeros go between sign or prefix and the digits: "%05d" with -42 has length 3 and pad 2,
        // giving "-0042".
        w.put(sign, signLength);
        w.put(prefix, prefixLength);
        w.repeat('0', pad);
        w.put(body, bodyLength);
    }
    else
    {
        w.repeat(' ', pad);
        w.put(sign, signLength);
        w.put(prefix, prefixLength);
        w.put(body, bodyLength);
    }
}

// A minus outranks the flags, and "+" outranks the space flag.
const char* signText(const Spec& spec, bool negative) noexcept
{
    if (negative)
        return "-";
    if (spec.plus)
        return "+";
    if (spec.space)
        return " ";
    return "";
}

void emitInteger(BoundedWriter& w, const Spec& spec, char conversion, const kxFormatArg& arg) noexcept
{
    // Ample for 64 bits in the smallest base used: octal needs 22 digits.
    char digits[80];
    std::size_t length = 0;
    bool negative = false;
    const char* prefix = "";
    if (conversion == 'd' || conversion == 'i')
    {
        const std::int64_t v = asSigned(arg);
        negative = v < 0;
        // Negated in unsigned arithmetic, because the smallest 64-bit integer has no positive
        // counterpart in the signed type.
        const std::uint64_t magnitude =
            negative ? std::uint64_t(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    }
    else
    {
        const std::uint64_t v = asUnsigned(arg);
        const int base = (conversion == 'x' || conversion == 'X') ? 16 : (conversion == 'o' ? 8 : 10);
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v, base).ptr - digits);
        if (conversion == 'X')
            for (std::size_t i = 0; i < length; ++i)
                if (digits[i] >= 'a' && digits[i] <= 'f')
                    digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
        // The value 0 gets no prefix, so "%#x" prints a plain "0" for it.
        if (spec.alternate && v != 0)
            prefix = conversion == 'x' ? "0x" : (conversion == 'X' ? "0X" : (conversion == 'o' ? "0" : ""));
    }
    // A precision is the minimum digit count; precision 0 prints nothing for the value 0.
    char body[200];
    std::size_t bodyLength = 0;
    // Only the digits vanish; sign and width still apply, so "%+.0d" with 0 prints "+".
    if (spec.precision == 0 && length == 1 && digits[0] == '0')
    {
        bodyLength = 0;
    }
    else
    {
        // The limit of 100 keeps the zeros and digits within body. "%.5d" with 42 puts three zeros
        // in front and gives "00042".
        const std::size_t minimum =
            spec.precision > 0 ? std::min<std::size_t>(static_cast<std::size_t>(spec.precision), 100) : 0;
        for (std::size_t i = length; i < minimum; ++i)
            body[bodyLength++] = '0';
        std::memcpy(body + bodyLength, digits, length);
        bodyLength += length;
    }
    const bool signedConversion = conversion == 'd' || conversion == 'i';
    // An explicit precision switches zero padding off, as in printf: "%08.3d" with 5 gives five
    // spaces and "005".
    emitField(w, spec, signedConversion ? signText(spec, negative) : "", prefix, body, bodyLength, spec.precision < 0);
}

void emitReal(BoundedWriter& w, const Spec& spec, char conversion, double v) noexcept
{
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    const char lower = static_cast<char>(upper ? conversion - 'A' + 'a' : conversion);
    // Reads the sign bit rather than comparing with 0, so -0.0 prints as "-0.000000".
    const bool negative = std::signbit(v);
    char body[512];
    std::size_t length = 0;
    const char* prefix = "";
    bool finite = true;
    if (std::isnan(v))
    {
        std::memcpy(body, "nan", 3);
        length = 3;
        // Passed to emitField as zeroPadAllowed, so "nan" and "inf" are padded with spaces even
        // under the zero flag.
        finite = false;
    }
    else if (std::isinf(v))
    {
        std::memcpy(body, "inf", 3);
        length = 3;
        finite = false;
    }
    else
    {
        // The sign travels separately, so that zero padding can be placed between it and the
        // digits.
        const double magnitude = std::fabs(v);
        const int precision = std::min(spec.precision < 0 ? 6 : spec.precision, kMaxPrecision);
        std::to_chars_result r{};
        switch (lower)
        {
        case 'e':
            r = std::to_chars(body, body + sizeof body, magnitude, std::chars_format::scientific, precision);
            break;
        case 'g':
            r = std::to_chars(body, body + sizeof body, magnitude, std::chars_format::general,
                              precision == 0 ? 1 : precision);
            break;
        case 'a':
            // std::to_chars writes hex digits without "0x", so the prefix is supplied here. With
            // no precision the shortest exact form is used instead of six digits.
            prefix = upper ? "0X" : "0x";
            r = spec.precision < 0
                    ? std::to_chars(body, body + sizeof body, magnitude, std::chars_format::hex)
                    : std::to_chars(body, body + sizeof body, magnitude, std::chars_format::hex, precision);
            break;
        default: r = std::to_chars(body, body + sizeof body, magnitude, std::chars_format::fixed, precision); break;
        }
        if (r.ec != std::errc())
            return;
        length = static_cast<std::size_t>(r.ptr - body);
    }
    // std::to_chars yields lower case; this pass serves exponents, hex digits, "NAN" and "INF"
    // alike.
    if (upper)
        for (std::size_t i = 0; i < length; ++i)
            if (body[i] >= 'a' && body[i] <= 'z')
                body[i] = static_cast<char>(body[i] - 'a' + 'A');
    emitField(w, spec, signText(spec, negative), prefix, body, length, finite);
}

void emitText(BoundedWriter& w, const Spec& spec, const char* text) noexcept
{
    if (!text)
        text = "(null)";
    std::size_t length = 0;
    const std::size_t limit =
        spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : std::numeric_limits<std::size_t>::max();
    // The limit is checked before the character is read, so "%.3s" reads no further than three
    // characters and works on an unterminated array of that length.
    while (length < limit && text[length] != '\0')
        ++length;
    emitField(w, spec, "", "", text, length, false);
}

void emitPointer(BoundedWriter& w, const Spec& spec, const kxFormatArg& arg) noexcept
{
    const std::uint64_t v = asUnsigned(arg);
    if (v == 0)
    {
        emitField(w, spec, "", "", "(nil)", 5, false);
        return;
    }
    char digits[40];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, 16);
    emitField(w, spec, "", "0x", digits, static_cast<std::size_t>(r.ptr - digits), false);
}

/** text past its leading spaces and one sign; negative tells whether the sign was '-'. */
const char* skipSpaceAndSign(const char* text, bool& negative) noexcept
{
    // A second sign is left in place for the callers to reject. negative is written only when a
    // sign is found, so callers start it at false.
    const char* p = text;
    while (kxIsSpace(*p))
        ++p;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    return p;
}

} // namespace

std::size_t kxFormatList(char* out, std::size_t size, const char* format, const kxFormatArg* args,
                         std::size_t count) noexcept
{
    BoundedWriter w(out, size);
    if (!format)
        return w.finish();
    std::size_t next = 0;
    const kxFormatArg none{};
    // Hands out arguments in order. Once they run out it yields an empty one, which "%d" prints as
    // 0 and "%s" as nothing, so a short list is never read past its end.
    auto take = [&]() -> const kxFormatArg& { return next < count ? args[next++] : none; };

    const char* f = format;
    while (*f)
    {
        if (*f != '%')
        {
            w.put(*f++);
            continue;
        }
        const char* start = f++;
        if (*f == '%')
        {
            w.put('%');
            ++f;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is consumed here, so in "%05d" it
        // sets zero padding and only the 5 reaches the width.
        for (;; ++f)
        {
            if (*f == '-')
                spec.left = true;
            else if (*f == '+')
                spec.plus = true;
            else if (*f == ' ')
                spec.space = true;
            else if (*f == '0')
                spec.zero = true;
            else if (*f == '#')
                spec.alternate = true;
            else
                break;
        }
        if (*f == '*')
        {
            const std::int64_t v = asSigned(take());
            // A negative "*" width means left alignment in a field of its absolute value.
            if (v < 0)
                spec.left = true;
            spec.width = static_cast<int>(std::min<std::int64_t>(v < 0 ? -v : v, 1000));
            ++f;
        }
        else
        {
            while (*f >= '0' && *f <= '9')
            {
                // Capped at each digit, so a long run of digits cannot overflow the int.
                spec.width = std::min(spec.width * 10 + (*f - '0'), 1000);
                ++f;
            }
        }
        if (*f == '.')
        {
            ++f;
            // A point without digits means precision 0, while a negative "*" precision counts as
            // none given.
            spec.precision = 0;
            if (*f == '*')
            {
                const std::int64_t v = asSigned(take());
                spec.precision = v < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(v, 1000));
                ++f;
            }
            else
            {
                while (*f >= '0' && *f <= '9')
                {
                    spec.precision = std::min(spec.precision * 10 + (*f - '0'), 1000);
                    ++f;
                }
            }
        }
        // Length modifiers are skipped because the argument carries its own kind and is already
        // widened: "%lld" and "%d" act alike.
        while (*f == 'h' || *f == 'l' || *f == 'L' || *f == 'q' || *f == 'j' || *f == 'z' || *f == 't')
            ++f;
        const char conversion = *f;
        // The format ended inside a conversion. The piece is written as it stands and the loop
        // ends, so "100%" prints "100%".
        if (conversion == '\0')
        {
            w.put(start, static_cast<std::size_t>(f - start));
            break;
        }
        ++f;
        switch (conversion)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': emitInteger(w, spec, conversion, take()); break;
        case 'c':
        {
            const char c = static_cast<char>(asSigned(take()));
            emitField(w, spec, "", "", &c, 1, false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': emitReal(w, spec, conversion, asReal(take())); break;
        case 's':
        {
            const kxFormatArg& a = take();
            // An argument that is not a text prints as empty instead of being treated as an
            // address; a null text still reaches emitText and prints "(null)".
            emitText(w, spec, a.kind == kxFormatArg::Kind::Text ? a.t : "");
            break;
        }
        case 'p': emitPointer(w, spec, take()); break;
        case 'n':
            // The argument is still consumed, which keeps later conversions matched to theirs.
            take(); // never writes through an argument
            break;
        // The conversion itself takes no argument, so the next one receives it.
        default:
            // An unknown conversion is shown as written.
            w.put(start, static_cast<std::size_t>(f - start));
            break;
        }
    }
    return w.finish();
}

const char* kxScanFloat(const char* text, float* value) noexcept
{
    if (!text)
        return nullptr;
    bool negative = false;
    const char* p = skipSpaceAndSign(text, negative);
    // std::from_chars accepts a minus of its own, so without this test "+-5" would be read as -5.
    if (*p == '+' || *p == '-' || *p == '\0')
        return nullptr;
    const char* end = p + std::strlen(p);
    float v = 0.0f;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return nullptr;
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a float: what strtof gives, infinity or zero.
        double d = 0.0;
        // std::from_chars leaves the float untouched when out of range, so a double decides the
        // direction: "1e39" becomes infinity, "1e-60" becomes 0.
        const auto rd = std::from_chars(p, end, d, std::chars_format::general);
        if (rd.ec == std::errc())
        {
            v = std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())
                    ? std::numeric_limits<float>::infinity()
                    : 0.0f;
        }
        else
        {
            // The number is beyond a double too, so the exponent's sign decides: "1e400" gives
            // infinity, "1e-400" gives 0.
            bool negativeExponent = false;
            for (const char* q = p; q < r.ptr; ++q)
                if ((*q == 'e' || *q == 'E') && q + 1 < r.ptr && q[1] == '-')
                    negativeExponent = true;
            v = negativeExponent ? 0.0f : std::numeric_limits<float>::infinity();
        }
    }
    // The sign is applied last, so "-1e39" yields negative infinity. With a null value only the
    // end position is reported.
    if (value)
        *value = negative ? -v : v;
    return r.ptr;
}

const char* kxScanInt(const char* text, std::int32_t* value) noexcept
{
    if (!text)
        return nullptr;
    bool negative = false;
    const char* p = skipSpaceAndSign(text, negative);
    if (*p < '0' || *p > '9')
        return nullptr;
    std::int64_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        // From ten digits' worth on, v stops growing but the digits are still consumed. It stays
        // below 10^11, far from overflowing, yet large enough for the clamp to saturate:
        // "99999999999999" gives 2147483647.
        if (v < 10000000000LL)
            v = v * 10 + (*p - '0');
        ++p;
    }
    // Negated before clamping, so "-2147483648" keeps its exact value.
    if (negative)
        v = -v;
    v = std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (value)
        *value = static_cast<std::int32_t>(v);
    return p;
}

std::unique_ptr<char[]> kxCopyText(const char* text)
{
    if (!text || *text == '\0')
        return nullptr;
    const std::size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    // The extra byte brings the terminator along.
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

std::size_t kxCopyTextInto(char* out, std::size_t size, const char* text) noexcept
{
    if (!out || size == 0)
        return 0;
    std::size_t n = 0;
    // n + 1 keeps a byte for the terminator: "abcdef" into 4 bytes stores "abc" and answers 3.
    if (text)
        while (n + 1 < size && text[n] != '\0')
        {
            out[n] = text[n];
            ++n;
        }
    out[n] = '\0';
    return n;
}

std::size_t kxAppendText(char* out, std::size_t size, const char* text) noexcept
{
    if (!out || size == 0)
        return 0;
    std::size_t used = 0;
    // Bounded by size, since the buffer may hold no terminator.
    while (used < size && out[used] != '\0')
        ++used;
    if (used == size)
    {
        // Not terminated within the buffer: terminate at the end rather than read past it.
        out[size - 1] = '\0';
        return size - 1;
    }
    // At least one byte remains here, so the copy can terminate. The answer is the total length:
    // "cdef" appended to "ab" in 5 bytes gives "abcd" and 4.
    return used + kxCopyTextInto(out + used, size - used, text);
}

} // namespace Fenn::Q7M
