/*
 * Checks utf8SequenceAt against a table of byte runs: a well-formed sequence at offset 0 gives its
 * length in bytes, and anything else gives 0.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Utf8Sequence, EachWellFormedSequenceIsMeasuredAndEveryOtherByteRunBeginsNone)
{
    using namespace std::string_view_literals;
    struct Case
    {
        const char* what;
        // A view with the sv suffix carries its own length, so the zero byte counts as one
        // character instead of ending the text.
        std::string_view text;
        std::size_t length;
    };
    // Boundary values matter here: f4 8f bf bf is U+10FFFF, and f4 90 80 80 is one past it.
    const Case cases[] = {
        {"ASCII", "A"sv, 1},
        {"a zero byte is a character", "\0"sv, 1},
        {"two bytes, the lowest", "\xc2\x80"sv, 2},
        {"three bytes", "\xe2\x82\xac"sv, 3},
        {"four bytes, the highest", "\xf4\x8f\xbf\xbf"sv, 4},
        {"a continuation byte alone", "\x80"sv, 0},
        {"an overlong two-byte form", "\xc1\xbf"sv, 0},
        {"an overlong three-byte form", "\xe0\x9f\xbf"sv, 0},
        {"a surrogate", "\xed\xa0\x80"sv, 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80"sv, 0},
        {"a lead byte that begins nothing", "\xff"sv, 0},
        {"cut short by the end", "\xe2\x82"sv, 0},
        {"a lead byte at the very end", "\xf0"sv, 0},
        {"a second byte that does not continue", "\xe2\x41\x41"sv, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::utf8SequenceAt(c.text, 0), c.length) << c.what;
}

} // namespace
