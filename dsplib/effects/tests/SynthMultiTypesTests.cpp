// The synth chains' own parameter types: what a host shows and what typed text becomes.
#include <gtest/gtest.h>

#include <string>

#include "ParameterTexts.h"
#include "dsplib/effects/multi/SynthMultiTypes.h"

namespace {

using namespace Fenn::Q7M;

// These live at namespace scope because the case tables hold references to them, which must stay
// valid while a test runs.
const kxParameterTypeCompAttackSM attack;
const kxParameterTypeCompReleaseSM release;
const ParameterInfo_SM_DelayTime delayTime("%.1f");
const kxParameterTypeSMLFORate lfoRate;
const kxParameterTypeSMQ quality;
const kxParameterTypeLimThresh limiter;

using TestSupport::unitText;
using TestSupport::valueText;

// The type is held by reference, which lets one table mix different classes derived from
// kxParameterType.
struct TextCase
{
    const char* reason;
    const kxParameterType& type;
    float x;
    const char* value;
    const char* unit;
};

TEST(SynthMultiTypes, EachTypeShowsItsValueAndUnit)
{
    // The delay is 1 + 3999 * x^2 ms. At 0.4997 that is 999.55, which would round to 1000, so it
    // switches to seconds; at 0.49965 it is 999.35 and stays in milliseconds as 999.4. Value and
    // unit must change over at the same point.
    const TextCase cases[] = {
        {"the shortest attack", attack, 0.0f, "0.01", "ms"},
        {"the longest attack stays well below the stored 100 ms", attack, 1.0f, "20.00", "ms"},
        {"the shortest release (100.1 ms)", release, 0.0f, "100", "ms"},
        {"the longest release (2499.8 ms)", release, 1.0f, "2500", "ms"},
        {"the shortest delay", delayTime, 0.0f, "1.0", "ms"},
        {"the longest delay in seconds", delayTime, 1.0f, "4.00", "s"},
        {"999.55 ms rounds to a second and says so", delayTime, 0.4997f, "1.00", "s"},
        {"just below 999.5 ms stays in milliseconds", delayTime, 0.49965f, "999.4", "ms"},
        {"the slowest LFO in millihertz", lfoRate, 0.0f, "10", "mHz"},
        {"the fastest LFO in hertz", lfoRate, 1.0f, "5.00", "Hz"},
        {"the mid Q curve", quality, 0.5f, "0.95", ""},
        {"the widest Q", quality, 0.0f, "0.50", ""},
        {"the narrowest Q", quality, 1.0f, "10.00", ""},
        {"the limiter's lowest threshold", limiter, 0.0f, "-12.0", "dB"},
        {"0 dB shows without a sign", limiter, 0.495f, "0.0", "dB"},
        {"the limiter is off from 0.99", limiter, 0.99f, "Off", ""},
        {"and stays off at the top", limiter, 1.0f, "Off", ""},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(valueText(c.type, c.x), c.value);
        EXPECT_EQ(unitText(c.type, c.x), c.unit);
    }
}

// The tolerance is kept per case because the plain values run from 0 to 5000.
struct ValueCase
{
    const char* reason;
    const kxParameterType& type;
    float x;
    float value;
    float tolerance;
};

TEST(SynthMultiTypes, EachTypeMapsToItsPlainValue)
{
    // The plain value and the shown text can differ: Q at 0.5 is 0.5 + 0.5 * 9.5 = 5.25 here,
    // while its text is 0.95. The limiter reports 100 dB when off, so code reading the value needs
    // no separate off flag.
    const ValueCase cases[] = {
        {"attack at the top in milliseconds", attack, 1.0f, 19.9986f, 0.001f},
        {"release at the bottom", release, 0.0f, 100.1f, 0.05f},
        {"release at the top", release, 1.0f, 2499.8f, 0.5f},
        {"delay time squared", delayTime, 0.5f, 1000.75f, 0.01f},
        {"LFO rate in millihertz", lfoRate, 1.0f, 5000.0f, 0.5f},
        {"the Q's plain value stays linear", quality, 0.5f, 5.25f, 1e-5f},
        {"limiter threshold at the centre", limiter, 0.495f, 0.0f, 1e-5f},
        {"limiter off reads 100 dB", limiter, 0.99f, 100.0f, 0.0f},
    };
    for (const ValueCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_NEAR(c.type.normalisedToValue(c.x), c.value, c.tolerance);
    }
}

// The expected result is a normalised value, so input beyond the type's range has to come back as
// 0 or 1.
struct ParseCase
{
    const char* reason;
    const kxParameterType& type;
    const char* text;
    float expected;
};

TEST(SynthMultiTypes, TypedTextBecomesANormalisedValue)
{
    // The release "0.6" becomes (0.6 - 0.4) / 0.4 = 0.5 and the limiter's "0" becomes (0 + 12) /
    // 24 = 0.5. The delay undoes its square: sqrt(999.75 / 3999) = 0.5.
    const ParseCase cases[] = {
        {"an attack is read over its stored 0..0.8 and clamped", attack, "10", 1.0f},
        {"half the stored attack range", attack, "0.4", 0.5f},
        {"a release is read over 0.4..0.8", release, "0.6", 0.5f},
        {"a Q below 0.5 is the widest", quality, "0.3", 0.0f},
        {"a Q above 10 is the narrowest", quality, "20", 1.0f},
        {"a Q of 1 through the curve", quality, "1", 1.0f / 1.9f},
        {"the limiter reads linearly over -12..12 dB", limiter, "0", 0.5f},
        {"a delay time through the square root", delayTime, "1000.75", 0.5f},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // The second argument, 0.3, equals none of the expected results, so a type that merely
        // handed it back would fail in all cases.
        EXPECT_NEAR(c.type.textToNormalised(c.text, 0.3f), c.expected, 1e-5f);
    }
}

} // namespace
