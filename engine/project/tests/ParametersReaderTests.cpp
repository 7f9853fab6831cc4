/*
 * Feeds JSON text for parameters and links to the reader and checks the records, identifiers and
 * problems it returns. The reader turns names into positions in the record list and hands its
 * problems back as data, which leaves the caller to decide what to show. Texts go through one
 * parsing helper first, so a typing slip in a test is told apart from a problem the reader
 * reports.
 */
#include "engine/project/parameters/ParametersReader.h"
#include "framework/json/Serializable.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Znt::ParametersReader;

// The expectation is non-fatal because ASSERT cannot be used in a function that returns a value. A
// bad text marks the test as failed, and the value is returned all the same.
picojson::value parsed(const std::string& text)
{
    picojson::value value;
    EXPECT_EQ(Tamber::parseJson(value, text), "") << text;
    return value;
}

TEST(ParametersReader, ReportsEveryProblemInOrderAndShowsNothingItself)
{
    TestSupport::RecordingAlertSink alerts;
    const auto read = ParametersReader::read(
        parsed(R"([{"id":"A","n":"Cut","m":{"t":"F","l":"low"}},{"id":"B","M":["nope","C"]},{"id":"C","M":["B"]}])"),
        parsed(R"([{"src":"ghost","dst":"A"},{"src":"A","dst":"gone"}])"));

    struct Expected
    {
        const char* title;
        const char* message;
        const char* why;
    };
    // The record whose parsing stopped still counts as known: both links name "A", yet the lookups
    // reported are "ghost" and "gone". Among the macros B drives C, so C naming B closes the loop.
    const Expected expected[] = {
        {"Error", "Error parsing parameter:Cut", "a key of the wrong type ends its record"},
        {"Error looking up parameter", "nope", "a macro naming an unknown parameter"},
        {"Error loading parameters.json", "Circular \"M\" reference dropped: B -> C -> B", "a macro driving itself"},
        {"Error looking up parameter", "ghost", "a link from an unknown parameter"},
        {"Error looking up parameter", "gone", "a link to an unknown parameter"},
    };
    // Fatal, because the loop below indexes the problems by the expected count.
    ASSERT_EQ(read.problems.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(read.problems[i].title, expected[i].title) << expected[i].why;
        EXPECT_EQ(read.problems[i].message, expected[i].message) << expected[i].why;
    }
    EXPECT_EQ(alerts.count(), 0u) << "the caller decides what to show";
}

TEST(ParametersReader, ResolvesIdentifiersMacrosAndLinksToIndicesInsideTheList)
{
    // Indices follow the array order: A is 0, M is 1 and B is 2. Macro M therefore stores 0 for A,
    // and its link stores 2 as the destination.
    const auto read =
        ParametersReader::read(parsed(R"([{"id":"A","m":[{"t":"F","p":2,"x1":0.5}]},{"id":"M","M":["A"]},{"id":"B"}])"),
                               parsed(R"([{"src":"M","dst":"B","mode":3,"delay":4}])"));
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.identifiers.at("B"), 2);
    EXPECT_EQ(read.records[1].macroIndices, std::vector<std::int32_t>{0});
    ASSERT_EQ(read.records[1].links.size(), 1u);
    EXPECT_EQ(read.records[1].links[0].destination, 2);
    EXPECT_EQ(read.records[1].links[0].action, 3);
    EXPECT_EQ(read.records[1].links[0].delay, 4);
    ASSERT_EQ(read.records[0].targets.size(), 1u);
    EXPECT_EQ(read.records[0].targets[0].moduleName, "F");
    EXPECT_FLOAT_EQ(read.records[0].targets[0].reciprocal, 2.0f);
    EXPECT_EQ(read.records[0].targets[0].module.get(), nullptr) << "binding is not the reader's business";
}

TEST(ParametersReader, AnythingButAnArrayReadsAsAnEmptyList)
{
    for (const char* text : {"{}", "null", "7", R"("p")"})
    {
        const auto read = ParametersReader::read(parsed(text), parsed(text));
        EXPECT_TRUE(read.records.empty()) << text;
        EXPECT_TRUE(read.problems.empty()) << text;
    }
}

} // namespace
