// The level LED and the level meter: their look from the skin, the sources they
// follow (the plug-in's input and output, modules by name, across preset loads),
// their smoothing, the meter's peak hold and its script members.

#include "platform/gui/RecordingDrawContext.h"
#include "ui/items/CustomChannelVuLed.h"
#include "ui/items/CustomChannelVuMeter.h"
#include "ui/items/tests/InstrumentItemsTestKit.h"
#include "ui/toolkit/tests/DrawnRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using ItemsTest::InstrumentItemsTest;
using Meter = Znt::CustomChannelVuMeter;
using MeterView = Tamber::GenericVuMeter<&Tamber::CustomClassName>;

// The meters' clock, moved by the tests.
std::chrono::steady_clock::time_point testNow;
// A free function reading a global, since setClock is handed a plain function pointer that cannot
// carry a test's state.
std::chrono::steady_clock::time_point readTestClock()
{
    return testNow;
}

// A skin with a three-frame LED strip (10 x 10 per frame), a two-frame one, a vertical
// meter (20 x 100: unlit above lit) with a red peak marker, and a meter without bitmap.
class LevelItemsTest : public InstrumentItemsTest
{
protected:
    // Frames are stacked downwards in each strip, so led3.png is 30 high and meter.png 200.
    // ledNone reuses the two-frame strip with a frame count of 0 to reach that edge case, and bare
    // has a position but no bitmap.
    LevelItemsTest()
        : InstrumentItemsTest(
              {{"led3.png",
                ToolkitTest::stripBytes(10, 10, {juce::Colours::black, juce::Colours::grey, juce::Colours::white})},
               {"led2.png", ToolkitTest::stripBytes(10, 10, {juce::Colours::black, juce::Colours::white})},
               {"meter.png", ToolkitTest::stripBytes(20, 100, {juce::Colours::black, juce::Colours::green})},
               {"main.properties",
                "led3.backgroundBitmap = led3.png\nled3.numFrames = 3\nled3.position = (5, 6)\n"
                "led2.backgroundBitmap = led2.png\nled2.channel = 1\n"
                "ledNone.backgroundBitmap = led2.png\nledNone.numFrames = 0\n"
                "meter.backgroundBitmap = meter.png\nmeter.position = (50, 20)\n"
                "meter.peakColor = #FF0000\nbare.position = (1, 2)\n"}})
    {
        // Each test starts at the same instant, one hour past the clock's epoch, so it differs
        // from a default time_point and no test inherits time moved by another.
        testNow = std::chrono::steady_clock::time_point(std::chrono::hours(1));
        MeterView::setClock(&readTestClock);
    }
    // The clock is set on the meter class and not on one meter, so it has to be taken back or
    // tests of other fixtures would go on reading testNow.
    ~LevelItemsTest() override { MeterView::setClock(nullptr); }

    /** One block of the provider in which channel 0 peaks at left, channel 1 at right. */
    static void measure(Tamber::VuMeterProvider& provider, float left, float right)
    {
        // One sample per channel is non-zero, at different places in the block, so only a peak
        // measurement gives back the values passed in. An average over the 8 samples would be far
        // lower.
        std::vector<float> one(8, 0.0f);
        std::vector<float> two(8, 0.0f);
        one[2] = left;
        two[5] = right;
        float* channels[] = {one.data(), two.data()};
        // This only feeds the provider. A view shows the new level after the next tickMeters(), so
        // tests call the two in this order.
        provider.process(channels, 0, 8);
    }

    /** One tick of the meters' updater (every manual timer ticks). */
    static void tickMeters() { Platform::ManualTimerDriver::tickAll(); }
};

TEST_F(LevelItemsTest, TheLedTakesItsFramesSizeAndPlaceFromTheSkinAndZeroFramesReadAsOne)
{
    run("var a = new VuLed('led3'); window.addView(a); var b = new VuLed('ledNone'); window.addView(b);"
        "var c = new VuLed('bare'); window.addView(c);");
    // The view indices follow the order of the addView calls in the script.
    auto* three = dynamic_cast<Znt::CustomChannelVuLed*>(frontEnd->getView(0));
    auto* none = dynamic_cast<Znt::CustomChannelVuLed*>(frontEnd->getView(1));
    auto* bare = dynamic_cast<Znt::CustomChannelVuLed*>(frontEnd->getView(2));
    ASSERT_TRUE(three != nullptr && none != nullptr && bare != nullptr);
    EXPECT_EQ(three->getViewSize(), CRect(5, 6, 15, 16));
    EXPECT_EQ(three->getFrameCount(), 3);
    // led2.png is 10 x 20, two frames of 10. Counted as one frame it is shown whole, and a
    // division by zero frames is avoided.
    EXPECT_EQ(none->getViewSize(), CRect(0, 0, 10, 20)) << "numFrames 0 reads as one frame: the whole strip";
    EXPECT_EQ(none->getFrameCount(), 1);
    EXPECT_EQ(bare->getViewSize(), CRect(1, 2, 2, 3)) << "no bitmap: 1 x 1";
}

TEST_F(LevelItemsTest, ALedOfThreeFramesAtThreeQuartersDrawsTheMiddleFrameAndHalfOfTheTop)
{
    run("var led = new VuLed('led3'); window.addView(led);");
    auto* led = lastView<Znt::CustomChannelVuLed>();
    ASSERT_NE(led, nullptr);
    // Three frames span two steps, so 0.75 lies at 0.75 * 2 = 1.5: frame 1 is drawn opaque and
    // frame 2 over it with alpha 0.5. Their strip offsets are 10 and 20.
    led->setValue(0.75f);
    const ToolkitTest::Records records = ToolkitTest::drawn(*led);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bitmapOffset, CPoint(0, 10));
    EXPECT_FLOAT_EQ(records[0].alpha, 1.0f);
    EXPECT_EQ(records[1].bitmapOffset, CPoint(0, 20));
    EXPECT_FLOAT_EQ(records[1].alpha, 0.5f);
}

TEST_F(LevelItemsTest, AnLedOnScreenFollowsItsChannelOfTheOutputRisingAtOnceAndFallingByQuarters)
{
    run("var led = new VuLed('led2'); window.addView(led);");
    auto* led = lastView<Znt::CustomChannelVuLed>();
    ASSERT_NE(led, nullptr);
    // The LED takes its provider when it gets on screen, not when it is created or added to a root
    // that is not shown yet.
    EXPECT_EQ(led->getProvider(), nullptr) << "off screen it holds no meter";
    showRoot();
    ASSERT_EQ(led->getProvider(), &engine.output);
    EXPECT_TRUE(engine.output.isEnabled()) << "the LED keeps the output measured";
    // The channels get different levels so that a reading of 0.9 would reveal the wrong channel.
    measure(engine.output, 0.9f, 0.8f);
    tickMeters();
    EXPECT_FLOAT_EQ(led->getValue(), 0.8f) << "channel 1 from the skin";
    measure(engine.output, 0.0f, 0.0f);
    tickMeters();
    // The fall from 0.8 towards 0 covers a quarter in one tick: 0.8 - 0.8 / 4 = 0.6. The rise to
    // 0.8 above took a single tick.
    EXPECT_FLOAT_EQ(led->getValue(), 0.6f);
    // The second argument also gives up the container's reference, so led is not used after this.
    // No other view here keeps the output enabled, so it switches off.
    frontEnd->removeView(led, true);
    EXPECT_FALSE(engine.output.isEnabled()) << "removed, it lets the meter go";
}

TEST_F(LevelItemsTest, AMeterNamedBeforeItIsOnScreenKeepsTheNameAndShowsTheInputOnceAttached)
{
    run("var meter = new VuMeter('meter'); window.addView(meter); meter.provider = 'plugin.input';");
    auto* meter = lastView<Meter>();
    ASSERT_NE(meter, nullptr);
    // The name reads back although no provider is resolved yet. Setting a name off screen only
    // stores it, and the lookup waits for the attachment.
    EXPECT_EQ(run("meter.provider"), "plugin.input");
    EXPECT_EQ(meter->getProvider(), nullptr);
    // A level of 0 has no finite decibel value, so -1000 stands in for minus infinity.
    EXPECT_EQ(run("meter.peakDb"), "-1000") << "silence";

    showRoot();
    EXPECT_EQ(meter->getProvider(), &engine.input);
    measure(engine.input, 0.5f, 0.25f);
    tickMeters();
    EXPECT_EQ(run("meter.peak"), "0.5");
    // 20 * log10(0.5) is -6.0206, and the script rounds it to two decimals to keep float noise out
    // of the comparison.
    EXPECT_EQ(run("Math.round(meter.peakDb * 100) / 100"), "-6.02");
    EXPECT_EQ(run("meter.value"), "0.5");
    run("meter.channel = 1;");
    // The same block is measured again, so the change from 0.5 to 0.25 can only come from the
    // channel.
    measure(engine.input, 0.5f, 0.25f);
    tickMeters();
    EXPECT_EQ(run("meter.peak"), "0.25");
    EXPECT_EQ(run("meter.channel"), "1");
    run("meter.channel = 5;");
    tickMeters();
    EXPECT_EQ(run("meter.peak"), "0.25") << "a channel beyond the source keeps the last raw level";
}

TEST_F(LevelItemsTest, AMeterFollowsAModuleByNameAcrossPresetLoadsAndForgetsANameThatMeasuresNothing)
{
    Tamber::VuMeterProvider& module = engine.firstModule;
    // The module has to be registered before the script names it: the root is already shown, so
    // the name is looked up at once.
    engine.modules["Vu"] = &module;
    showRoot();
    run("var meter = new VuMeter('meter'); window.addView(meter); meter.provider = 'Vu';"
        "var lost = new VuMeter('meter'); window.addView(lost); lost.provider = 'Gain';");
    auto* meter = dynamic_cast<Meter*>(frontEnd->getView(0));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->getProvider(), &module);
    // Compare a name set off screen, which is kept until attachment. Here the lookup ran and
    // failed, and the name was dropped.
    EXPECT_EQ(run("lost.provider"), "") << "no module of that name measures levels";

    engine.events.beforePresetLoad.fire();
    EXPECT_EQ(meter->getProvider(), nullptr) << "the preset may replace the module";
    // The meter drops its pointer before the load but keeps the name, which is all it needs to
    // find the new module afterwards.
    EXPECT_EQ(run("meter.provider"), "Vu");
    Tamber::VuMeterProvider& replacement = engine.secondModule;
    engine.modules["Vu"] = &replacement;
    // Gain now does measure levels, so a retry of the lost meter's name would succeed. That is
    // what gives the empty name below its meaning.
    engine.modules["Gain"] = &module;
    engine.events.presetChanged.fire();
    EXPECT_EQ(meter->getProvider(), &replacement);
    EXPECT_EQ(run("lost.provider"), "") << "a forgotten name is not tried again";
}

TEST_F(LevelItemsTest, ThePeakMarkerHoldsForTheHoldTimeThenFallsToTheLevelAndRisesAtOnce)
{
    Tamber::VuMeterProvider& module = engine.secondModule;
    engine.modules["Vu"] = &module;
    showRoot();
    run("var meter = new VuMeter('meter'); window.addView(meter); meter.provider = 'Vu';");
    EXPECT_EQ(run("meter.peakHoldTime"), "1000");
    // Each call is one block at a constant level followed by one tick, so time moves only where
    // the test changes testNow.
    const auto levelFor = [&](float level) {
        std::vector<float> samples(4, level);
        float* channels[] = {samples.data()};
        module.process(channels, 0, 4);
        tickMeters();
    };
    levelFor(0.8f);
    // This is the float 0.8 widened to the script's double, so the comparison is exact.
    EXPECT_EQ(run("meter.peakHold"), "0.800000011920929");
    // The level drops to 0.2 and stays there: the display falls by quarters, the marker holds.
    for (int tick = 0; tick < 30; ++tick)
    {
        // Thirty steps of 33 ms make 990 ms, just short of the 1000 ms hold. The one step after
        // the loop makes it 1023 ms.
        testNow += std::chrono::milliseconds(33);
        levelFor(0.2f);
    }
    EXPECT_EQ(run("meter.peakHold"), "0.800000011920929") << "990 ms: still held";
    testNow += std::chrono::milliseconds(33);
    levelFor(0.2f);
    EXPECT_NEAR(std::stof(run("meter.peakHold")), 0.2f, 1e-3f) << "past the hold time it falls to the level";
    // The decibel value is turned back into a linear level by 10^(dB / 20), so both properties are
    // checked on the same scale.
    EXPECT_NEAR(std::stof(run("Math.pow(10, meter.peakHoldDb / 20)")), 0.2f, 1e-3f);
    // The clock is not moved before this call, so the marker's rise cannot depend on the hold time
    // running out.
    levelFor(0.6f);
    EXPECT_NEAR(std::stof(run("meter.peakHold")), 0.6f, 1e-6f) << "a rise moves it at once";
    EXPECT_NE(errorOf("meter.peak = 1;").find("setter"), std::string::npos) << "peak is read only";
}

TEST_F(LevelItemsTest, AVerticalMeterDrawsTheLitImageUpToItsValueAndOutlinesItsPeak)
{
    run("var meter = new VuMeter('meter'); window.addView(meter); var bare = new VuMeter('bare'); "
        "window.addView(bare);");
    auto* meter = dynamic_cast<Meter*>(frontEnd->getView(0));
    auto* bare = dynamic_cast<Meter*>(frontEnd->getView(1));
    ASSERT_TRUE(meter != nullptr && bare != nullptr);
    EXPECT_EQ(meter->getViewSize(), CRect(50, 20, 70, 120));
    EXPECT_EQ(meter->getFrameCount(), 2);
    // The order matters: the first value raises the peak to 0.75, and the second lowers the level
    // to 0.5 while the peak stays, so the two are drawn at different heights.
    meter->setValue(0.75f);
    meter->setValue(0.5f);
    const ToolkitTest::Records records = ToolkitTest::drawn(*meter);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].rect, CRect(50, 20, 70, 120)) << "the unlit meter over the whole view";
    // The view spans rows 20 to 120, so half of its 100 rows puts the top of the lit part at 120 -
    // 50 = 70.
    EXPECT_EQ(records[1].rect, CRect(50, 70, 70, 120)) << "the lit part up to half";
    // The lit frame starts at row 100 of the strip, and its upper 50 rows are skipped: 100 + 50 =
    // 150. The lit image is uncovered from the bottom and not squeezed.
    EXPECT_EQ(records[1].bitmapOffset, CPoint(0, 150));
    EXPECT_EQ(records[2].kind, ToolkitTest::RecordKind::rect) << "the peak at three quarters, outlined";
    // 120 - 0.75 * 100 = 45, and the marker is one row high.
    EXPECT_EQ(records[2].rect, CRect(50, 45, 70, 46));
    EXPECT_EQ(records[2].frameColor, CColor(255, 0, 0, 255));

    EXPECT_EQ(bare->getViewSize(), CRect(1, 2, 2, 3));
    EXPECT_TRUE(ToolkitTest::drawn(*bare).empty()) << "no bitmap, nothing drawn";
}

} // namespace
