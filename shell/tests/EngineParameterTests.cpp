// Host parameters of the engine: values, script notifications, edit gestures,
// triggers and the product's display texts.

#include "shell/tests/EngineTestSupport.h"

#include "engine/modules/base/ZntPlugin.h"
#include "shell/product/ProductDisplayTexts.h"

#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace EngineTests;

// Scripts that record the parameter notifications they get.
const char* recordingScript =
    "var heard = [];"
    "plugin.whenParameterChanged = function (index, value) { heard.push(index + ':' + value); };";

// Gives each test an engine that is switched on and whose script notes each notification as
// "index:value", so that order and number can be read back with heard.join().
class EngineParameterTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        makeEngine();
        run(recordingScript);
        // The host prepares to play: the UI thread's queue drains from now on.
        dispatch(record, effMainsChanged, 0, 1);
    }

    /** A host write from the host's own thread (not the UI thread). */
    void writeFromHostThread(int index, float value)
    {
        // The join means that the write is complete on return. Whatever has not reached the script
        // by then is waiting for the UI thread, and the reference captures stay valid while the
        // thread runs.
        std::thread([&] { record->setParameter(record, index, value); }).join();
    }
};

// Follows a write from the host's thread to the script: the value is stored at once, but the
// script hears of it only after it has asked for notifications and the UI thread has ticked.
TEST_F(EngineParameterTest, AHostWriteReachesTheScriptAsNumbersOnTheUiThreadWhenAskedFor)
{
    writeFromHostThread(LevelParameter, 0.25f);
    tickFace();
    EXPECT_EQ(run("heard.join()"), "") << "notifications are off after every context creation";
    EXPECT_EQ(engine->getParameter(LevelParameter), 0.25f) << "the value is stored all the same";

    run("plugin.wantParametersNotifications = true");
    // The same value as before, so a write is reported even when it does not change what is
    // stored.
    writeFromHostThread(LevelParameter, 0.25f);
    EXPECT_EQ(run("heard.join()"), "") << "nothing runs on the host's thread";
    tickFace();
    EXPECT_EQ(run("heard.join()"), "3:0.25");

    // Values that are no numbers reach the script as 0, never as text pasted into code.
    writeFromHostThread(LevelParameter, std::numeric_limits<float>::quiet_NaN());
    // Written before any tick, so two notifications wait together. Both must arrive, in the order
    // of the writes, and not be merged into the last one.
    writeFromHostThread(LevelParameter, std::numeric_limits<float>::infinity());
    tickFace();
    // Pins the default that the next expectation relies on: NaN shows up there as 3:0.5.
    EXPECT_EQ(engine->getParameterDefaultValue(LevelParameter), 0.5f);
    EXPECT_EQ(run("heard.join()"), "3:0.25,3:0.5,3:1") << "NaN is the default, infinity the top of the range";
    EXPECT_EQ(alerts.count(), 1u) << "only the start-up script's alert";
}

TEST_F(EngineParameterTest, AHostWriteMovesTheModuleOnceTheInstrumentHasState)
{
    Znt::ZntPlugin* gain = engine->getModule("Gain");
    ASSERT_NE(gain, nullptr);
    // No tick follows this write: the module's parameter must have moved by the time setParameter
    // returns.
    record->setParameter(record, MixParameter, 0.75f);
    EXPECT_FLOAT_EQ(gain->getParameter(gainParameter), 0.75f);
    EXPECT_EQ(record->getParameter(record, MixParameter), 0.75f);

    struct Case
    {
        int index;
        const char* why;
    };
    // The two indexes lie just outside either end of the list. A write there must be dropped, and
    // a read gives 0 rather than the 0.5 just sent.
    for (const Case c : {Case{-1, "below the list"}, Case{NumFixtureParameters, "past the list"}})
    {
        record->setParameter(record, c.index, 0.5f);
        EXPECT_EQ(record->getParameter(record, c.index), 0.0f) << c.why;
    }
}

// A host's value outside 0..1 or no number at all reaches neither the stored value nor
// the definitions' targets as it is: a NaN in a link's property would reach the DSP.
TEST_F(EngineParameterTest, AHostValueOutsideTheRangeOrNoNumberIsHeldWithinIt)
{
    Znt::ZntPlugin* gain = engine->getModule("Gain");
    ASSERT_NE(gain, nullptr);
    // Read from the engine, so the NaN case follows the product's definition instead of a number
    // repeated here.
    const float mixDefault = engine->getParameterDefaultValue(MixParameter);
    struct Case
    {
        float sent;
        float held;
        const char* why;
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), mixDefault, "NaN: the parameter's default"},
        {std::numeric_limits<float>::infinity(), 1.0f, "infinity: the top"},
        {-std::numeric_limits<float>::infinity(), 0.0f, "minus infinity: the bottom"},
        {7.0f, 1.0f, "above the range"},
        {-3.0f, 0.0f, "below the range"},
        {0.625f, 0.625f, "within the range, as it is"},
    };
    for (const Case& c : cases)
    {
        // Moves the value away first. Otherwise 7.0, which follows infinity in the list, would
        // find 1 already there and pass even if the write were ignored.
        record->setParameter(record, MixParameter, 0.3f);
        record->setParameter(record, MixParameter, c.sent);
        EXPECT_EQ(record->getParameter(record, MixParameter), c.held) << c.why;
        // The module is checked as well as the stored value, since limiting only the stored one
        // would still let NaN through to the audio code.
        EXPECT_FLOAT_EQ(gain->getParameter(gainParameter), c.held) << c.why;
    }
}

// A gesture outside the list still returns true, but neither the host nor the scripts hear of it.
// The valid gesture at the end shows that both would have been told.
TEST_F(EngineParameterTest, EditGesturesOutsideTheListChangeNothing)
{
    // The engine calls a script function of this name when a gesture begins, so the list records
    // exactly the gestures that were passed on.
    run("var begun = []; function beginEdit(index) { begun.push(index); }");
    for (const int index : {-1, static_cast<int>(NumFixtureParameters)})
    {
        EXPECT_TRUE(engine->beginEdit(index)) << index;
        EXPECT_TRUE(engine->endEdit(index)) << index;
    }
    EXPECT_EQ(host.count(audioMasterBeginEdit), 0);
    EXPECT_EQ(run("begun.join()"), "");

    engine->beginEdit(MixParameter);
    EXPECT_EQ(run("begun.join()"), "0") << "a gesture in the list tells the scripts";
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
    engine->endEdit(MixParameter);
    EXPECT_EQ(host.count(audioMasterEndEdit), 1);
}

// The release takes two steps: a processed block brings the control tick, and the next idle call
// sets the value to 0 and tells the host. An idle call before the block must not release it.
TEST_F(EngineParameterTest, ATriggerFallsBackToZeroAtTheFirstIdleAfterTheControlTick)
{
    record->setParameter(record, HitParameter, 1.0f);
    void* none = nullptr;
    engine->onIdle(none);
    EXPECT_TRUE(host.automationsSoFar().empty()) << "the control tick has not released it yet";

    // Runs the control tick that the idle call before was missing.
    processBlock();
    engine->onIdle(none);
    const auto automations = host.automationsSoFar();
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].first, HitParameter);
    EXPECT_EQ(automations[0].second, 0.0f);
    EXPECT_EQ(engine->getParameter(HitParameter), 0.0f);

    // A further idle call must find nothing left to release, or the host would receive the same
    // automation over and over.
    engine->onIdle(none);
    EXPECT_EQ(host.automationsSoFar().size(), 1u);
}

// Checks the words at the ends, at the middle and outside the range, where rounding and limiting
// decide which entry is shown.
TEST(ProductDisplayTextsTest, TheProductsParametersShowTheirWords)
{
    using Znt::ProductDisplayTexts::textOf;
    struct Case
    {
        int index;
        float value;
        const char* text;
        const char* why;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Note lengths add 0.4999 rather than 0.5 before rounding down: at 0.5 this gives
    // floor(12.9999) = 12, "1/4", where a full half would give entry 13. Switches and two-choice
    // texts change at 0.5 itself, so 0.49 is still the lower word. For the balance, 0.3 leaves 70
    // for the left and 30 for the right.
    const Case cases[] = {
        {25, 1.0f, "1/16", "bar lengths run backwards: 1 is the first entry"},
        {25, 0.0f, "8 bars", "0 is the last entry"},
        {25, 0.5f, "3 2/3 bars", "0.5 is entry 25"},
        {143, 0.5f, "3 2/3 bars", "every bar-length parameter shares the table"},
        {112, 0.0f, "1/128", "note lengths run forwards"},
        {112, 1.0f, "2 bars", "the last note length"},
        {113, 0.5f, "1/4", "entry floor(12.5 + 0.4999) = 12"},
        {138, 0.5f, "C", "the balance centre"},
        {138, 0.3f, "70:30", "left and right shares"},
        {138, 1.0f, "R", "all right"},
        {8, 0.49f, "2 Pole", "below the middle"},
        {8, 0.5f, "4 Pole", "the middle rounds up"},
        {27, 1.0f, "Drive Shaper", "a two-choice text"},
        {85, 0.0f, "Butter Filter", "a two-choice text"},
        {86, 1.0f, "High Pass", "a two-choice text"},
        {3, 0.5f, "ON", "a switch at the middle is on"},
        {141, 0.49f, "OFF", "a switch below the middle is off"},
        {25, 7.0f, "1/16", "a value above 1 is held at 1"},
        {25, -3.0f, "8 bars", "a value below 0 is held at 0"},
        {25, nan, "8 bars", "no number counts as 0"},
        {112, nan, "1/128", "no number counts as 0"},
        {112, 1e30f, "2 bars", "held inside the table"},
        {8, nan, "2 Pole", "no number counts as 0"},
    };
    // A parameter without words of its own yields "<engine>", so a missing entry fails with a
    // readable text instead of reading an empty optional.
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.index, c.value).value_or("<engine>"), c.text)
            << c.index << " at " << c.value << ": " << c.why;
    EXPECT_FALSE(textOf(0, 0.5f).has_value()) << "other parameters show the engine's text";
}

} // namespace
