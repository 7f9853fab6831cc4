/*
 * Checks how members are read out of a parsed picojson object. A helper parses a literal text, and
 * the tests then put keys to the readers, often from a table giving the key, the expected answer
 * and the reason. Forms that report success, give a fallback or only test for presence are held to
 * one rule: a member of an unsuitable kind counts like an absent one.
 */
#include "framework/json/JsonMembers.h"

#include <gtest/gtest.h>

using namespace Tamber::Json;

namespace {

picojson::value parseMembers(const char* text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    // A bad literal marks the test as failed without ending it, so the caller still gets a value
    // back.
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

} // namespace

TEST(JsonMembersTest, AStringIsReadOnlyFromAStringMember)
{
    const picojson::value state = parseMembers(R"({"name":"Lead","number":3,"flag":true,"empty":""})");
    struct Case
    {
        const char* key;
        bool found;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"name", true, "Lead", "a string member"},
        {"empty", true, "", "an empty string is a string"},
        {"number", false, "kept", "a number is not turned into text"},
        {"flag", false, "kept", "nor is a boolean"},
        {"missing", false, "kept", "an absent member leaves the target alone"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh "kept", which is also the fallback given to stringOr, so
        // one expected text serves both checks.
        std::string target = "kept";
        EXPECT_EQ(readString(state, c.key, target), c.found) << c.why;
        EXPECT_EQ(target, c.text) << c.why;
        EXPECT_EQ(stringOr(state, c.key, "kept"), c.text) << c.why;
    }
    EXPECT_EQ(stringOr(parseMembers("[]"), "name"), "") << "no object: the fallback, empty by default";
}

TEST(JsonMembersTest, FallbackFormsAnswerTheFallbackForAnAbsentOrMistypedMember)
{
    const picojson::value state = parseMembers(R"({"level":0.25,"count":7,"on":true,"text":"x"})");
    EXPECT_TRUE(boolOr(state, "on", false));
    EXPECT_TRUE(boolOr(state, "count", true)) << "a number is no boolean";
    EXPECT_FLOAT_EQ(floatOr(state, "level", 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(floatOr(state, "count", 1.0f), 7.0f) << "an integer member reads as a float";
    EXPECT_FLOAT_EQ(floatOr(state, "text", 1.0f), 1.0f);
    EXPECT_EQ(integerOr(state, "count", -1), 7);
    EXPECT_EQ(integerOr(state, "level", -1), 0) << "a double is truncated";
    EXPECT_EQ(integerOr(state, "missing", -1), -1);
    // picojson's get<double>() turns a stored integer into a double inside the value, even a const
    // one. floatOr has read this member above, so its kind is checked last.
    EXPECT_TRUE(state.get<picojson::object>().at("count").is<std::int64_t>()) << "reading converts nothing in place";
}

TEST(JsonMembersTest, PresenceTestsAnswerOnlyForAMemberOfTheirKindInAnObject)
{
    // 48000 and 48000.0 are equal as numbers, but the point makes the second a double.
    const picojson::value state = parseMembers(R"({"n":48000,"real":48000.0,"text":"Interface","none":null})");
    const picojson::value array = parseMembers(R"([{"n":1}])");
    struct Case
    {
        const picojson::value* value;
        const char* key;
        bool integer;
        bool string;
    };
    const Case cases[] = {
        {&state, "n", true, false},     {&state, "real", false, false},    {&state, "text", false, true},
        {&state, "none", false, false}, {&state, "missing", false, false}, {&array, "n", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Tamber::jsonContainsInteger(*c.value, c.key), c.integer) << c.key;
        EXPECT_EQ(Znt::hasStringMember(*c.value, c.key), c.string) << c.key;
        EXPECT_EQ(Tamber::hasJsonString(*c.value, c.key), c.string) << c.key;
    }
    EXPECT_TRUE(state.get("real").is<double>()) << "the real stays a real after the tests";
    EXPECT_TRUE(state.get("n").is<std::int64_t>()) << "the integer stays an integer after the tests";
}
