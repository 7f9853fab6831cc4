#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tamber {

// Reads numbers out of skin texts the way the C scanner's "%d" and "%x" conversions
// read them (leading blanks skipped, an optional sign, digits as far as they go), but
// bounded: a number too large for 32 bits saturates instead of overflowing. Skins are
// outside input, so no text may make a read undefined.
class SkinTextScanner
{
public:
    explicit SkinTextScanner(std::string_view text) noexcept : text_(text) {}

    /** Skips blanks (space, tab, line ends, vertical tab, form feed). */
    void skipBlanks() noexcept;

    /** A signed decimal number ("%d"); false, with nothing consumed, when no digit follows. */
    bool readDecimal(int32_t& value) noexcept;

    /** A hexadecimal number ("%x": an optional "0x" prefix); false, with nothing consumed, when no digit follows. */
    bool readHex(uint32_t& value) noexcept;

    /** Consumes c when it comes next. */
    bool readLiteral(char c) noexcept;

    /**
     * Reads two decimal numbers with a format of literals, blanks (any run of blanks,
     * none included) and two "%d"; true when both numbers were read, whatever follows.
     */
    static bool scanPair(std::string_view text, std::string_view format, int32_t& first, int32_t& second) noexcept;

    /** The part not read yet. */
    std::string_view rest() const noexcept { return text_.substr(position_); }

private:
    bool readSign(bool& negative) noexcept;

    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace Tamber
