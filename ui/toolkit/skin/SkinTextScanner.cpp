/*
 * Walks a text with one forward position that all reads share. A number read skips blanks, takes a
 * sign and collects digits, clamping at every step; when no digit is found it puts the position
 * back where it began, so a caller can try something else from there. scanPair drives a scanner of
 * its own through a format and writes its two results after both numbers are in, so a failed scan
 * leaves the caller's values as they were.
 */
#include "ui/toolkit/skin/SkinTextScanner.h"

#include <algorithm>
#include <limits>

namespace Tamber {

namespace {

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void SkinTextScanner::skipBlanks() noexcept
{
    while (position_ < text_.size() && isBlank(text_[position_]))
        ++position_;
}

// Takes at most one sign and returns true with or without one; the callers undo a sign that no
// digit follows by going back to their start.
bool SkinTextScanner::readSign(bool& negative) noexcept
{
    negative = false;
    if (position_ < text_.size() && (text_[position_] == '-' || text_[position_] == '+'))
    {
        negative = text_[position_] == '-';
        ++position_;
    }
    return true;
}

bool SkinTextScanner::readDecimal(int32_t& value) noexcept
{
    const std::size_t start = position_;
    skipBlanks();
    bool negative = false;
    readSign(negative);
    if (position_ >= text_.size() || text_[position_] < '0' || text_[position_] > '9')
    {
        position_ = start;
        return false;
    }
    // The magnitude saturates one past the largest value, so the most negative one fits.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9')
    {
        // Clamping at each step keeps the product within 64 bits: "2147483648" stops at 2^31,
        // which gives 2147483647 without a minus and -2147483648 with one.
        magnitude = std::min(limit, magnitude * 10 + (text_[position_] - '0'));
        ++position_;
    }
    const int64_t signedValue = negative ? -magnitude : std::min(magnitude, limit - 1);
    value = static_cast<int32_t>(signedValue);
    return true;
}

bool SkinTextScanner::readHex(uint32_t& value) noexcept
{
    const std::size_t start = position_;
    skipBlanks();
    bool negative = false;
    readSign(negative);
    // The prefix is taken when a hex digit follows it: "0x1f" gives 31, while "0xg" gives 0 and
    // leaves "xg".
    if (position_ + 2 < text_.size() && text_[position_] == '0' &&
        (text_[position_ + 1] == 'x' || text_[position_ + 1] == 'X') && hexDigit(text_[position_ + 2]) >= 0)
        position_ += 2;
    if (position_ >= text_.size() || hexDigit(text_[position_]) < 0)
    {
        position_ = start;
        return false;
    }
    uint64_t magnitude = 0;
    // The bounds test comes first, so no character past the end is read.
    for (int digit = 0; position_ < text_.size() && (digit = hexDigit(text_[position_])) >= 0; ++position_)
        magnitude =
            std::min<uint64_t>(std::numeric_limits<uint32_t>::max(), magnitude * 16 + static_cast<uint64_t>(digit));
    // As the C scanner does, a minus sign negates modulo 2^32.
    value = static_cast<uint32_t>(negative ? (0u - static_cast<uint32_t>(magnitude)) : magnitude);
    return true;
}

bool SkinTextScanner::readLiteral(char c) noexcept
{
    if (position_ < text_.size() && text_[position_] == c)
    {
        ++position_;
        return true;
    }
    return false;
}

bool SkinTextScanner::scanPair(std::string_view text, std::string_view format, int32_t& first, int32_t& second) noexcept
{
    SkinTextScanner scanner(text);
    int32_t values[2] = {0, 0};
    int read = 0;
    for (std::size_t i = 0; i < format.size() && read < 2; ++i)
    {
        // With "%dx%d", "100x50" gives 100 and 50; the loop ends at the second number, so literals
        // after it are not compared.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd')
        {
            if (!scanner.readDecimal(values[read]))
                return false;
            ++read;
            ++i;
        }
        else if (isBlank(format[i]))
            scanner.skipBlanks();
        else if (!scanner.readLiteral(format[i]))
            return false;
    }
    if (read < 2)
        return false;
    first = values[0];
    second = values[1];
    return true;
}

} // namespace Tamber
