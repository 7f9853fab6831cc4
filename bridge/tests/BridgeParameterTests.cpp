/*
 * Checks how module parameters map onto library parameters: names, defaults, steps, styles,
 * ranges, texts and parsing. Indices 0 to 4 are answered by the engine's base class, and 5 + k by
 * the library descriptor of parameter k. Where there is no descriptor, the bridge gives a fixed
 * answer or falls back to the base, and the tables below pin down which. The last two tests cover
 * a type that changes with the effect's state and indices outside the library's tables.
 */
#include "BridgeFixture.h"

#include <string>
#include <utility>

using namespace BridgeTests;
using Znt::ZntEffect;
using Znt::ZntPlugin;

TEST_F(BridgeTest, LibraryParametersFollowTheFiveEffectParametersByTheirLabels)
{
    auto module = make<RecordingModule>();
    // 5 common parameters plus 12 of the library make 17, so the valid indices run from 0 to 16.
    EXPECT_EQ(module->getNumParameters(), 17) << "12 library parameters, further ones included, after 5";
    const char* common[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused"};
    for (int i = 0; i < ZntEffect::NumEffectParameters; ++i)
        EXPECT_EQ(module->getParameterName(i), common[i]);
    EXPECT_EQ(module->getParameterName(at(RecordingEffect::Mode)), "Mode");
    EXPECT_EQ(module->getParameterName(at(RecordingEffect::Time)), "Delay") << "the label, not the key \"Time\"";
    EXPECT_EQ(module->getParameterName(at(RecordingEffect::Spare)), "Spare")
        << "a further parameter is a module parameter";
    // This index lies within the library's count but has no descriptor, so it passes the range
    // check and still ends in the placeholder name.
    EXPECT_EQ(module->getParameterName(at(RecordingEffect::Missing)), "???");
}

TEST_F(BridgeTest, EachParameterAnswersFromItsTypeOrTheFallback)
{
    auto module = make<RecordingModule>();
    struct Case
    {
        int index;
        int type;
        int style;
        std::pair<float, float> range;
        float fallback;
        const char* why;
    };
    // The type column is the number of steps, with 0 for a continuous parameter. Style 2 comes
    // from the on/off type code; other library styles come from the base, as with the menu's 1.
    const Case cases[] = {
        {ZntPlugin::Bypass, 1, 2, {0.0f, 100.0f}, 1.0f, "common switch"},
        {ZntPlugin::TempoSync, 1, 2, {0.0f, 100.0f}, 0.0f, "common switch"},
        {ZntPlugin::Contextual, 0, 0, {0.0f, 100.0f}, 0.0f, "common, continuous"},
        {ZntEffect::DryWet, 0, 0, {0.0f, 100.0f}, 1.0f, "fully wet by default"},
        {ZntEffect::Unused, 0, 0, {0.0f, 100.0f}, 0.0f, "placeholder"},
        {at(RecordingEffect::Mode), 2, 1, {0.0f, 2.0f}, 0.0f, "a menu of three: two steps, style 1"},
        {at(RecordingEffect::Sync), 1, 2, {0.0f, 1.0f}, 0.0f, "on/off: one step, a switch"},
        {at(RecordingEffect::Time), 0, 0, {0.0f, 1000.0f}, 0.25f, "linear milliseconds"},
        {at(RecordingEffect::Balance), 0, 0, {-100.0f, 100.0f}, 0.5f, "bipolar percent"},
        {at(RecordingEffect::Missing), 0, 0, {0.0f, 100.0f}, 0.0f, "no descriptor: the fallback"},
        {at(RecordingEffect::Trim), 0, 0, {0.0f, 100.0f}, 0.5f, "a further parameter's own default"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Without a descriptor the bridge itself answers 0 steps and default 0, while style and
        // range come from the base; hence 0..100 for the missing one.
        EXPECT_EQ(module->getParameterType(c.index), c.type);
        EXPECT_EQ(module->getParameterStyle(c.index), c.style);
        EXPECT_EQ(module->getParameterRange(c.index), c.range);
        EXPECT_FLOAT_EQ(module->getParameterDefaultValue(c.index), c.fallback);
        // The bipolar test multiplies the type's lower and upper bound, not the plain range.
        // Balance runs from -100 to 100 in plain values and is still not bipolar.
        EXPECT_FALSE(module->isParameterBipolar(c.index)) << "no library type spans below 0 normalised";
    }
}

TEST_F(BridgeTest, DisplaysAreTheTypesTextsWithTheirTrailingBlank)
{
    auto module = make<RecordingModule>();
    struct Case
    {
        int index;
        float value;
        const char* text;
        const char* why;
    };
    // The value given is normalised and the text shows the plain one: Balance at 0.75 is -100 +
    // 0.75 * 200 = 50, and Time at 0.5 is half of 1000 ms.
    const Case cases[] = {
        {at(RecordingEffect::Sync), 0.75f, "On ", "no unit: the blank stays"},
        {at(RecordingEffect::Sync), 0.25f, "Off ", "no unit: the blank stays"},
        {at(RecordingEffect::Mode), 0.5f, "Stereo ", "menu item"},
        {at(RecordingEffect::Time), 0.5f, "500.0 ms", "value, blank, unit"},
        {at(RecordingEffect::Balance), 0.75f, "+50 %", "bipolar percent ends in its unit"},
        {at(RecordingEffect::Missing), 0.5f, "50 %", "no descriptor: the base's percent"},
        {ZntEffect::DryWet, 0.5f, "50 %", "common parameter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.why;
}

TEST_F(BridgeTest, PlainValuesAndTypedTextsRunThroughTheTypesParser)
{
    auto module = make<RecordingModule>();
    // The parser gets the stored value as its fallback. 0.4 differs from the results of the other
    // Time cases, so it can be recognised when unreadable text leaves the value alone.
    module->setParameter(at(RecordingEffect::Time), 0.4f);
    struct Case
    {
        int index;
        float plain;
        float normalised;
        const char* why;
    };
    const Case conversions[] = {
        {ZntEffect::DryWet, 50.0f, 0.5f, "the base's range 0..100"},
        {at(RecordingEffect::Sync), 1.0f, 1.0f, "on"},
        {at(RecordingEffect::Sync), 0.0f, 0.0f, "off"},
        {at(RecordingEffect::Sync), 0.25f, 1.0f, "\"0.250000\" holds a digit 1..9: on"},
        {at(RecordingEffect::Time), 250.0f, 0.25f, "linear"},
        {at(RecordingEffect::Time), 0.0000004f, 0.0f, "six decimals: \"0.000000\""},
        {at(RecordingEffect::Time), 2000.0f, 1.0f, "clamped above"},
        {at(RecordingEffect::Time), -5.0f, 0.0f, "clamped below"},
        {at(RecordingEffect::Missing), 50.0f, 0.5f, "no descriptor: the base's range"},
    };
    // A library value is first written as text and then parsed: 250 becomes "250.000000" and
    // returns as 250 / 1000 = 0.25. Anything below the sixth decimal is lost on the way, and
    // values outside the range end at its limits.
    for (const Case& c : conversions)
        EXPECT_FLOAT_EQ(module->toNormalizedValue(c.index, c.plain), c.normalised) << c.why;

    struct Parse
    {
        int index;
        const char* text;
        float normalised;
        const char* why;
    };
    // The same "abc" gives two results: a library type returns the stored value, while the base,
    // used without a type, returns 0.
    const Parse parses[] = {
        {at(RecordingEffect::Sync), "On", 1.0f, "on/off text"},
        {at(RecordingEffect::Sync), "Off", 0.0f, "on/off text"},
        {at(RecordingEffect::Time), "250", 0.25f, "a number"},
        {at(RecordingEffect::Time), "abc", 0.4f, "unreadable: the stored value stays"},
        {at(RecordingEffect::Missing), "abc", 0.0f, "no descriptor: the base reads no number"},
        {ZntEffect::DryWet, "abc", 0.0f, "common parameter: no number"},
    };
    for (const Parse& p : parses)
        EXPECT_FLOAT_EQ(module->parseParameterValue(p.index, p.text), p.normalised) << p.why;
}

TEST_F(BridgeTest, ADescriptorThatFollowsTheEffectsStateIsReadAfreshAtEachQuery)
{
    auto module = make<RecordingModule>();
    // A voice must be playing, since it is the voice that hands parameter values to the library
    // object.
    play(*module);
    const int time = at(RecordingEffect::Time);
    EXPECT_EQ(module->getParameterDisplay(time, 0.5f), "500.0 ms");
    // This stores the value in the module; the library object gets it with the next rendered
    // block. Until then its descriptor for Time keeps the old type.
    module->setParameter(at(RecordingEffect::Sync), 1.0f);
    EXPECT_EQ(module->getParameterDisplay(time, 0.5f), "500.0 ms") << "the library has not heard of Sync yet";
    renderBlock(*module);
    // The index and the value 0.5 are the same as before; only the type behind them has changed. A
    // type cached by the module would still answer in milliseconds here.
    EXPECT_EQ(module->getParameterDisplay(time, 0.5f), "1/4 ");
    EXPECT_EQ(module->getParameterRange(time), std::make_pair(0.0f, 3.0f));
    // Three steps match the range 0 to 3, so the time now has four positions.
    EXPECT_EQ(module->getParameterType(time), 3);
    EXPECT_EQ(module->getParameterStyle(time), 1);
}

TEST_F(BridgeTest, IndicesBeyondTheLibrarysCountNeverReachItsTables)
{
    auto module = make<RecordingModule>();
    play(*module);
    // Cleared after play, so that lookups and parameter calls made while starting the voice do not
    // count below.
    calls().clear();
    // 17 is the first index past the end: 17 - 5 = 12, and the library's last parameter is 11.
    // Negative indices give a negative k and are turned away by the same check.
    for (const int index : {17, 18, 1000, -1, -1000})
    {
        SCOPED_TRACE(index);
        if (index >= 0)
        {
            EXPECT_EQ(module->getParameterName(index), "???");
            EXPECT_EQ(module->getParameterDisplay(index, 0.5f), "50 %");
        }
        EXPECT_EQ(module->getParameterDefaultValue(index), 0.0f);
        EXPECT_EQ(module->getParameterRange(index), std::make_pair(0.0f, 100.0f));
        EXPECT_EQ(module->getParameterType(index), 0);
        EXPECT_FALSE(module->isParameterBipolar(index));
        // Both conversions use the base's range of 0 to 100: 50 becomes 0.5, and the text "25"
        // becomes 0.25.
        EXPECT_FLOAT_EQ(module->toNormalizedValue(index, 50.0f), 0.5f);
        EXPECT_FLOAT_EQ(module->parseParameterValue(index, "25"), 0.25f);
    }
    // A voice handed an index past the library's count (a longer saved array) passes nothing on.
    module->forEachActiveVoice([](Znt::ZntPlugin::ZntVoice& voice) { voice.setParameter(30, 0.5f, 0.0f); });
    // The answers alone could hide a read past the end, so the log is checked too. Index 30 in the
    // voice means library parameter 25, beyond the 12, and must not reach the library either.
    EXPECT_TRUE(callsOf(Call::Lookup).empty());
    EXPECT_TRUE(callsOf(Call::Parameter).empty());
}
