// The envelope-time parameter types.
#include <gtest/gtest.h>

#include <cmath>

#include "dsplib/effects/tests/ParameterTexts.h"
#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "dsplib/patch/synth/Q7EnvelopeTimeSync.h"

using namespace Fenn::Q7M;
using TestSupport::unitText;
using TestSupport::valueText;

TEST(Q7EnvelopeTime, ShowsTimesOnItsCurveInMillisecondsAndSeconds)
{
    const Q7EnvelopeTime type(100.0f);
    struct Case
    {
        float x;
        float seconds;
        const char* text;
        const char* unit;
        const char* reason;
    };
    // The lower half follows M x x / 25, where M is the maximum: 0.1 gives 100 x 0.01 / 25 = 0.04
    // s, shown as 40.0 ms. The cases after zero sit on either side of the switch from two decimals
    // to one.
    const Case cases[] = {
        {0.5f, 1.0f, "1.00", "s", "a hundredth of the maximum at the centre"},
        {1.0f, 100.0f, "100.0", "s", "the maximum at the top"},
        {0.25f, 0.25f, "250", "ms", "the quadratic half"},
        {0.1f, 0.04f, "40.0", "ms", "below 99.5 ms with a decimal"},
        {0.0f, 0.0f, "0.0", "ms", "zero"},
        {0.75f, 4.6f, "4.60", "s", "two decimals below 9.995 s"},
        {0.85f, 13.09f, "13.1", "s", "one decimal from there"},
    };
    for (const Case& c : cases)
    {
        // Half a percent of the expected time plus 0.00005 s; without the fixed part the case of
        // zero would allow no difference at all.
        EXPECT_NEAR(type.normalisedToValue(c.x), c.seconds, 0.005f * (0.01f + c.seconds)) << c.reason;
        EXPECT_EQ(valueText(type, c.x), c.text) << c.reason;
        EXPECT_EQ(unitText(type, c.x), c.unit) << c.reason;
    }
}

TEST(Q7EnvelopeTime, ReadsTypedSecondsBackOntoTheCurve)
{
    const Q7EnvelopeTime type(100.0f);
    struct Case
    {
        const char* text;
        float current;
        float x;
        const char* reason;
    };
    // The inverse of the curve: 0.5 s gives sqrt(25 x 0.5 / 100) = 0.3536. Times out of range are
    // clamped to 0 or 1, and the current value counts just where the text holds no number.
    const Case cases[] = {
        {"0.5", 0.0f, std::sqrt(0.125f), "the quadratic half: sqrt(25 v / M)"},
        {"10", 0.0f, 0.8264f, "the exponential half"},
        {"100", 0.0f, 1.0f, "the maximum"},
        {"500", 0.0f, 1.0f, "beyond the maximum"},
        {"-3", 0.5f, 0.0f, "a negative time"},
        {"soon", 0.3f, 0.3f, "no number keeps the current value"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(type.textToNormalised(c.text, c.current), c.x, 2e-4f) << c.reason;
}

TEST(Q7EnvelopeTime, TheSyncedVariantCountsSixteenths)
{
    const Q7EnvelopeTimeSync type(800.0f);
    // 800 x 0.25 / 25 = 8 sixteenths, on the same curve as the times in seconds.
    EXPECT_EQ(valueText(type, 0.5f), "8.00");
    EXPECT_EQ(valueText(type, 1.0f), "800.0");
    EXPECT_EQ(unitText(type, 0.1f), "/16th");
    // The unit stays the same over the range, unlike the change from ms to s.
    EXPECT_EQ(unitText(type, 1.0f), "/16th");
}
