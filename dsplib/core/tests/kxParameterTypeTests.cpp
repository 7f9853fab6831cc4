/*
 * These tests fix how parameter types translate between a normalised value of 0 to 1, a plain
 * value, a step index, a display text and typed text. One set of shared constant types feeds
 * tables of worked examples for printing, mapping and parsing, followed by round trips, stepping,
 * inverses and buffer limits. The types are constant, but the note type has an octave offset
 * shared by all its objects and one test switches the process locale, so both tests restore what
 * they change.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"

using namespace Fenn::Q7M;

namespace {

// Types as the library's effects and instruments build them.
const kxParameterTypeInt midiInt("%d", nullptr, 0, 127, 10);
// First index -12, then 24 steps, so the range ends at +12 and not at +24. The last argument is
// the coarse step, here an octave.
const kxParameterTypeInt semitones("%+d", "semi", -12, 24, 12);
const kxParameterTypeFloat biPercentLinear("%+.0f", "%", -100.0f, 100.0f);
// Same format as the type above but starting at 0, which separates the sign rule for ranges
// reaching below zero from the plain "%+" output.
const kxParameterTypeFloat plusFromZero("%+.0f", "%", 0.0f, 100.0f);
const kxParameterTypeFloat levelDb("%.1f", "dB", -40.0f, 0.0f);
const kxParameterTypeFloat noUnit("%.0f", nullptr, 0.0f, 100.0f);
const kxParameterTypeFloat zeroTo200("%.0f", nullptr, 0.0f, 200.0f);
// An empty range. Parsing must not divide by max - min, which is 0 here.
const kxParameterTypeFloat flat("%.0f", nullptr, 5.0f, 5.0f);
const kxParameterTypeOnOff onOffKind;
// First index 0 and 16 steps, which makes 17 choices. Index 0 shows the off text, so "8" sits at 8
// / 16 = 0.5.
const kxParameterTypeOff123 channel("Off", 0, 16);
const kxParameterTypeNote note;
// A step count of -1 derives the steps from the text: two items make one step.
const kxParameterTypeString shape("Tri|Sine", -1);
// Three steps give the indices 0 to 3, but only two items exist, so indices 2 and 3 have no text.
const kxParameterTypeString sparse("A|B", 3);
const kxParameterTypeString gappy("A||B", -1);
const kxParameterTypePan pan("LCR", 200.0f);
const kxParameterTypePercent percentKind;
const kxParameterTypeBiPercent biPercent;
const kxParameterTypeCutBoost cutBoost(12.0f);

// Plain value = max * x * x for a range from 0: 250 * 0.25 = 62.5 at the middle.
const kxParameterTypeSquared squaredMs("%.0f", "ms", 0.0f, 250.0f);
// Squares the distance from the centre and keeps its sign. At 0.25 that distance is -0.5 of the
// half range, so the value is -0.25 * 12 = -3.
const kxParameterTypeBiSquared bendSemi("%+.2f", "semi", -12.0f, 12.0f);
// The exponent is close to the binary logarithm of 10, so x = 0.5 gives about a tenth of the
// maximum, 100.
const kxParameterTypePower powerPercent("%.0f", "%", 0.0f, 1000.0f, 3.321928f);
// Powers of 2 with exponents 5 to 12, so 32 to 4096 in seven steps.
const kxParameterTypePot blockSizes(2, 5, 12, "", "%.0f");
// Equal moves multiply by equal factors: 20 * 1000^x, which is 632.456 at the middle.
const kxParameterTypeExp fullRange("Hz", nullptr, 20.0f, 20000.0f);
const kxParameterTypeExp lowHz("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp highHz("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypeExp seconds("s", nullptr, 0.001f, 10.0f);
const kxParameterTypeExp falling("Hz", "%.0f", 1000.0f, 20.0f);
// The curve is 100 * (e^(3x) - 1) / (e^3 - 1), about 18.2 at x = 0.5. A curvature of 0 would
// divide 0 by 0 in that formula, so the next type checks that it becomes a straight line.
const kxParameterTypeVariableExp variable("ms", nullptr, 0.0f, 100.0f, 3.0f);
const kxParameterTypeVariableExp variableLinear("ms", nullptr, 0.0f, 100.0f, 0.0f);
// The exponent applies to x inside the curve: at 0.5 it uses 3 * 0.25 = 0.75, which gives about
// 5.9 instead of 18.2.
const kxParameterTypeVariableExpPower variablePower("ms", nullptr, 0.0f, 100.0f, 3.0f, 2.0f);
// An exponential cannot start at 0, so the first 0.02 of the travel is a straight line from 0 to
// 0.01 s and the curve continues from there to 10 s.
const kxParameterTypeSec zeroStart(0.0f, 10.0f);
const kxParameterTypeSec shortTimes(0.001f, 1.0f);
// The position is squared to give the gain, so the level is 40 * log10(x) above the maximum:
// -12.04 dB at 0.5. Position 0 maps to -200, which lies below min and shows the off text.
const kxParameterTypedB fader("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypedB boostFader("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
// Here the position is the gain itself, so the level is 20 * log10(x), about -6.02 dB at 0.5.
const kxParameterTypeLin_dB sendLevel("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
// The interpolated types take the wrapped type's arguments and read its curve from a table, so
// they are compared with lowHz and fader.
const kxParameterInterpolated<kxParameterTypeExp> tableLowHz("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterInterpolated<kxParameterTypedB> tableFader("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
// The middle is fixed at 1 Hz. Above it, with t = x - 0.5, the rate is 1 + t * (1.98 + 64.08 * t *
// t): at 0.75 that is about 2.496, and at 1 it is 10.
const kxParameterTypeLfoRate lfoRate("Hz", 0.01f, 10.0f);
// The stepped form picks one of 21 ratios by cutting x * 20.9 down to a whole number. At 0.5 that
// is 10.45, so step 10, the ratio 1.
const kxParameterTypeLFORateMod rateSteps(false);
const kxParameterTypeLFORateMod rateFree(true);
const kxParameterTypeValveLFOFade valveFade;
const kxParameterTypeStyleMix styleMix("Vintage", "Modern");
// The mapping is 1 / (2 - 1.9 * x): 0.5 at x = 0, 1 at 1 / 1.9 and 10 at x = 1.
const kxParameterTypeQ quality;
// The larger side always reads 100. The first half of the travel raises the left number from 50 to
// 100, the second half lowers the right one from 100 to 50.
const kxParameterTypeDelayRatio delayRatio;

// Prints into a buffer of the full text size. The '#' filling keeps bytes left from earlier calls
// from passing as printed text.
std::string display(const kxParameterType& type, float x)
{
    char text[kxParameterTextSize];
    std::memset(text, '#', sizeof text);
    type.getDisplayText(x, text, sizeof text);
    return text;
}

// Lets a case name the plain value it is about, such as 1500 Hz, instead of an opaque position.
float normalisedOf(const kxParameterTypeExp& type, float plain)
{
    return type.valueToNormalised(plain);
}

} // namespace

TEST(kxParameterType, EveryExampleTextOfTheTypes)
{
    struct Case
    {
        const kxParameterType* type;
        float x;
        const char* expected;
        const char* why;
    };
    // A text is the value, a blank and the unit, so a type without a unit ends in a blank.
    // Rounding differs by type: integer types round 63.5 up to 64, while a float of 62.5 follows
    // printf and prints 62.
    const Case cases[] = {
        {&biPercentLinear, 0.5f, "0 %", "a signed zero loses its sign below-zero ranges"},
        {&biPercentLinear, 0.51f, "+2 %", "a real sign is kept"},
        {&plusFromZero, 0.0f, "+0 %", "the sign rule applies only to ranges below zero"},
        {&levelDb, 0.85f, "-6.0 dB", "value, blank, unit"},
        {&noUnit, 0.42f, "42 ", "a type without unit keeps the blank"},
        {&semitones, 0.5f, "0 semi", "integer +0 loses its sign"},
        {&semitones, 1.0f, "+12 semi", ""},
        {&midiInt, 0.5f, "64 ", "63.5 rounds up"},
        {&onOffKind, 0.51f, "On ", ""},
        {&onOffKind, 0.5f, "Off ", "on only above 0.5"},
        {&channel, 0.0f, "Off ", "the first index shows the off text"},
        {&channel, 1.0f, "16 ", ""},
        {&note, 60.0f / 127.0f, "C3 ", "octave offset 3"},
        {&note, 61.0f / 127.0f, "C#3 ", ""},
        {&note, 0.0f, "C-2 ", ""},
        {&shape, 0.5f, "Sine ", "index 1"},
        {&shape, 0.0f, "Tri ", ""},
        {&sparse, 1.0f, "", "an index without item shows nothing, not even the blank"},
        {&gappy, 0.5f, "", "an empty piece is an item"},
        {&pan, 0.5f, "<C> ", ""},
        {&pan, 0.0f, "L 100 ", ""},
        {&pan, 1.0f, "R 100 ", ""},
        {&pan, 0.51f, "R 2 ", ""},
        {&percentKind, 0.5f, "50 %", ""},
        {&biPercent, 0.0f, "-100 %", ""},
        {&cutBoost, 0.5f, "0.0 dB", "cut/boost is linear with the sign rule"},
        {&fullRange, 0.0f, "20.0 Hz", "automatic format"},
        {&fullRange, 1.0f, "20.0 kHz", "scaled by a thousand, prefix k"},
        {&fullRange, 0.5f, "632 Hz", ""},
        {&fullRange, normalisedOf(fullRange, 1500.0f), "1.50 kHz", "1500 Hz"},
        {&fullRange, normalisedOf(fullRange, 2500.0f), "2.50 kHz", ""},
        {&fullRange, normalisedOf(fullRange, 440.0f), "440 Hz", ""},
        {&fullRange, normalisedOf(fullRange, 1000.0f), "1.00 kHz", ""},
        {&seconds, normalisedOf(seconds, 0.0125f), "12.5 ms", "prefix m below 1"},
        {&falling, 0.0f, "1000 Hz", "an exponential may fall"},
        {&zeroStart, 0.0f, "0 ms", "a zero-start time starts at 0"},
        {&zeroStart, 0.02f, "10 ms", "where the linear part meets the curve"},
        {&zeroStart, 1.0f, "10.0 s", ""},
        {&shortTimes, 0.5f, "32 ms", ""},
        {&shortTimes, std::log(0.997f / 0.001f) / std::log(1000.0f), "1.00 s", "seconds from 0.995 up"},
        {&fader, 1.0f, "0.0 dB", "+0.0 loses its sign"},
        {&fader, 0.0f, "-Inf dB", "below min the off text"},
        {&fader, 0.5f, "-12.0 dB", "half is 12 dB down"},
        {&boostFader, 1.0f, "+12.0 dB", ""},
        {&lfoRate, 0.0f, "0.01 Hz", ""},
        {&lfoRate, 0.5f, "1.00 Hz", ""},
        {&lfoRate, 1.0f, "10.0 Hz", "one decimal from 9.95 up"},
        {&rateSteps, 0.5f, "1 / 1 ", ""},
        {&rateSteps, 0.0f, "1 / 32 ", ""},
        {&rateSteps, 1.0f, "32 / 1 ", ""},
        {&rateSteps, 11.5f / 20.9f, "2 / 1 ", "a ratio of 1.5 printed with %.0f"},
        {&rateSteps, 4.5f / 20.9f, "1 / 8 ", ""},
        {&rateFree, 0.5f, "100.00 % ", ""},
        {&valveFade, 0.5f, "No Fade ", ""},
        {&valveFade, 1.0f, "20.00s fadein ", ""},
        {&valveFade, 0.25f, "5.00s fadeout ", ""},
        {&styleMix, 0.0f, "Vintage:100% Modern:0% ", ""},
        {&styleMix, 0.5f, "Vintage:100% Modern:100% ", ""},
        {&styleMix, 1.0f, "Vintage:0% Modern:100% ", ""},
        {&quality, 0.0f, "0.50 ", ""},
        {&quality, 0.5263f, "1.00 ", ""},
        {&quality, 1.0f, "10.00 ", ""},
        {&delayRatio, 0.0f, "50:100 ", ""},
        {&delayRatio, 0.5f, "100:100 ", ""},
        {&delayRatio, 1.0f, "100:50 ", ""},
        {&squaredMs, 0.5f, "62 ms", "62.5 printed to even, as printf does"},
        {&bendSemi, 0.25f, "-3.00 semi", ""},
        {&blockSizes, 1.0f, "4096 ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display(*c.type, c.x), c.expected) << "x = " << c.x << ": " << c.why;
}

TEST(kxParameterType, EveryExampleMappingToPlainValues)
{
    struct Case
    {
        const kxParameterType* type;
        float x;
        float expected;
        // A tolerance of 0 demands the exact value. It is used where the result is a whole step or
        // a fixed point such as 1 Hz in the middle of the LFO rate.
        float tolerance;
    };
    // Stepped types cut down where others round: 0.99 * 7 = 6.93 selects exponent 5 + 6 = 11,
    // hence 2048, and 4096 is reached only at the very end.
    const Case cases[] = {
        {&biPercentLinear, 0.25f, -50.0f, 1e-4f},
        {&squaredMs, 0.5f, 62.5f, 1e-4f},
        {&bendSemi, 0.25f, -3.0f, 1e-5f},
        {&bendSemi, 1.0f, 12.0f, 1e-5f},
        {&powerPercent, 0.5f, 1000.0f * std::pow(0.5f, 3.321928f), 1e-2f},
        {&blockSizes, 0.0f, 32.0f, 0.0f},
        {&blockSizes, 0.99f, 2048.0f, 0.0f},
        {&blockSizes, 1.0f, 4096.0f, 0.0f},
        {&fullRange, 0.5f, 632.456f, 0.01f},
        {&falling, 1.0f, 20.0f, 1e-3f},
        {&variable, 0.5f, 100.0f * (std::exp(1.5f) - 1.0f) / (std::exp(3.0f) - 1.0f), 1e-3f},
        {&variableLinear, 0.3f, 30.0f, 1e-4f},
        {&variablePower, 0.5f, 100.0f * (std::exp(0.75f) - 1.0f) / (std::exp(3.0f) - 1.0f), 1e-3f},
        {&zeroStart, 0.0f, 0.0f, 0.0f},
        {&zeroStart, 0.01f, 0.005f, 1e-6f},
        {&zeroStart, 0.02f, 0.01f, 1e-5f},
        {&zeroStart, 1.0f, 10.0f, 1e-3f},
        {&shortTimes, 0.5f, 0.0316228f, 1e-5f},
        {&fader, 0.0f, -200.0f, 0.0f},
        {&fader, 0.5f, -12.0412f, 1e-3f},
        {&boostFader, 1.0f, 12.0f, 1e-5f},
        {&lfoRate, 0.0f, 0.01f, 1e-5f},
        {&lfoRate, 0.5f, 1.0f, 0.0f},
        {&lfoRate, 1.0f, 10.0f, 1e-4f},
        {&lfoRate, 0.75f, 1.0f + 0.25f * (1.98f + 64.08f * 0.0625f), 1e-4f},
        {&rateSteps, 0.5f, 1.0f, 0.0f},
        {&rateSteps, 0.0f, 1.0f / 32.0f, 0.0f},
        {&rateSteps, 1.0f, 32.0f, 0.0f},
        {&rateFree, 0.0f, 1.0f / 32.0f, 1e-6f},
        {&rateFree, 1.0f, 32.0f, 1e-4f},
        {&quality, 0.0f, 0.5f, 1e-6f},
        {&quality, 1.0f, 10.0f, 1e-4f},
        {&midiInt, 0.5f, 64.0f, 0.0f},
        {&pan, 0.75f, 150.0f, 1e-4f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.type->normalisedToValue(c.x), c.expected, c.tolerance) << "x = " << c.x;
}

TEST(kxParameterType, EveryExampleOfParsingTypedTexts)
{
    struct Case
    {
        const kxParameterType* type;
        const char* text;
        // The value before the edit. Many types return it when the text holds no number, so a
        // typing error leaves the parameter where it was.
        float current;
        float expected;
        float tolerance;
        const char* why;
    };
    // The position of 1500 Hz in 20..20000: ln 75 / ln 1000, about 0.625. Three spellings of the
    // same frequency must all land on it.
    const float exp1500 = std::log(1500.0f / 20.0f) / std::log(1000.0f);
    // Exponential types guess a missing prefix. In 20..20000 the text "-10" reads as 10, lies
    // below the range and becomes 10000. A note is (octave + 2) * 12 + semitone under the usual
    // offset of 3, so "B2" is 4 * 12 + 11 = 59 and "a-1" is 12 + 9 = 21. A delay ratio a:b with a
    // below b gives a / b - 0.5, otherwise 1.5 - b / a.
    const Case cases[] = {
        {&zeroTo200, "abc", 0.3f, 0.3f, 1e-6f, "no number keeps the current value"},
        {&zeroTo200, "250", 0.3f, 1.0f, 0.0f, "clamped to max"},
        {&zeroTo200, "-5", 0.3f, 0.0f, 0.0f, "clamped to min"},
        {&zeroTo200, "  50 apples", 0.3f, 0.25f, 1e-6f, "leading blanks, trailing text"},
        {&zeroTo200, "1e2", 0.3f, 0.5f, 1e-6f, "an exponent"},
        {&zeroTo200, "nan", 0.3f, 0.3f, 1e-6f, "nan is no number"},
        {&flat, "7", 0.3f, 0.0f, 0.0f, "min equal to max answers 0"},
        {&midiInt, "64", 0.0f, 64.0f / 127.0f, 1e-6f, ""},
        {&midiInt, "500", 0.0f, 1.0f, 0.0f, ""},
        {&midiInt, "x", 0.5f, 64.0f / 127.0f, 1e-6f, "keeps the current index"},
        {&semitones, "-3", 0.5f, 9.0f / 24.0f, 1e-6f, ""},
        {&onOffKind, "On", 0.0f, 1.0f, 0.0f, ""},
        {&onOffKind, "1", 0.0f, 1.0f, 0.0f, ""},
        {&onOffKind, "on", 0.0f, 1.0f, 0.0f, ""},
        {&onOffKind, "no", 0.0f, 1.0f, 0.0f, "it holds an n"},
        {&onOffKind, "Off", 1.0f, 0.0f, 0.0f, ""},
        {&onOffKind, "0", 1.0f, 0.0f, 0.0f, ""},
        {&onOffKind, "", 1.0f, 0.0f, 0.0f, ""},
        {&onOffKind, "yes", 1.0f, 0.0f, 0.0f, ""},
        {&onOffKind, nullptr, 1.0f, 0.0f, 0.0f, "an absent text"},
        {&channel, "Off", 0.7f, 0.0f, 0.0f, "the first index, not the current value"},
        {&channel, "8", 0.0f, 0.5f, 1e-6f, ""},
        {&note, "C#3", 0.0f, 61.0f / 127.0f, 1e-6f, ""},
        {&note, "Db3", 0.0f, 61.0f / 127.0f, 1e-6f, ""},
        {&note, "B2", 0.0f, 59.0f / 127.0f, 1e-6f, ""},
        {&note, "60", 0.0f, 60.0f / 127.0f, 1e-6f, "a plain note number"},
        {&note, "a-1", 0.0f, 21.0f / 127.0f, 1e-6f, "lower case, negative octave"},
        {&note, " C3", 0.0f, 60.0f / 127.0f, 1e-6f, ""},
        {&note, "C", 0.3f, 0.3f, 0.0f, "no octave keeps the current value"},
        {&note, "-", 0.3f, 1.0f, 0.0f, "the end beyond the notes"},
        {&note, "Cb4", 0.0f, 4.0f / 127.0f, 1e-6f, "a negative semitone reads the number as a note"},
        {&shape, "s", 0.0f, 1.0f, 0.0f, ""},
        {&shape, "SINE", 0.0f, 1.0f, 0.0f, ""},
        {&shape, "t", 1.0f, 0.0f, 0.0f, ""},
        {&shape, " S i n e", 0.0f, 1.0f, 0.0f, "blanks are skipped on both sides"},
        {&shape, "x", 0.3f, 0.3f, 0.0f, "nothing matches"},
        {&pan, "L 50", 0.5f, 0.25f, 1e-6f, ""},
        {&pan, "R 50", 0.5f, 0.75f, 1e-6f, ""},
        {&pan, "r50", 0.5f, 0.75f, 1e-6f, ""},
        {&pan, "C", 0.1f, 0.5f, 0.0f, ""},
        {&pan, "-100", 0.5f, 0.0f, 1e-6f, "a minus is the left side"},
        {&pan, "", 0.1f, 0.5f, 0.0f, "nothing to read after an empty text"},
        {&fullRange, "1k5", 0.0f, exp1500, 1e-5f, ""},
        {&fullRange, "1.5k", 0.0f, exp1500, 1e-5f, ""},
        {&fullRange, "1500 Hz", 0.0f, exp1500, 1e-5f, ""},
        {&fullRange, "0,5 k", 0.0f, std::log(25.0f) / std::log(1000.0f), 1e-5f, ""},
        {&fullRange, "abc", 0.4f, 0.4f, 0.0f, ""},
        {&fullRange, "", 0.4f, 0.4f, 0.0f, ""},
        {&fullRange, "-10", 0.0f, std::log(500.0f) / std::log(1000.0f), 1e-5f, "read as 10, below range, 10000"},
        {&highHz, "2", 0.0f, std::log(2.0f) / std::log(20.0f), 1e-5f, "2 reads 2000"},
        {&lowHz, "5000", 0.0f, 1.0f, 1e-6f, "5000 / 1000 lies below min, so max (not 5)"},
        {&zeroStart, "5 ms", 0.5f, 0.01f, 1e-6f, "on the linear part"},
        {&shortTimes, "250 ms", 0.0f, std::log(250.0f) / std::log(1000.0f), 1e-5f, ""},
        {&shortTimes, "0.25", 0.0f, std::log(250.0f) / std::log(1000.0f), 1e-5f, "the same time in seconds"},
        {&shortTimes, "0", 0.5f, 0.0f, 0.0f, ""},
        {&fader, "-6", 0.0f, 0.7079458f, 1e-5f, ""},
        {&fader, "-120", 0.5f, 0.0f, 0.0f, "below min"},
        {&fader, "+3", 0.0f, 1.0f, 1e-6f, "above max is max"},
        {&lfoRate, "1", 0.0f, 0.5001f, 1e-4f, "four Newton steps"},
        {&lfoRate, "0.01", 0.5f, 0.0f, 1e-6f, ""},
        {&lfoRate, "20", 0.5f, 1.0f, 0.0f, ""},
        {&lfoRate, "abc", 0.3f, 0.3f, 1e-5f, ""},
        {&rateSteps, "0.25", 0.5f, 0.25f, 0.0f, "linear over 0..1"},
        {&rateSteps, "abc", 0.5f, 0.5f, 0.0f, "keeps the current value"},
        {&quality, "1", 0.0f, 1.0f / 1.9f, 1e-6f, ""},
        {&quality, "0.1", 0.5f, 0.0f, 0.0f, ""},
        {&quality, "20", 0.5f, 1.0f, 0.0f, ""},
        {&delayRatio, "100:75", 0.0f, 0.75f, 1e-6f, ""},
        {&delayRatio, "75:100", 0.0f, 0.25f, 1e-6f, ""},
        {&delayRatio, "100:50", 0.0f, 1.0f, 0.0f, ""},
        {&delayRatio, "0:0", 0.5f, 0.0f, 0.0f, ""},
        {&delayRatio, "abc", 0.3f, 0.3f, 0.0f, "nothing read"},
        {&delayRatio, "80", 0.3f, 0.3f, 1e-6f, "b stays 100: 80 / 100 - 0.5"},
        {&variable, "abc", 0.7f, 0.0f, 0.0f, "the variable curves answer 0 for no number"},
        {&variable, "500", 0.3f, 1.0f, 0.0f, ""},
        {&bendSemi, "-12", 0.5f, 0.0f, 1e-6f, ""},
        {&bendSemi, "3", 0.5f, 0.75f, 1e-6f, ""},
        {&bendSemi, "30", 0.5f, 1.0f, 0.0f, ""},
        {&squaredMs, "62.5", 0.0f, 0.5f, 1e-6f, ""},
        {&blockSizes, "1024", 0.0f, 5.0f / 7.0f, 1e-6f, ""},
        {&blockSizes, "0", 0.5f, 0.0f, 0.0f, "the log of 0 is held at the low end"},
    };
    // The message replaces an absent text because streaming a null char pointer is not allowed.
    for (const auto& c : cases)
        EXPECT_NEAR(c.type->textToNormalised(c.text, c.current), c.expected, c.tolerance)
            << "\"" << (c.text ? c.text : "(absent)") << "\": " << c.why;
    EXPECT_EQ(percentKind.textToNormalised("50", 0.0f), 0.5f);
}

// Checks that parsing is the inverse of the mapping. Only types whose parser works on the plain
// value belong in the list; the stepped LFO ratio, for one, reads "0.25" as a position.
TEST(kxParameterType, PrintedPlainValuesParseBackToTheSameNormalisedValue)
{
    const kxParameterType* types[] = {&squaredMs, &bendSemi,       &powerPercent,  &fullRange,      &lowHz,
                                      &variable,  &variableLinear, &variablePower, &shortTimes,     &fader,
                                      &lfoRate,   &quality,        &tableLowHz,    &biPercentLinear};
    for (const kxParameterType* type : types)
        for (float x : {0.1f, 0.3f, 0.55f, 0.8f, 0.95f})
        {
            char text[64];
            // Prints the plain value with seven digits instead of using the display text, whose
            // rounding to one or two decimals would lose more than the tolerance allows. No unit
            // is added, so the parser sees a bare number.
            kxFormat(text, sizeof text, "%.7g", static_cast<double>(type->normalisedToValue(x)));
            // The tolerance leaves room for the iterative inverse of the LFO rate and for the
            // interpolated table.
            EXPECT_NEAR(type->textToNormalised(text, 0.0f), x, 2e-3f)
                << text << " of type code " << type->getTypeCode();
        }
}

TEST(kxParameterType, StepsIndicesAndFineAndCoarseMoves)
{
    // 0.5 * 127 = 63.5 rounds to 64, the same index the display text shows.
    EXPECT_EQ(midiInt.normalisedToIndex(0.5f), 64);
    EXPECT_EQ(midiInt.normalisedToIndex(1.0f), 127);
    EXPECT_EQ(midiInt.indexToNormalised(64), static_cast<float>(64.0 / 127.0));
    // Indices beyond either end are held at 1 and 0, so callers need not check the range first.
    EXPECT_EQ(midiInt.indexToNormalised(200), 1.0f);
    EXPECT_EQ(midiInt.indexToNormalised(-3), 0.0f);
    // The index rounds, so exactly 0.5 counts as 1 here, whereas the display text turns to "On"
    // only above 0.5.
    EXPECT_EQ(onOffKind.normalisedToIndex(0.5f), 1);
    EXPECT_EQ(onOffKind.normalisedToIndex(0.49f), 0);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast.
    EXPECT_EQ(midiInt.normalisedToIndex(std::nanf("")), 0) << "a NaN value has no undefined cast";

    // Arguments are the value, the number of ticks and the mode. A fine tick on a continuous type
    // is 0.005, so three ticks give 0.515.
    EXPECT_NEAR(zeroTo200.stepValue(0.5f, 3, 0), 0.515f, 1e-6f);
    EXPECT_NEAR(zeroTo200.stepValue(0.5f, 3, 1), 0.515f, 1e-6f) << "mode 1 steps finely";
    // Mode 2 takes the coarse step, and the result is held at the ends: 0.98 and 0.02 both lie
    // within one coarse tick of a limit.
    EXPECT_EQ(zeroTo200.stepValue(0.98f, 1, 2), 1.0f);
    EXPECT_EQ(zeroTo200.stepValue(0.02f, -1, 2), 0.0f);
    // On a stepped type a tick moves whole indices: 0.5 is index 12 of 24, and 12 more reach the
    // end. The fine move below reaches 13 of 24.
    EXPECT_EQ(semitones.stepValue(0.5f, 1, 2), 1.0f) << "a coarse step of 12 semitones";
    EXPECT_NEAR(semitones.stepValue(0.5f, 1, 0), 13.0f / 24.0f, 1e-6f);
    // Two billion ticks of 12 steps make 24 billion, beyond a 32-bit integer, so the product needs
    // a wider type or an earlier limit.
    EXPECT_EQ(semitones.stepValue(0.5f, 2000000000, 2), 1.0f) << "huge tick counts do not overflow";
}

TEST(kxParameterType, TypeCodesAndSharedProperties)
{
    struct Case
    {
        const kxParameterType* type;
        std::int32_t code;
    };
    // The code names a family, not a class: an interpolated type answers with the code of the type
    // it wraps, and several special mappings all answer kxCodeFloat.
    const Case cases[] = {
        {&zeroTo200, kxCodeFloat},     {&squaredMs, kxCodeSquared},   {&bendSemi, kxCodeBiSquared},
        {&powerPercent, kxCodePower},  {&blockSizes, kxCodePot},      {&fader, kxCodedB},
        {&cutBoost, kxCodeCutBoost},   {&fullRange, kxCodeExp},       {&variable, kxCodeExp},
        {&variablePower, kxCodeExp},   {&zeroStart, kxCodeSec},       {&midiInt, kxCodeInt},
        {&percentKind, kxCodePercent}, {&biPercent, kxCodeBiPercent}, {&pan, kxCodePan},
        {&onOffKind, kxCodeOnOff},     {&channel, kxCodeOff123},      {&note, kxCodeNote},
        {&shape, kxCodeString},        {&tableLowHz, kxCodeExp},      {&tableFader, kxCodedB},
        {&lfoRate, kxCodeFloat},       {&rateSteps, kxCodeFloat},     {&valveFade, kxCodeFloat},
        {&styleMix, kxCodeFloat},      {&quality, kxCodeFloat},       {&delayRatio, kxCodeFloat},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.type->getTypeCode(), c.code);
        // The normalised interface is the same for all types, whatever the plain range is.
        EXPECT_EQ(c.type->getLowEnd(), 0.0f);
        EXPECT_EQ(c.type->getHighEnd(), 1.0f);
        EXPECT_EQ(c.type->getMinimum(), 0.0f);
        EXPECT_EQ(c.type->getUpperBound(), 1.0f);
    }
    EXPECT_TRUE(zeroTo200.getFlag());
    EXPECT_FALSE(fader.getFlag()) << "decibel types are built with the flag off";
    EXPECT_EQ(onOffKind.getNumSteps(), 1);
    EXPECT_EQ(zeroTo200.getNumSteps(), 0);
    // The first index is the plain value of index position 0, so callers must not assume that
    // counting starts at 0.
    EXPECT_EQ(semitones.getFirstIndex(), -12);
    EXPECT_STREQ(fullRange.getUnit(), "Hz");
    // For this type the format slot holds the off text, so it is not a pattern to hand to a print
    // function.
    EXPECT_STREQ(channel.getFormat(), "Off");
}

TEST(kxParameterType, MenuItemsAndTheirReplacement)
{
    // A local object, because setItems changes it; the shared menu types must stay as the other
    // tests expect them.
    kxParameterTypeString menu("Tri|Sine", -1);
    std::int32_t count = 0;
    const char* const* items = menu.getStringList(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[0], "Tri");
    EXPECT_STREQ(items[1], "Sine");
    EXPECT_EQ(menu.getNumSteps(), 1);

    // -1 counts the items anew: three items make two steps, so x = 1 now selects index 2.
    menu.setItems("Out|In|Both", -1);
    EXPECT_EQ(menu.getNumSteps(), 2);
    EXPECT_EQ(display(menu, 1.0f), "Both ");

    // With 0 steps no item list is kept, while the count of two steps remains. The values keep
    // their grid but have no texts.
    menu.setItems("X|Y", 0);
    EXPECT_EQ(menu.getStringList(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(menu.getNumSteps(), 2) << "steps 0 keeps the step count";
    EXPECT_EQ(display(menu, 1.0f), "");

    menu.setItems("", -1);
    EXPECT_EQ(menu.getNumSteps(), 0) << "no items, no steps, never a negative count";

    std::int32_t gaps = 0;
    gappy.getStringList(&gaps);
    // The empty piece between the two bars counts as an item, which keeps "B" at index 2 and
    // therefore at position 1.0.
    EXPECT_EQ(gaps, 3);
    EXPECT_EQ(gappy.textToNormalised("b", 0.0f), 1.0f);
}

TEST(kxParameterType, TheNoteOctaveOffsetChangesTextsButParsingKeepsBaseThree)
{
    // The offset is static, so this changes every note type in the process until it is set back at
    // the end of the block.
    kxParameterTypeNote::setOctaveOffset(0);
    EXPECT_EQ(display(note, 60.0f / 127.0f), "60 ");
    // With offset 0 notes print as numbers, yet typed names are still understood with an offset of
    // 3: (3 + 2) * 12 = 60.
    EXPECT_NEAR(note.textToNormalised("C3", 0.0f), 60.0f / 127.0f, 1e-6f);
    // With offset 4 printing and typing shift together, so note 60 is "C4" in both directions.
    kxParameterTypeNote::setOctaveOffset(4);
    EXPECT_EQ(display(note, 60.0f / 127.0f), "C4 ");
    EXPECT_NEAR(note.textToNormalised("C4", 0.0f), 60.0f / 127.0f, 1e-6f);
    // Restores the value the other tests rely on; their expected texts have note 60 as "C3".
    kxParameterTypeNote::setOctaveOffset(3);

    // First index -1 and 128 steps, so the range ends at note 127 and the index without a note
    // lies at the low end. In the shared note type a typed "-" goes to 1.0 instead.
    const kxParameterTypeNote below(-1, 128);
    EXPECT_EQ(below.textToNormalised("-", 0.5f), 0.0f) << "a range below note 0 has its '-' at 0";
    EXPECT_EQ(display(below, 0.0f), "- ");
}

TEST(kxParameterType, AnInterpolatedTypeReadsItsTableAndHoldsValuesOutsideIt)
{
    const float first = lowHz.normalisedToValue(0.0f);
    const float second = lowHz.normalisedToValue(0.01f);
    // 0.005 lies half way between the table points at 0 and 0.01, so the result is the mean of the
    // two and not the value of the exponential itself.
    EXPECT_NEAR(tableLowHz.normalisedToValue(0.005f), 0.5f * (first + second), 1e-3f);
    EXPECT_NEAR(tableLowHz.normalisedToValue(1.0f), 1000.0f, 0.05f);
    // Positions outside 0..1 have no table entry and must be held at the ends. NaN is treated like
    // 0, since it cannot be turned into a table index.
    EXPECT_EQ(tableLowHz.normalisedToValue(1.5f), tableLowHz.normalisedToValue(1.0f));
    EXPECT_EQ(tableLowHz.normalisedToValue(-0.5f), tableLowHz.normalisedToValue(0.0f));
    EXPECT_EQ(tableLowHz.normalisedToValue(std::nanf("")), tableLowHz.normalisedToValue(0.0f));
    EXPECT_EQ(display(tableFader, 0.0f), "-Inf dB");
    EXPECT_EQ(rateSteps.normalisedToValue(3.0f), 32.0f) << "ratio steps past 1 stay on the last step";
    EXPECT_EQ(rateSteps.normalisedToValue(-1.0f), 1.0f / 32.0f);
}

TEST(kxParameterType, AMeasuredCurveRunsStraightBetweenItsPointsAndHoldsItsEnds)
{
    // Pairs of position and plain value, with the positions rising. The spacing is uneven, so each
    // segment has its own slope.
    static const kxMeasurement points[] = {{0.0f, 0.001f}, {0.1f, 0.01f}, {0.5f, 0.5f}, {1.0f, 25.0f}};
    const kxParameterTypeCustomMeasurements times("s", "%.2f", points, 4);
    struct Case
    {
        float x;
        float seconds;
        const char* why;
    };
    // Half way along the second segment, x = 0.3, the value is 0.01 + 0.5 * (0.5 - 0.01) = 0.255.
    // In the last one, x = 0.75 gives 0.5 + 0.5 * 24.5 = 12.75.
    const Case cases[] = {
        {-0.5f, 0.001f, "below the first point: its value"},  {0.0f, 0.001f, "the first point"},
        {0.05f, 0.0055f, "half way along the first segment"}, {0.1f, 0.01f, "a point ends the segment it closes"},
        {0.3f, 0.255f, "half way along the second segment"},  {0.75f, 12.75f, "half way along the last segment"},
        {1.5f, 25.0f, "beyond the last point: its value"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(times.normalisedToValue(c.x), c.seconds, 1e-5f) << c.why;
    // The plain range comes from the first and last points; the constructor gets no separate
    // limits.
    EXPECT_EQ(times.getMin(), 0.001f);
    EXPECT_EQ(times.getMax(), 25.0f);
    EXPECT_EQ(display(times, 0.75f), "12.75 s");
    EXPECT_NEAR(times.textToNormalised("12.75", 0.0f), 0.75f, 1e-5f) << "a typed time goes back along the curve";
    EXPECT_EQ(times.textToNormalised("soon", 0.4f), 0.4f) << "no number keeps the value";
}

TEST(kxParameterType, ALinearDecibelTypeStoresTheGainItself)
{
    // A send level: the normalised value is the gain the send applies.
    struct Case
    {
        const char* text;
        float current;
        float expected;
        const char* why;
    };
    // The stored value can be used as a factor without conversion. Typed levels pass through
    // 10^(dB / 20) and are held at 1; -200 lies below the minimum of -100 and becomes 0, not a
    // tiny gain.
    const Case cases[] = {
        {"-6", 1.0f, 0.50118723f, "10^(-6/20)"},
        {"0", 0.2f, 1.0f, "max is unity gain"},
        {"+3", 0.2f, 1.0f, "held at max"},
        {"-200", 1.0f, 0.0f, "below min is off"},
        {"none", 0.25f, 0.25f, "no number keeps the current value"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sendLevel.textToNormalised(c.text, c.current), c.expected, 1e-6f) << c.text << ": " << c.why;

    EXPECT_NEAR(sendLevel.normalisedToValue(0.5f), -6.0206f, 1e-3f) << "half the gain is 6 dB down, not 12";
    // The logarithm of 0 has no finite value, so position 0 answers a fixed level below min, and
    // that level selects the off text.
    EXPECT_EQ(sendLevel.normalisedToValue(0.0f), -200.0f);
    EXPECT_EQ(display(sendLevel, 0.0f), "-Inf dB");
    EXPECT_EQ(display(sendLevel, 0.5f), "-6.0 dB");
    // The direct inverse must agree with the parsed "-6" above, so that automation and typing
    // store the same gain.
    EXPECT_NEAR(sendLevel.valueToNormalised(-6.0f), 0.50118723f, 1e-6f);
    EXPECT_EQ(sendLevel.getTypeCode(), kxCodedB);
}

TEST(kxParameterType, TheInversesWithoutParsing)
{
    EXPECT_NEAR(zeroTo200.valueToNormalised(50.0f), 0.25f, 1e-6f);
    EXPECT_NEAR(squaredMs.valueToNormalised(62.5f), 0.5f, 1e-6f);
    // A negative value has no real square root, so it must be caught before the root is taken. The
    // logarithm below has the same need.
    EXPECT_EQ(squaredMs.valueToNormalised(-5.0f), 0.0f);
    // 256 is 2^8, three steps above the lowest exponent: (8 - 5) / 7.
    EXPECT_NEAR(blockSizes.valueToNormalised(256.0f), 3.0f / 7.0f, 1e-6f);
    EXPECT_NEAR(fullRange.valueToNormalised(632.456f), 0.5f, 1e-5f);
    EXPECT_EQ(fullRange.valueToNormalised(-1.0f), 0.0f);
    // The answer is 0 although 500 lies inside 1000..20. Code that needs the way back must not use
    // a falling range.
    EXPECT_EQ(falling.valueToNormalised(500.0f), 0.0f) << "a falling range has no inverse";
    // 10^(-6 / 40) = 0.708: the divisor is 40 because the fader squares its position.
    EXPECT_NEAR(fader.valueToNormalised(-6.0f), 0.7079458f, 1e-5f);
    EXPECT_EQ(fader.valueToNormalised(-150.0f), 0.0f);
    EXPECT_EQ(fader.valueToNormalised(10.0f), 1.0f);
}

TEST(kxParameterType, ExponentialTextsOfValuesWithoutAPrefixEnd)
{
    // A range below zero prints values below zero; the automatic prefix search must
    // stop at the smallest prefix rather than scale forever.
    const kxParameterTypeExp negative("Hz", nullptr, -10.0f, -1000.0f);
    // The middle of this range is -10 * 100^0.5 = -100. It stays below 1 however often it is
    // multiplied by a thousand.
    const std::string text = display(negative, 0.5f);
    // "p" is the last prefix tried, so the text must end there. Only the ending is checked, not
    // the digits.
    EXPECT_EQ(text.substr(text.size() - 4), " pHz") << text;
}

TEST(kxParameterType, EveryTextWriteStaysInsideTheStatedBuffer)
{
    const kxParameterType* types[] = {
        &midiInt,  &semitones, &biPercentLinear, &levelDb,    &onOffKind, &channel,   &note,     &shape,
        &pan,      &fullRange, &zeroStart,       &fader,      &lfoRate,   &rateSteps, &rateFree, &valveFade,
        &styleMix, &quality,   &delayRatio,      &tableFader, &cutBoost,  &seconds};
    // Size 0 allows no write at all, 1 leaves room for the terminator alone, and the others cut
    // most texts in the middle.
    for (const kxParameterType* type : types)
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{7}})
        {
            for (float x : {0.0f, 0.3f, 0.5f, 1.0f})
            {
                // Larger than any size passed in, so an overrun lands in bytes the test owns and
                // shows as a changed '#'.
                char buffer[32];
                std::memset(buffer, '#', sizeof buffer);
                type->getDisplayText(x, buffer, size);
                for (std::size_t i = size; i < sizeof buffer; ++i)
                    ASSERT_EQ(buffer[i], '#')
                        << "code " << type->getTypeCode() << " wrote byte " << i << " of a buffer of " << size;
                // With size 0 nothing was written, so there is no terminator for strlen to find.
                if (size > 0)
                {
                    EXPECT_LT(std::strlen(buffer), size);
                }
                std::memset(buffer, '#', sizeof buffer);
                type->valueToText(x, buffer, size);
                // Value and unit share one buffer, each with a half of 16 bytes. The cap keeps the
                // stated unit size within its half if larger sizes are added to the list.
                type->getUnitText(x, buffer + 16, size < 16 ? size : 16);
                // Covers the gap after the value text up to the unit's half, so it catches a value
                // that ran over.
                for (std::size_t i = size; i < 16; ++i)
                    ASSERT_EQ(buffer[i], '#');
            }
        }
    // Two names and two numbers make this a long text; at full size it must come out uncut. At
    // 0.25 the second share is 50 %, the first still 100 %.
    EXPECT_EQ(display(styleMix, 0.25f).size(), std::strlen("Vintage:100% Modern:50% "));
}

TEST(kxParameterType, TextsDoNotFollowTheCLocale)
{
    // Systems spell the same locale differently, so several names are tried. Each of these locales
    // uses a comma as the decimal mark.
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    // Copied into a string because later setlocale calls may overwrite the returned text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : candidates)
        if (std::setlocale(LC_ALL, name))
        {
            chosen = name;
            break;
        }
    // scripts/install-deps provides de_DE.UTF-8; without it this test would prove nothing.
    ASSERT_NE(chosen, nullptr) << "no locale with a decimal comma is installed (run scripts/install-deps)";
    // Both directions run while the comma locale is active. A parser that followed it would stop
    // at the point in "50.5" and return 50 / 200 = 0.25 instead of 0.2525.
    const std::string text = display(levelDb, 0.85f);
    const float parsed = zeroTo200.textToNormalised("50.5", 0.0f);
    // Restored before the checks, so that a failure cannot leave the comma locale active for later
    // tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "-6.0 dB") << chosen;
    EXPECT_NEAR(parsed, 0.2525f, 1e-6f) << chosen;
}
