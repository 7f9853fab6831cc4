// The waveform display: the data chain from a source to display points (binding,
// version-checked refresh, value ranges, the item's own ring), scroll and zoom, the
// active area and play head, and what lands on the picture (channel bands).

#include "engine/modules/context/PluginEvents.h"
#include "framework/display/ISampleDataProviderInterface.h"
#include "framework/display/SampleRingProvider.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/items/CustomWaveformDisplayer.h"
#include "ui/items/ZntItemScriptApi.h"
#include "ui/items/tests/InstrumentItemsTestKit.h"
#include "ui/items/tests/ScriptedTestKit.h"
#include "ui/scripted/FrontEndEngine.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VSTGUI;
using Znt::CustomWaveformDisplayer;

// Interleaved values of a number of channels, in a value range, counting recomputations.
class FixedCurve : public Tamber::SampleProvider
{
public:
    // The values are copied, but the counter is a reference into the source that made the
    // provider, so that source must outlive it.
    FixedCurve(std::vector<float> v, int channelCount, int kind, int& updateCount)
        : values(std::move(v)), channels(channelCount), valueKind(kind), updates(updateCount)
    {
    }
    // Counts the values of all channels together: two channels of 100 points give 200.
    std::uint64_t getNumSamples() override { return values.size(); }
    float getSample(std::uint64_t index) override { return index < values.size() ? values[index] : 0.0f; }
    int getNumChannels() override { return channels; }
    int getValueKind() override { return valueKind; }
    void onDataChanged() override { ++updates; }

    std::vector<float> values;
    int channels;
    int valueKind;
    int& updates;
};

// A module's curves: one curve of given values.
class FakeCurves : public Tamber::ISampleDataProviderInterface
{
public:
    // The version starts at 1 and is stamped on each provider made below. raiseDataVersion moves
    // the source ahead of that stamp, which is what a refresh looks for.
    FakeCurves() { setDataVersion(1); }
    int getNumWaveforms() override { return 1; }
    // Each call makes a new provider from the fields as they are now. A test must therefore set
    // values, channels or kind before it assigns sampleSource; a later change doesn't reach a
    // provider already bound.
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int, int, int) override
    {
        auto provider = std::make_unique<FixedCurve>(values, channels, kind, updates);
        provider->updateDataVersion(getDataVersion());
        // Cleared after the version is stamped, so a count made by that step is dropped and tests
        // see only later recomputations.
        updates = 0;
        return provider;
    }
    std::string getWaveformName(int) override { return "curve"; }
    // Like a freely drawn curve: three drag deformers.
    int getNumDeformers() override { return 3; }
    std::string getDeformerName(int index) override { return index == 1 ? "Sync" : index == 2 ? "Clip" : "Pwm"; }
    // An index outside 0 to 2 is ignored and the current deformer stays, which the deformer test
    // checks with 7.
    void setCurrentDeformer(int index) override
    {
        if (index >= 0 && index < 3)
            deformer = index;
    }
    int getCurrentDeformer() override { return deformer; }
    bool deformStart(float x, float y) override
    {
        started = {x, y};
        return true;
    }
    // Storing a position of 0 or more is what switches isDeforming on, and nothing here switches
    // it off again. The y value isn't kept.
    bool deformMove(float x, float) override
    {
        deformedAt = x;
        return true;
    }
    bool isDeforming() override { return deformedAt >= 0.0f; }
    /** While deforming: the display's own value, doubled. */
    float getDeformedValue(const Tamber::ICurveDisplayer::Curve& curve, float x) override { return 2.0f * curve(x); }

    // -1 means no move has arrived yet, since curve positions start at 0.
    float deformedAt = -1.0f;
    int deformer = 0;
    // Stays at -1 until deformStart reaches this source, so a test can tell that a call never got
    // here.
    std::pair<float, float> started{-1.0f, -1.0f};
    // 1000 points on a canvas of 100 columns make 10 points per column. At 0.5 in the range -1 to
    // 1, the curve lies on row 25 of 100, with zero on row 50.
    std::vector<float> values = std::vector<float>(1000, 0.5f);
    int channels = 1;
    int kind = Tamber::SampleProvider::MinusOneToOne;
    int updates = 0;
};

// An engine whose modules are the test's curve sources.
class CurveEngine : public ItemsTest::FakeEngine
{
public:
    using FakeEngine::FakeEngine;

    // An unknown name gives null. The map doesn't own its sources; the fixture's curves member is
    // what both of its entries point to.
    Tamber::ISampleDataProviderInterface* findModuleCurveSource(const std::string& name) override
    {
        const auto found = curveModules.find(name);
        return found != curveModules.end() ? found->second : nullptr;
    }

    std::map<std::string, Tamber::ISampleDataProviderInterface*> curveModules;
};

using ItemsTest::OwnFrontEndRoot;

// A front-end root shown in a frame, with a 100 x 100 waveform "w" of class "wave"
// whose box is clear (a box without colours is magenta, the skin's missing colour).
class WaveformDisplayTest : public ScriptedTest::ScriptedUiTest
{
protected:
    WaveformDisplayTest() : engine(ctx, timer)
    {
        EXPECT_TRUE(Znt::registerZntItemScriptClasses(ctx));
        engine.curveModules["osc"] = &curves;
        // The engine would find a source under this name too, so when the item gets no provider
        // for 'Instrument', the item itself must have declined to look.
        engine.curveModules["Instrument"] = &curves;
    }
    // The front-end root is taken out of the frame and released here, in the destructor's body,
    // while the engine and curves it works with still exist. Passing false leaves its reference
    // for the forget() that follows. The base's own root stays null in these tests.
    ~WaveformDisplayTest() override
    {
        if (frontEnd != nullptr)
        {
            frame->removeView(frontEnd, false);
            frontEnd->forget();
        }
        frame->forget();
    }

    // Builds the whole scene and leaves the item in the script global w for later run() calls.
    // Call it once per test, since frontEnd holds one root. Lines in skin come after the defaults
    // and win over them, so a test can give the box a colour again.
    CustomWaveformDisplayer& waveform(const std::string& skin = "")
    {
        skinOf("wave.size = 100x100\nwave.backgroundColor = #00000000\nwave.borderColor = #00000000\n" + skin);
        frontEnd = new OwnFrontEndRoot(&listener, &engine);
        frontEnd->setViewSize(CRect(0, 0, 200, 200), false);
        // The script below uses "window", so the global has to be set first.
        Platform::Script::setGlobal(ctx, "window", static_cast<Tamber::CustomPluginUI*>(frontEnd));
        frame->addView(frontEnd);
        run("var w = new Waveform('wave'); window.addView(w);");
        frontEnd->build("ui", picojson::value());
        // The waveform is the root's first child because the script above adds nothing else.
        return *dynamic_cast<CustomWaveformDisplayer*>(frontEnd->getView(0));
    }

    juce::Image render(CustomWaveformDisplayer& item) { return Platform::Gui::OffscreenImage::render(item); }

    CurveEngine engine;
    FakeCurves curves;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr);
    OwnFrontEndRoot* frontEnd = nullptr;
};

TEST_F(WaveformDisplayTest, TheItemsOwnRingHasAPointPerCanvasColumnAndScriptsWriteIt)
{
    CustomWaveformDisplayer& item = waveform("wave.numWaveforms = 1\n");
    // With a waveform count in the skin and no sampleSource, the item supplies its own ring.
    ASSERT_NE(dynamic_cast<Tamber::SampleRingProvider*>(item.getProvider()), nullptr);
    EXPECT_EQ(run("w.numSamples"), "100");
    // Each shift answers the slot that is now the newest: first 0, then 1.
    EXPECT_EQ(run("[w.shiftSamples(), w.shiftSamples()].join(',')"), "0,1");
    // setSample takes a slot, while getSample takes a point counted from the oldest. After two
    // shifts slot 1 is the newest, so the value written there is read back as point 99, the last
    // of 100.
    run("w.setSample(0, 1, 0.5)");
    EXPECT_EQ(run("w.getSample(0, 99)"), "0.5") << "the slot last answered is the newest point";
    EXPECT_EQ(run("w.getSample(0, 100)"), "0") << "past the ring";
    EXPECT_EQ(run("w.getSample(1, 3)"), "0") << "past the channels";
    EXPECT_EQ(run("w.getSample(0, -1)"), "0");
}

TEST_F(WaveformDisplayTest, WithoutWaveformsOrWithTheInstrumentThereIsNoProvider)
{
    CustomWaveformDisplayer& item = waveform();
    EXPECT_EQ(item.getProvider(), nullptr) << "numWaveforms 0";
    // Without a provider the script calls answer 0 and raise no error; run() would fail the test
    // if one did.
    EXPECT_EQ(run("w.numSamples + ' ' + w.getSample(0, 0) + ' ' + w.shiftSamples()"), "0 0 0");
    run("w.sampleSource = 'Instrument'");
    EXPECT_EQ(item.getProvider(), nullptr) << "the instrument is not looked up as a module";
    EXPECT_EQ(run("w.numWaveforms"), "0");
    run("w.sampleSource = 'osc'");
    ASSERT_NE(item.getProvider(), nullptr);
    // The count now comes from the source, which has one curve, and no longer from the skin's 0.
    EXPECT_EQ(run("w.numWaveforms + ' ' + w.getWaveformName(0)"), "1 curve");
}

TEST_F(WaveformDisplayTest, ZoomZeroFitsTheChannelAndZoomOneShowsOneSamplePerPixel)
{
    CustomWaveformDisplayer& item = waveform();
    run("w.sampleSource = 'osc'");
    // The step is the number of samples per canvas column.
    EXPECT_FLOAT_EQ(item.getAdapter().getStep(), 10.0f) << "1000 samples on 100 columns";
    run("w.zoom = 1");
    EXPECT_FLOAT_EQ(item.getAdapter().getStep(), 1.0f);
    // A scroll of 1 goes to the end: 1000 samples less the 100 visible ones makes 900 the first
    // point.
    run("w.scroll = 1");
    EXPECT_EQ(item.getAdapter().getFirstPoint(), 900u) << "the last 100 samples";
    // The scroll is still 1 here, but 100 columns at step 10 show all 1000 samples, so the range
    // it is multiplied by is 0.
    run("w.zoom = 0");
    EXPECT_FLOAT_EQ(item.getAdapter().getStep(), 10.0f);
    EXPECT_EQ(item.getAdapter().getFirstPoint(), 0u) << "nothing left to scroll";
    run("w.scroll = -3");
    EXPECT_EQ(item.getAdapter().getFirstPoint(), 0u) << "a scroll product below 0 clamps to the first point";
}

TEST_F(WaveformDisplayTest, ValueRangesFollowThePolarityOfTheProvider)
{
    CustomWaveformDisplayer& item = waveform();
    for (const auto& [kind, low, high] : {std::tuple{0, 0.0f, 1.0f}, {1, -1.0f, 0.0f}, {2, -1.0f, 1.0f}})
    {
        // Set before the assignment below, because the provider copies the kind when it is made.
        // Assigning the same source name again must bind anew, or the second and third rounds
        // would still see the first range.
        curves.kind = kind;
        run("w.sampleSource = 'osc'");
        EXPECT_EQ(item.getMinValue(), low) << kind;
        EXPECT_EQ(item.getMaxValue(), high) << kind;
    }
}

TEST_F(WaveformDisplayTest, ARefreshRecomputesTheProviderOnlyWhenTheSourceVersionMoved)
{
    CustomWaveformDisplayer& item = waveform();
    run("w.sampleSource = 'osc'");
    // Leaves a kept picture behind; without it the check for a null cached image would pass even
    // if refresh() dropped nothing.
    render(item);
    run("w.refresh()");
    EXPECT_EQ(curves.updates, 0) << "an unchanged version";
    EXPECT_EQ(item.getCachedImage(), nullptr) << "the item still draws again";
    // Moves the source past the version stamped on the provider, so the next refresh recomputes
    // exactly once.
    curves.raiseDataVersion();
    run("w.refresh()");
    EXPECT_EQ(curves.updates, 1);
}

TEST_F(WaveformDisplayTest, AnActiveAreaWhollyOutsideThePointsIsNotDrawn)
{
    CustomWaveformDisplayer& item = waveform("wave.activeAreaColor = #0000ff\n");
    // Points 100 to 199 of 1000 give 100 / 1000 = 0.1 and (199 + 1) / 1000 = 0.2. That is columns
    // 10 to 19, and the pixel below is taken from column 15.
    run("w.sampleSource = 'osc'; w.activeAreaStart = 100; w.activeAreaEnd = 199");
    EXPECT_TRUE(item.isActiveAreaVisible());
    EXPECT_FLOAT_EQ(item.getActiveAreaStartNorm(), 0.1f);
    EXPECT_FLOAT_EQ(item.getActiveAreaEndNorm(), 0.2f) << "the end point is included";
    EXPECT_EQ(render(item).getPixelAt(15, 50), juce::Colour(0, 0, 255));

    // Both ends lie past the last point, 999. The loop then looks at every column, so an area
    // clamped to the right edge would be caught as well.
    run("w.activeAreaStart = 2000; w.activeAreaEnd = 3000");
    EXPECT_FALSE(item.isActiveAreaVisible());
    const juce::Image image = render(item);
    for (int x = 0; x < 100; ++x)
        ASSERT_NE(image.getPixelAt(x, 50), juce::Colour(0, 0, 255)) << x;
}

TEST_F(WaveformDisplayTest, TwoChannelsDrawInTwoHalvesChannelZeroOnTop)
{
    CustomWaveformDisplayer& item = waveform("wave.fillColor = #ff0000\n");
    curves.channels = 2;
    // 200 interleaved values are 100 points per channel, one per column. Both fields are set
    // before the source is bound, as the provider copies them.
    curves.values.assign(200, 1.0f);
    run("w.sampleSource = 'osc'");
    ASSERT_EQ(item.getChannelView().getNumChannels(), 2);
    const juce::Image image = render(item);
    // Each channel fills from its band's 0 (a quarter of the height) up to its band's top.
    EXPECT_EQ(image.getPixelAt(50, 10), juce::Colours::red) << "channel 0, upper quarter";
    // Channel 0 has rows 0 to 49 with its zero at row 25. Row 35 belongs to its negative half,
    // which value 1 leaves clear; row 90 is the same for channel 1, whose zero is at row 75.
    EXPECT_EQ(image.getPixelAt(50, 35).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(50, 60), juce::Colours::red) << "channel 1, third quarter";
    EXPECT_EQ(image.getPixelAt(50, 90).getAlpha(), 0);
}

TEST_F(WaveformDisplayTest, ThePlayHeadStartsUndrawnAndDrawsWhereScriptsPutIt)
{
    CustomWaveformDisplayer& item = waveform("wave.playHeadColor = #00ff00\n");
    run("w.sampleSource = 'osc'");
    EXPECT_EQ(run("w.playHead"), "-1");
    juce::Image image = render(item);
    // Row 0 is searched because the dashed line has a dash there, as the check after the move
    // shows; on row 1 a drawn head would go unnoticed.
    for (int x = 0; x < 100; ++x)
        ASSERT_NE(image.getPixelAt(x, 0), juce::Colour(0, 255, 0)) << x;
    // At 10 samples per column, sample 300 falls on column 30.
    run("w.playHead = 300");
    image = render(item);
    EXPECT_EQ(image.getPixelAt(30, 0), juce::Colour(0, 255, 0)) << "sample 300 at step 10";
    EXPECT_EQ(image.getPixelAt(30, 1).getAlpha(), 0) << "dashed";
}

TEST_F(WaveformDisplayTest, APresetLoadDropsTheProviderAndTheChangeBindsANewOne)
{
    CustomWaveformDisplayer& item = waveform();
    run("w.sampleSource = 'osc'");
    ASSERT_NE(item.getProvider(), nullptr);
    // The item has to let go of its provider before the modules change, and scripts may still ask
    // for samples in between, which then read as 0.
    engine.events.beforePresetLoad.fire();
    EXPECT_EQ(item.getProvider(), nullptr) << "nothing points into the modules during the load";
    EXPECT_EQ(run("w.getSample(0, 0)"), "0");
    // The item has kept the name 'osc', so it binds again without the script assigning the source
    // a second time.
    engine.events.presetChanged.fire();
    EXPECT_NE(item.getProvider(), nullptr);
    run("window.removeAll()");
}

TEST_F(WaveformDisplayTest, PointerEventsReachTheScriptAsCurvePositionsAndValues)
{
    CustomWaveformDisplayer& item = waveform();
    run("var clicks = []; w.whenClick = function(x, y) { clicks.push(x.toFixed(2) + ',' + y.toFixed(2)); };");
    // The 100 x 100 box starts at the origin, so its corner pixels are 0 and 99. x runs from 0 to
    // 1 and y from -1 at the bottom to 1 at the top, against the pixel direction.
    CPoint where(0, 99);
    EXPECT_EQ(item.onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    where = CPoint(99, 0);
    item.onMouseDown(where, CButtonState(kLButton));
    EXPECT_EQ(run("clicks.join(';')"), "0.00,-1.00;1.00,1.00") << "the canvas's corners";
    where = CPoint(10, 10);
    // The left button is taken above; the middle one is reported as not handled.
    EXPECT_EQ(item.onMouseDown(where, CButtonState(kMButton)), kMouseEventNotHandled);
}

TEST_F(WaveformDisplayTest, WhileTheSourceDeformsTheCurveIsItsDeformedValue)
{
    CustomWaveformDisplayer& item = waveform();
    run("w.sampleSource = 'osc'");
    EXPECT_FLOAT_EQ(item.getValue(0.5f), 0.5f);
    // The move goes through the item to the source, which then counts as deforming. From here
    // getValue asks the source, which doubles the display's own value: 2 x 0.5 = 1.
    run("w.deformMove(0.3, 0.1)");
    EXPECT_FLOAT_EQ(curves.deformedAt, 0.3f);
    EXPECT_FLOAT_EQ(item.getValue(0.5f), 1.0f);
    // Gives the second move a kept picture to drop.
    render(item);
    ASSERT_NE(item.getCachedImage(), nullptr);
    run("w.deformMove(0.4, 0.1)");
    EXPECT_EQ(item.getCachedImage(), nullptr) << "a changed curve is drawn again";
}

TEST_F(WaveformDisplayTest, TheBoxIsDrawnUnderTheCurve)
{
    CustomWaveformDisplayer& item = waveform(
        "wave.backgroundColor = #202020ff\nwave.borderColor = #00ff00ff\n"
        "wave.fillColor = #ff0000\n");
    run("w.sampleSource = 'osc'");
    // The curve at 0.5 lies on row 25 and zero on row 50. Row 10 is above the curve, row 40 inside
    // the fill and row 75 below zero; column 0 is the border.
    const juce::Image image = render(item);
    EXPECT_EQ(image.getPixelAt(0, 10), juce::Colour(0, 255, 0)) << "the border";
    EXPECT_EQ(image.getPixelAt(50, 10), juce::Colour(0x20, 0x20, 0x20)) << "the background above the curve";
    EXPECT_EQ(image.getPixelAt(50, 40), juce::Colours::red) << "the fill from 0 up to 0.5, over the background";
    EXPECT_EQ(image.getPixelAt(50, 75), juce::Colour(0x20, 0x20, 0x20)) << "the background below 0";
}

TEST_F(WaveformDisplayTest, AtValueOneTheBoxAndTheCurveTakeTheirSelectedLooks)
{
    CustomWaveformDisplayer& item = waveform(
        "wave.backgroundColor = #202020ff\n"
        "wave.backgroundColor.selected = #0000ffff\n"
        "wave.fillColor = #ff0000\nwave.fillColor.selected = #ffff00\n");
    run("w.sampleSource = 'osc'");
    EXPECT_STREQ(item.getVariant(), Tamber::VARIANT_NONE);
    // Drawn once in the plain looks first, so the blue and yellow pixels later prove that the
    // value change discarded the kept picture.
    render(item);
    run("w.value = 1");
    EXPECT_STREQ(item.getVariant(), Tamber::VARIANT_SELECTED);
    juce::Image image = render(item);
    EXPECT_EQ(image.getPixelAt(50, 10), juce::Colour(0, 0, 255)) << "the value change draws the picture again";
    EXPECT_EQ(image.getPixelAt(50, 40), juce::Colour(255, 255, 0));
    // A value of 0.5 goes back to the plain looks, so half way does not count as selected.
    run("w.value = 0.5");
    image = render(item);
    EXPECT_EQ(image.getPixelAt(50, 10), juce::Colour(0x20, 0x20, 0x20));
    EXPECT_EQ(image.getPixelAt(50, 40), juce::Colours::red);
}

TEST_F(WaveformDisplayTest, AHoverOrAScriptsVariantDrawsTheKeptPictureInItsLooks)
{
    CustomWaveformDisplayer& item = waveform(
        "wave.backgroundColor = #202020ff\n"
        "wave.backgroundColor.hover = #0000ffff\n"
        "wave.fillColor = #ff0000\nwave.fillColor.hover = #ffff00\n");
    run("w.sampleSource = 'osc'");
    // Row 10 shows the box above the curve and row 40 the fill under it, so one drawing tests that
    // both changed their looks together.
    const auto expectLooks = [&](juce::Colour box, juce::Colour curve, const char* why) {
        const juce::Image image = render(item);
        EXPECT_EQ(image.getPixelAt(50, 10), box) << why;
        EXPECT_EQ(image.getPixelAt(50, 40), curve) << why;
    };
    const juce::Colour plainBox(0x20, 0x20, 0x20), hoverBox(0, 0, 255), hoverCurve(255, 255, 0);
    expectLooks(plainBox, juce::Colours::red, "before the pointer came");
    // The address of the kept bitmap is remembered: a second drawing in the same variant must
    // reuse it and not make another.
    const CBitmap* kept = item.getCachedImage();
    render(item);
    EXPECT_EQ(item.getCachedImage(), kept) << "an unchanged variant draws the kept picture";

    CPoint where(50, 50);
    item.onMouseEntered(where, CButtonState(0));
    ASSERT_STREQ(item.getVariant(), Tamber::VARIANT_HOVER);
    expectLooks(hoverBox, hoverCurve, "the pointer is over the box");
    item.onMouseExited(where, CButtonState(0));
    expectLooks(plainBox, juce::Colours::red, "the pointer left");
    // The pointer has already left, so the hover looks can come only from the script's variant.
    run("w.variant = 'hover'");
    expectLooks(hoverBox, hoverCurve, "the script's variant");
}

TEST_F(WaveformDisplayTest, WithoutVariantKeysTheCurveKeepsItsPlainLooksInEveryVariant)
{
    CustomWaveformDisplayer& item = waveform("wave.fillColor = #ff0000\n");
    run("w.sampleSource = 'osc'");
    const auto expectRedFill = [&](const char* variant) {
        // ASSERT leaves just this lambda, not the test, so the later variants are still tried
        // after a mismatch.
        ASSERT_STREQ(item.getVariant(), variant);
        EXPECT_EQ(render(item).getPixelAt(50, 40), juce::Colours::red) << variant;
    };
    CPoint where(50, 50);
    item.onMouseEntered(where, CButtonState(0));
    expectRedFill(Tamber::VARIANT_HOVER);
    // The pointer is still over the item, so value 1 combines with the hover. When the pointer
    // leaves, the selected variant remains.
    run("w.value = 1");
    expectRedFill(Tamber::VARIANT_SELECTED_HOVER);
    item.onMouseExited(where, CButtonState(0));
    expectRedFill(Tamber::VARIANT_SELECTED);
}

TEST_F(WaveformDisplayTest, AVariantTakesEachCurveKeyItLacksFromThePlainKey)
{
    CustomWaveformDisplayer& item = waveform(
        "wave.curveColor = #00ff00\nwave.curveLineWidth = 3\nwave.gridSize = 4x2\n"
        "wave.gridLineWidth = 2.5\nwave.horizontalAxisValue = 0.25\nwave.drawGridFrame = true\n"
        "wave.gridColor = #0000ff\nwave.gridColor.hover = #ffff00\n");
    // The properties are compared directly, without a source or a drawing. Of the keys given,
    // gridColor alone has a hover form, so the others must fall back one by one and not as a whole
    // set.
    const auto& plain = *item.getCurveProperties(Tamber::VARIANT_NONE);
    const auto& hover = *item.getCurveProperties(Tamber::VARIANT_HOVER);
    EXPECT_EQ(hover.curveColor, plain.curveColor);
    EXPECT_EQ(hover.curveColor, CColor(0, 255, 0, 255));
    EXPECT_EQ(hover.curveLineWidth, 3.0);
    EXPECT_EQ(hover.gridSize, plain.gridSize);
    EXPECT_EQ(hover.gridLineWidth, 2.5);
    EXPECT_EQ(hover.horizontalAxisValue, 0.25f);
    EXPECT_TRUE(hover.drawGridFrame);
    EXPECT_EQ(hover.gridColor, CColor(255, 255, 0, 255)) << "a key of its own wins";
    // The default fill is white with alpha 0 and so invisible, which is why tests that look for a
    // fill set fillColor themselves.
    EXPECT_EQ(hover.fillColor, CColor(255, 255, 255, 0)) << "a key neither gives keeps its default";
}

TEST_F(WaveformDisplayTest, DeformersAreTheSourcesAndTheItemsOwnSourceHasNone)
{
    waveform();
    EXPECT_EQ(run("w.numDeformers + ' ' + w.currentDeformer + ' [' + w.getDeformerName(0) + ']'"), "0 0 []");
    // With no source bound, both calls are accepted without a script error and have no effect. The
    // -1 checked below shows that the test's curves weren't reached.
    run("w.currentDeformer = 2; w.deformStart(0.1, 0.2)");
    EXPECT_EQ(run("w.currentDeformer"), "0") << "the item deforms nothing by itself";
    EXPECT_FLOAT_EQ(curves.started.first, -1.0f);

    run("w.sampleSource = 'osc'");
    EXPECT_EQ(run("[w.numDeformers, w.getDeformerName(0), w.getDeformerName(1), w.getDeformerName(2)].join(' ')"),
              "3 Pwm Sync Clip");
    // The index and both coordinates must arrive at the source unchanged.
    run("w.currentDeformer = 1; w.deformStart(0.25, -0.5)");
    EXPECT_EQ(run("w.currentDeformer"), "1");
    EXPECT_FLOAT_EQ(curves.started.first, 0.25f);
    EXPECT_FLOAT_EQ(curves.started.second, -0.5f);
    run("w.currentDeformer = 7");
    EXPECT_EQ(run("w.currentDeformer"), "1") << "the source keeps an index it does not offer out";
}

TEST_F(WaveformDisplayTest, TheScriptClassChainsToThePanelItemNotToTheTextBox)
{
    waveform();
    // instanceof follows the prototype chain, and the missing editText shows that no text box
    // methods come along with it. className is the name given to the constructor, which is also
    // the prefix of the item's skin keys.
    EXPECT_EQ(run("(w instanceof Waveform) + ' ' + (w instanceof TextBox) + ' ' + typeof w.editText + ' ' + "
                  "typeof w.refresh + ' ' + w.className"),
              "true false undefined function wave");
}

} // namespace
