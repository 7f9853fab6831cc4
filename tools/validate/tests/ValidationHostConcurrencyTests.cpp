// The validation host's checks over the built bundle and the demo product, each on a
// preset that gives it something to bite on. The same checks run longer, over every
// preset, through vantor-validate (scripts/validate).

#include "tools/validate/tests/DemoProduct.h"
#include "tools/validate/ValidationChecks.h"

#include <gtest/gtest.h>

namespace {

using namespace Validate;

struct CheckCase
{
    const char* check;
    const char* preset;
    const char* reason;
};

const CheckCase cases[] = {
    {"random block sizes", "Demo Chain", "delay times, the LFO and the control ticks cross block edges"},
    {"sample-rate changes", "Echo Lab", "delay lines are sized and times scaled by the rate"},
    {"automation from another thread", "Demo Chain", "host parameters drive modules, a macro and the LFO depth"},
    {"state across instances", "Demo Chain", "modulation links, a macro and host values are all state"},
    {"state restored over moved parameters", "Filter Sweep",
     "the filter and the output hold their values; Mix's macro and the rest are missing: only the host values hold "
     "theirs"},
    {"state restoration", "Init", "no module of the preset takes any parameter but Output"},
    {"preset loaded from inside", "Demo Chain", "loaded over Init, it changes all but three of the host's values"},
    {"processing off the creating thread", "Spaces", "reverbs carry the most state across blocks"},
    {"many instances at once", "Amp And Vinyl", "noise sources, drives and filters of several presets side by side"},
    {"state kept without the data", "Demo Chain",
     "an instance that cannot read links, a macro and host values must give them back as it was given them"},
    {"parameters without the data", "Demo Chain",
     "a session's lanes are keyed by index: its first and last parameters written where the data is missing"},
    {"garbage state", "Demo Chain", "a damaged chunk must not replace a state with links and a macro"},
};

class ValidationHostTest : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(ValidationHostTest, TheProductPassesTheCheck)
{
    const CheckCase& row = GetParam();
    SCOPED_TRACE(std::string(row.check) + " on \"" + row.preset + "\": " + row.reason);
    const ProductUnderTest& product = ValidateTest::DemoProduct::get();
    CheckOptions options;
    options.seconds = 0.5;
    options.instances = 3;
    for (const Check& check : allChecks())
        if (std::string(check.name) == row.check)
        {
            const Findings findings = check.run(product, row.preset, options);
            for (const std::string& finding : findings)
                ADD_FAILURE() << finding;
            return;
        }
    FAIL() << "no check named " << row.check;
}

std::string caseName(const ::testing::TestParamInfo<CheckCase>& info)
{
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.check))
    {
        if (c == ' ' || c == '-')
            upper = true;
        else
        {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCheck, ValidationHostTest, ::testing::ValuesIn(cases), caseName);

TEST(ValidationHostRestorationTest, EveryDemoPresetPassesTheStateRestoration)
{
    // The validator runs it on whatever preset a host has loaded: every one of the archive.
    const ProductUnderTest& product = ValidateTest::DemoProduct::get();
    CheckOptions options;
    for (const std::string& preset : product.presets())
    {
        SCOPED_TRACE("preset \"" + preset + "\", seed " + std::to_string(options.seed));
        for (const std::string& finding : checkStateRestoration(product, preset, options))
            ADD_FAILURE() << finding;
    }
}

TEST(ValidationHostListTest, EveryCheckHasItsRowInTheTable)
{
    for (const Check& check : allChecks())
    {
        bool found = false;
        for (const CheckCase& row : cases)
            found = found || std::string(check.name) == row.check;
        EXPECT_TRUE(found) << check.name;
    }
}

} // namespace
