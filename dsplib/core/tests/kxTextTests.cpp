/*
 * Fixes the behaviour of the text helpers: formatting, number scanning, and owned or bounded
 * copies. Formatting follows printf for matching arguments but knows each argument's real type, so
 * a wrong or missing one gives a defined result. The scanners return the place where reading
 * stopped, or null with the target untouched. The bounded functions take the full buffer size,
 * terminator included, and cut text that does not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dsplib/core/kxText.h"

using namespace Fenn::Q7M;

namespace {

// Results longer than 127 characters would be cut here, so expected texts in these tests must stay
// below that.
template <typename... Args>
std::string format(const char* f, const Args&... args)
{
    char text[128];
    kxFormat(text, sizeof text, f, args...);
    return text;
}

} // namespace

TEST(kxText, FormatsAsPrintfDoesInTheCLocale)
{
    // 0.125 is exact in binary, so this is a true tie between 0.12 and 0.13, not a rounding
    // accident.
    EXPECT_EQ(format("%.2f", 0.125), "0.12") << "ties go to even, as printf";
    EXPECT_EQ(format("%.1f", -0.04), "-0.0");
    EXPECT_EQ(format("%+.0f", 2.0f), "+2");
    EXPECT_EQ(format("%+d", 0), "+0");
    EXPECT_EQ(format("%d", -42), "-42");
    // The width counts the sign: -42 padded to five places has two zeros, not three.
    EXPECT_EQ(format("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
    EXPECT_EQ(format("%8.3f", 3.14159), "   3.142");
    EXPECT_EQ(format("%s%d", "C#", 3, 61), "C#3") << "extra arguments are ignored";
    EXPECT_EQ(format("<%.1s>", "CR"), "<C>");
    EXPECT_EQ(format("%.2f %%", 100.0), "100.00 %");
    EXPECT_EQ(format("%e", 1234.5), "1.234500e+03");
    EXPECT_EQ(format("%g", 0.0001), "0.0001");
    EXPECT_EQ(format("%.3g", 1234567.0), "1.23e+06");
    EXPECT_EQ(format("%x %X %#x %o", 255u, 255u, 255u, 8u), "ff FF 0xff 10");
    EXPECT_EQ(format("%u", std::uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(format("%zu items", std::size_t{3}), "3 items");
    EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(format("%f", std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(format("%.1f", -std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(format("%p", static_cast<void*>(nullptr)), "(nil)");
    EXPECT_EQ(format("%.0f", 1e20), "100000000000000000000");
    // On an integer the precision is a minimum number of digits, unlike the width, which pads with
    // blanks.
    EXPECT_EQ(format("%.3d", 7), "007");
    // The star takes the first argument, 4, as the width and leaves 7 for the conversion.
    EXPECT_EQ(format("%*d", 4, 7), "   7");
}

TEST(kxText, AMismatchedArgumentIsConvertedNotMisread)
{
    // The conversion letter decides the form of the output: the double is truncated to 2, not
    // rounded to 3.
    EXPECT_EQ(format("%d", 2.9), "2");
    EXPECT_EQ(format("%.1f", 3), "3.0");
    // A number is not taken for a pointer to text; it prints as nothing.
    EXPECT_EQ(format("%s", 5), "");
    EXPECT_EQ(format("%d and %d", 1), "1 and 0") << "a missing argument reads as 0";
    EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(format("%d%n!", 5), "5!") << "%n never writes";
    EXPECT_EQ(format("100%"), "100%") << "a lone % at the end is shown";
    EXPECT_EQ(format("%y", 1), "%y");
}

TEST(kxText, FormattingNeverWritesPastTheStatedSize)
{
    char buffer[16];
    for (std::size_t size = 0; size <= 8; ++size)
    {
        std::memset(buffer, '#', sizeof buffer);
        // The full text has 21 characters, so each size up to 8 cuts it. The '#' fill reveals a
        // write at or beyond size, and size 0 must leave even the first byte alone.
        const std::size_t written = kxFormat(buffer, size, "%s=%.3f", "a long name", 12345.678);
        for (std::size_t i = size; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "size " << size;
        if (size > 0)
        {
            EXPECT_EQ(written, size - 1);
            EXPECT_EQ(std::strlen(buffer), size - 1);
        }
    }
    // 1e300 has 301 digits before the point. With the point and 50 decimals that makes 352
    // characters, so a short internal number buffer would show here.
    char big[600];
    kxFormat(big, sizeof big, "%.50f", 1e300);
    EXPECT_EQ(std::strlen(big), 301u + 1u + 50u);
}

TEST(kxText, NumbersAreReadAsTheCConversionsReadThem)
{
    struct Case
    {
        const char* text;
        bool read;
        float value;
        // Characters up to the end of the number, leading blanks included: "  12.5 dB" gives 2 + 4
        // = 6.
        std::ptrdiff_t consumed;
    };
    // An incomplete exponent is left unread ("1e" stops after the 1), and a comma ends the number.
    // Values out of range still count as read and become infinity or 0. The failing rows expect 7,
    // the value set before the call.
    const Case cases[] = {
        {"  12.5 dB", true, 12.5f, 6},
        {"-0.25", true, -0.25f, 5},
        {"+3", true, 3.0f, 2},
        {".5", true, 0.5f, 2},
        {"5.", true, 5.0f, 2},
        {"1e3x", true, 1000.0f, 3},
        {"1e", true, 1.0f, 1},
        {"1,5", true, 1.0f, 1},
        {"inf", true, std::numeric_limits<float>::infinity(), 3},
        {"1e60", true, std::numeric_limits<float>::infinity(), 4},
        {"1e-60", true, 0.0f, 5},
        {"abc", false, 7.0f, 0},
        {"", false, 7.0f, 0},
        {"+-1", false, 7.0f, 0},
        {"- 1", false, 7.0f, 0},
    };
    for (const auto& c : cases)
    {
        float v = 7.0f;
        const char* end = kxScanFloat(c.text, &v);
        EXPECT_EQ(end != nullptr, c.read) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        if (end)
        {
            EXPECT_EQ(end - c.text, c.consumed) << c.text;
        }
    }
    float v = 7.0f;
    EXPECT_EQ(kxScanFloat(nullptr, &v), nullptr);

    std::int32_t i = 9;
    EXPECT_NE(kxScanInt(" -12x", &i), nullptr);
    EXPECT_EQ(i, -12);
    // Too many digits for 32 bits is still a successful read, held at the largest value instead of
    // wrapping.
    EXPECT_NE(kxScanInt("99999999999999", &i), nullptr);
    EXPECT_EQ(i, std::numeric_limits<std::int32_t>::max());
    i = 9;
    EXPECT_EQ(kxScanInt("x1", &i), nullptr);
    EXPECT_EQ(i, 9);
}

TEST(kxText, CopiesAreOwnedOrBounded)
{
    // Null and empty text both give a null pointer, so a caller must test the result before using
    // it as a string.
    EXPECT_EQ(kxCopyText(nullptr), nullptr);
    EXPECT_EQ(kxCopyText(""), nullptr);
    const auto copy = kxCopyText("Sine");
    EXPECT_STREQ(copy.get(), "Sine");

    char small[4];
    // Four bytes hold three characters and the terminator; the return value is the length stored,
    // not the length asked for.
    EXPECT_EQ(kxCopyTextInto(small, sizeof small, "Triangle"), 3u);
    EXPECT_STREQ(small, "Tri");
    EXPECT_EQ(kxAppendText(small, sizeof small, "x"), 3u);
    EXPECT_STREQ(small, "Tri");
    // Two of the eight bytes are taken and one is kept for the terminator, which leaves room for
    // "cdefg".
    char room[8] = "ab";
    kxAppendText(room, sizeof room, "cdefghij");
    EXPECT_STREQ(room, "abcdefg");
    // With no terminator within the stated size there is no end to append at. The last byte is
    // given up for one, so the result is a valid string.
    char unterminated[3] = {'x', 'y', 'z'};
    kxAppendText(unterminated, sizeof unterminated, "w");
    EXPECT_EQ(unterminated[2], '\0');
}
