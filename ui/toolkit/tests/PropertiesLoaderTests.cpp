// The property-file grammar: keys with blanks, comments, escapes, continued values,
// trimming and line ends.

#include "ui/toolkit/skin/PropertiesLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Entries = std::map<std::string, std::string>;

// Uses a new loader for each text, so no entry carries over from another case. The entries are
// copied into a sorted map, which outlives the local loader and compares the same whatever order
// the loader keeps.
Entries entriesOf(const std::string& text)
{
    Tamber::PropertiesLoader loader;
    loader.loadString(text);
    return Entries(loader.getEntries().begin(), loader.getEntries().end());
}

struct GrammarCase
{
    const char* reason;
    // A std::string and not a char pointer, because one case holds a NUL; that case passes its
    // length of 12 explicitly, or the text would stop after "k = v".
    std::string text;
    Entries expected;
};

class PropertiesGrammarTest : public testing::TestWithParam<GrammarCase>
{
};

TEST_P(PropertiesGrammarTest, ReadsTheEntriesOfTheText)
{
    EXPECT_EQ(entriesOf(GetParam().text), GetParam().expected) << GetParam().reason;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PropertiesGrammarTest,
    testing::Values(
        GrammarCase{"a key may hold blanks; both sides are trimmed", "a b = c d\n", {{"a b", "c d"}}},
        GrammarCase{"a colon ends the key too", "Frame.background:bg.png", {{"Frame.background", "bg.png"}}},
        GrammarCase{"a line of one word stores it with an empty value", "word\n", {{"word", ""}}},
        GrammarCase{"comment lines store nothing, whatever follows", "# a = 1\n! b = 2\n  #c=3\nd=4", {{"d", "4"}}},
        GrammarCase{"a backslash at the line end continues the value, keeping the next line's blanks",
                    "k = first \\\n  second\n",
                    {{"k", "first   second"}}},
        GrammarCase{"a backslash before CR LF continues the value as well", "k = a\\\r\nb\r\n", {{"k", "ab"}}},
        GrammarCase{"CR LF line ends read like LF", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        GrammarCase{"an escaped tab at the end is trimmed with the blanks", "k = v \\t \n", {{"k", "v"}}},
        GrammarCase{"escaped tab and line feed inside a value stay", "k = a\\tb\\nc", {{"k", "a\tb\nc"}}},
        GrammarCase{"there are no unicode escapes", "k = \\u0041", {{"k", "u0041"}}},
        GrammarCase{"two backslashes give one; an escaped equals sign is kept", "k = a\\\\b\\=c", {{"k", "a\\b=c"}}},
        GrammarCase{"a later entry replaces an earlier one", "k=1\nk=2\n", {{"k", "2"}}},
        GrammarCase{"a backslash at the end of the input ends the value", "k = v\\", {{"k", "v"}}},
        GrammarCase{"a NUL ends the value; the rest of the line is a new entry",
                    std::string("k = v\0x = y\n", 12),
                    {{"k", "v"}, {"x", "y"}}},
        GrammarCase{"an empty key is stored like any other", "= lonely\n", {{"", "lonely"}}},
        GrammarCase{"nothing but blanks stores nothing", " \t\r\n ", {}}));

TEST(PropertiesLoaderTest, AMissingFileAddsNoEntry)
{
    Tamber::PropertiesLoader loader;
    // Failure is told by the return value, not by an exception.
    EXPECT_FALSE(loader.loadFile("/nonexistent/skin/file.properties"));
    EXPECT_TRUE(loader.getEntries().empty());
}

} // namespace
