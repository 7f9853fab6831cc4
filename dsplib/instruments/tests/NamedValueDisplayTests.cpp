// Parameter types that show fixed words at special values: shapes, pole crossfades, step
// gates over the percent type, and the squared decay whose top reads "OFF".
#include <gtest/gtest.h>

#include <string>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/instruments/shared/ParameterTypeStringStepSeqNote.h"
#include "dsplib/instruments/shared/NamedValueDisplay.h"

using namespace Fenn::Q7M;

namespace {

template <class T>
std::string valueText(const T& type, float x)
{
    // The buffer starts zeroed, so a type that writes nothing reads as an empty string. The return
    // builds a std::string, a copy that outlives the local array.
    char text[kxParameterTextSize] = {};
    type.valueToText(x, text, sizeof text);
    return text;
}

template <class T>
std::string displayText(const T& type, float x)
{
    char text[kxParameterTextSize] = {};
    type.getDisplayText(x, text, sizeof text);
    return text;
}

using Percent1 = SpecialParameterDisplay<kxParameterTypePercent, 1>;
using Percent2 = SpecialParameterDisplay<kxParameterTypePercent, 2>;
using Percent3 = SpecialParameterDisplay<kxParameterTypePercent, 3>;

} // namespace

TEST(SpecialParameterDisplay, SpecialValuesReadAsTheirWordsAndOthersAsTheBaseType)
{
    // Values and words pair up by position: 0.0 with "Triangle", 0.5 with "Saw", 1.0 with
    // "Square". The remaining arguments serve the base type, which shows 0.49 as 0 + 0.49 x 100 =
    // "49".
    const Percent3 shape({0.0f, 0.5f, 1.0f}, {"Triangle", "Saw", "Square"}, "%.0f", "%", 0.0f, 100.0f);
    const Percent1 gate({1.0f}, {"Legato"}, "%.0f", "%", 0.0f, 100.0f);
    struct Case
    {
        const kxParameterType* type;
        float value;
        const char* text;
        const char* display;
    };
    // The gate's 0.99999 guards the match's precision: it is 99.999 %, which "%.0f" rounds to
    // "100", yet it must not read "Legato". A word also carries no unit in the display text, while
    // a number gets " %".
    const Case cases[] = {
        {&shape, 0.5f, "Saw", "Saw"},  {&shape, 0.0f, "Triangle", "Triangle"}, {&shape, 1.0f, "Square", "Square"},
        {&shape, 0.49f, "49", "49 %"}, {&gate, 1.0f, "Legato", "Legato"},      {&gate, 0.99999f, "100", "100 %"},
        {&gate, 0.5f, "50", "50 %"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(valueText(*c.type, c.value), c.text) << c.value;
        EXPECT_EQ(displayText(*c.type, c.value), c.display) << c.value;
    }
}

TEST(SpecialParameterDisplay, TypedWordsGiveTheirValuesAndNumbersGoToTheBaseType)
{
    const Percent2 poles({0.0f, 1.0f}, {"2 Poles", "4 Poles"}, "%.0f", "%", 0.0f, 100.0f);
    EXPECT_EQ(poles.textToNormalised("4 Poles", 0.3f), 1.0f);
    EXPECT_EQ(poles.textToNormalised("2 Poles", 0.3f), 0.0f);
    EXPECT_NEAR(poles.textToNormalised("25", 0.3f), 0.25f, 1e-6f);
    // No word matches, so the text goes to the percent type, which reads the leading 4 as 4 %,
    // giving 0.04.
    EXPECT_NEAR(poles.textToNormalised("4 poles", 0.3f), 0.04f, 1e-6f) << "the words are matched byte for byte";
}

TEST(SpecialParameterDisplay, TheSquaredDecayReadsOffAtItsTopWithTheBasesArguments)
{
    const SpecialParameterDisplay<kxParameterTypeSquared, 1> decay({1.0f}, {"OFF"}, "%.2f", "ms", 10.0f, 5000.0f);
    EXPECT_EQ(displayText(decay, 1.0f), "OFF");
    // Halfway, the squared curve gives 10 + 0.5 x 0.5 x (5000 - 10) = 1257.5 ms.
    EXPECT_EQ(displayText(decay, 0.5f), "1257.50 ms");
    EXPECT_EQ(decay.textToNormalised("OFF", 0.2f), 1.0f);
    EXPECT_NEAR(decay.normalisedToValue(0.5f), 1257.5f, 0.01f);
}

TEST(StepSeqNoteMenu, ItemsReadAsNotesFromC0ThenTieAndNone)
{
    const ParameterTypeStringStepSeqNote type;
    std::int32_t count = 0;
    const char* const* items = type.getStringList(&count);
    ASSERT_EQ(count, ParameterTypeStringStepSeqNote::numItems);
    // 129 is also the index of "None" below: the step count is the highest index, not the number
    // of items.
    EXPECT_EQ(type.getNumSteps(), 129);
    // The octave is the index divided by 12: 60 gives C5, and 127 = 10 x 12 + 7 gives G10. The two
    // items past the notes follow directly at 128 and 129.
    const std::pair<int, const char*> cases[] = {{0, "C0"},    {1, "C#0"},   {60, "C5"},
                                                 {127, "G10"}, {128, "Tie"}, {129, "None"}};
    for (const auto& [index, text] : cases)
    {
        EXPECT_STREQ(items[index], text) << index;
        EXPECT_EQ(valueText(type, type.indexToNormalised(index)), text) << index;
    }
}
