// The host values a kept state carries back to the host: writes put in place, the rest
// of the document byte for byte.

#include "shell/engine/HostValueBits.h"

#include "framework/json/ZlibStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using Znt::HostValueBits::bitsOf;
using Znt::HostValueBits::writeInto;
using Znt::HostValueBits::writtenMark;

// The list holds float bit patterns as integers. This gives the decimal text of value's pattern
// with the write mark set, which is what writeInto puts at a written index.
std::string marked(float value)
{
    return std::to_string(bitsOf(value, true));
}

// Each write is an index and a value. With {1, 0.25f}, the list [ 1, 2, 3 ] becomes
// [1,marked(0.25),3]: the blanks inside the brackets go because the list is written anew, while
// the blanks and line break outside them stay.
TEST(HostValueBitsTest, WritesGoIntoTheListAndEveryOtherByteStays)
{
    // An unmarked pattern that was in the list before the write. It has to come out unmarked, so
    // only the written index 3 carries the mark, and indexes 1 and 2 are filled with null.
    const std::string half = std::to_string(bitsOf(0.5f, false));
    struct Case
    {
        const char* why;
        std::string before;
        Tamber::PendingState::HostWrites writes;
        std::string after;
    };
    const Case cases[] = {
        {"a write in the list, the layout around it kept",
         "{ \"path\" : \"@ZntInstrument\",\n  \"hostValueBits\" : [ 1, 2, 3 ] ,\"x\":{}}",
         {{1, 0.25f}},
         "{ \"path\" : \"@ZntInstrument\",\n  \"hostValueBits\" : [1," + marked(0.25f) + ",3] ,\"x\":{}}"},
        {"a write past the list's end, nulls between",
         "{\"hostValueBits\":[" + half + "]}",
         {{3, 1.0f}},
         "{\"hostValueBits\":[" + half + ",null,null," + marked(1.0f) + "]}"},
        {"no list: one is added first",
         "{\"path\":\"@ZntInstrument\"}",
         {{0, 0.0f}},
         "{\"hostValueBits\":[" + marked(0.0f) + "],\"path\":\"@ZntInstrument\"}"},
        {"an empty object", " {}", {{1, 0.5f}}, " {\"hostValueBits\":[null," + marked(0.5f) + "]}"},
        {"the key inside a string or a nested object is not the member",
         "{\"a\":\"\\\"hostValueBits\\\":[9]\",\"b\":{\"hostValueBits\":[9]},\"hostValueBits\":[7]}",
         {{0, 0.5f}},
         "{\"a\":\"\\\"hostValueBits\\\":[9]\",\"b\":{\"hostValueBits\":[9]},\"hostValueBits\":[" + marked(0.5f) +
             "]}"},
        {"a list of something else is replaced",
         "{\"hostValueBits\":\"none\"}",
         {{0, 0.5f}},
         "{\"hostValueBits\":[" + marked(0.5f) + "]}"},
        {"a value past the host's range is held at its end",
         "{\"hostValueBits\":[]}",
         {{0, 3.0f}},
         "{\"hostValueBits\":[" + marked(1.0f) + "]}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // writeInto edits its argument in place, so each case works on a copy of its text.
        std::string text = c.before;
        ASSERT_TRUE(writeInto(text, c.writes));
        EXPECT_EQ(text, c.after);
    }
}

// A refusal must come before any edit: the result is false and the text is still the one passed
// in, even where the fault lies at the far end, as in the list closed by a brace.
TEST(HostValueBitsTest, AStateThatIsNoObjectIsLeftAsItCame)
{
    for (const std::string text : {"", "[1,2]", "{\"a\":", "{\"a\" 1}", "{\"a\":[1,2}", "not json", "x\x01\x02"})
    {
        SCOPED_TRACE(text);
        std::string kept = text;
        EXPECT_FALSE(writeInto(kept, {{0, 0.5f}}));
        EXPECT_EQ(kept, text);
    }
}

TEST(HostValueBitsTest, ACompressedStateComesBackCompressedAsOftenAsItWas)
{
    const std::string plain = "{\"hostValueBits\":[1,2]}";
    const std::string once = *Tamber::Zlib::compress(plain);
    const std::string twice = *Tamber::Zlib::compress(once);
    // Pairs each text with its number of compression layers, since twice is the compressed form of
    // once.
    for (const auto& [text, times] : {std::pair{once, 1}, std::pair{twice, 2}})
    {
        SCOPED_TRACE(times);
        std::string written = text;
        ASSERT_TRUE(writeInto(written, {{0, 0.5f}}));
        for (int i = 0; i < times; ++i)
        {
            // Checked before every inflate, so a missing layer fails here and the result of
            // inflate is not dereferenced for plain text. The two bytes are a zlib stream header.
            ASSERT_EQ(written.substr(0, 2), "\x78\x01");
            written = *Tamber::Zlib::inflate(written);
        }
        // After exactly as many inflates as there were layers the plain document is back, with
        // index 0 replaced and the 2 at index 1 kept.
        EXPECT_EQ(written, "{\"hostValueBits\":[" + marked(0.5f) + ",2]}");
    }
}

TEST(HostValueBitsTest, AMarkedValueReadsAsTheValueTheHostWrote)
{
    struct Case
    {
        const char* why;
        picojson::value element;
        bool read;
        float value;
        bool written;
    };
    // The list stores patterns, so the double 0.25 is refused although 0.25 is a valid host value.
    // bitsOf(1.0f, false) + 1 is the pattern of the next float above 1.0, which reads as 1.0. In
    // refused cases the last two fields are not compared.
    const Case cases[] = {
        {"a plain pattern", picojson::value(bitsOf(0.25f, false)), true, 0.25f, false},
        {"a marked pattern", picojson::value(bitsOf(0.25f, true)), true, 0.25f, true},
        {"past the mark's range", picojson::value(2 * writtenMark), false, 0.0f, false},
        {"negative", picojson::value(std::int64_t{-1}), false, 0.0f, false},
        {"a NaN's pattern", picojson::value(std::int64_t{0x7fc00000}), false, 0.0f, false},
        {"a double", picojson::value(0.25), false, 0.0f, false},
        {"past the host's range, held at its end", picojson::value(bitsOf(1.0f, false) + 1), true, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const auto element = Znt::HostValueBits::read(c.element);
        ASSERT_EQ(element.has_value(), c.read);
        if (element)
        {
            EXPECT_EQ(element->value, c.value);
            EXPECT_EQ(element->written, c.written);
        }
    }
}

} // namespace
