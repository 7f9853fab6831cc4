// vantor-validate's command line: what each option sets, and the wrong ones named.

#include "tools/validate/ValidateOptions.h"

#include <gtest/gtest.h>

namespace {

using namespace Validate;

TEST(ValidateOptionsTest, EveryOptionSetsItsValue)
{
    const auto parsed = parseValidateOptions({"--plugin", "a.vst3", "--data", "d", "--preset", "Demo Chain", "--preset",
                                              "Low Pass", "--check", "garbage state", "--rounds", "7", "--seed", "42",
                                              "--seconds", "2.5", "--instances", "9"});
    ASSERT_EQ(parsed.error, "");
    const ValidateOptions& options = parsed.options;
    EXPECT_EQ(options.bundle, "a.vst3");
    EXPECT_EQ(options.dataFolder, "d");
    EXPECT_EQ(options.presets, (std::vector<std::string>{"Demo Chain", "Low Pass"}));
    EXPECT_EQ(options.checks, (std::vector<std::string>{"garbage state"}));
    EXPECT_EQ(options.rounds, 7);
    EXPECT_EQ(options.check.seed, 42u);
    EXPECT_EQ(options.check.seconds, 2.5);
    EXPECT_EQ(options.check.instances, 9);
    EXPECT_FALSE(options.help);
}

TEST(ValidateOptionsTest, WithoutOptionsEveryCheckRunsOnEveryPreset)
{
    const auto parsed = parseValidateOptions({});
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.presets.empty());
    EXPECT_TRUE(parsed.options.checks.empty());
    EXPECT_EQ(parsed.options.rounds, 3);
}

TEST(ValidateOptionsTest, AWrongCommandLineIsNamedInItsError)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* error;
        const char* reason;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate", "an option the program does not have"},
        {{"--rounds"}, "--rounds needs a value", "the value is missing at the end"},
        {{"--rounds", "0"}, "the value of --rounds is out of range: 0", "no round would run"},
        {{"--rounds", "3x"}, "the value of --rounds is out of range: 3x", "only whole numbers"},
        {{"--seconds", "-1"}, "the value of --seconds is out of range: -1", "no audio would play"},
        {{"--seconds", "nan"}, "the value of --seconds is out of range: nan", "not a number"},
        {{"--instances", "65"}, "the value of --instances is out of range: 65", "more instances than a host opens"},
        {{"--check", "speed"}, "unknown check \"speed\" (--help lists them)", "a check that does not exist"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(parseValidateOptions(row.arguments).error, row.error);
    }
}

TEST(ValidateOptionsTest, TheHelpNamesEveryCheck)
{
    EXPECT_TRUE(parseValidateOptions({"--help"}).options.help);
    const std::string help = validateHelpText();
    for (const Check& check : allChecks())
        EXPECT_NE(help.find(check.name), std::string::npos) << check.name;
}

} // namespace
