// The engine's scripted editor over a packed product: the "ui" skin of the archive
// (without its pc.properties), "ui/scripts/" and "main();" run at every attach, knob
// edits as automated parameter changes framed by the scripts' beginEdit and endEdit
// and one host gesture, engine values back into the knob, "whenClosed" at close,
// dropped files, and script errors shown once each.

#include "engine/shell/tests/EngineTestSupport.h"
#include "platform/gui/CDataPackage.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "platform/gui/VSTGUIEditorInterface.h"
#include "ui/items/CustomWaveformDisplayer.h"
#include "ui/scripted/CustomKnob.h"
#include "ui/scripted/EngineEditor.h"
#include "ui/scripted/FrontEndEditor.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace EngineTests;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Each attach evaluates this script again in the same context: the log starts empty, while
// mainRuns goes on counting because the typeof test keeps its old value. The knob is bound to
// parameter 3, the index that beginEdit and endEdit are expected to log.
constexpr const char* mainScript = R"js(
var log = [];
var mainRuns = (typeof mainRuns === 'undefined' ? 0 : mainRuns) + 1;
function main() {
    var knob = new Knob("knob", 3);
    knob.whenDropSampleFile = function(path) { log.push("sample " + path.split("/").pop()); };
    knob.whenDropFile = function(path) { log.push("file " + path.split("/").pop()); };
    knob.whenDropFolder = function(path) { log.push("folder"); };
    window.addView(knob);
    window.whenClosed = function() { log.push("whenClosed"); };
}
function beginEdit(index) { log.push("beginEdit(" + index + ")"); }
function endEdit(index) { log.push("endEdit(" + index + ")"); }
function whenClosed() { log.push("whenClosed()"); }
)js";

// Prepares an unpacked product with scripts and a skin, which open() packs when first called. A
// test that needs other files must write them to "src/" before that call, as later changes don't
// reach the archive.
class ScriptedEditorTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        product.folder.write("src/pluginDescription.json", productDescription(R"(,"hasJavascriptSupport":true)"));
        product.folder.write("src/ui/knob.png", ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::blue}));
        // The two property files place the knob differently, so its position tells which of them
        // was used.
        product.folder.write("src/ui/main.properties",
                             "knob.backgroundBitmap = knob.png\nknob.numFrames = 2\nknob.position = (10, 10)\n");
        product.folder.write("src/ui/pc.properties", "knob.position = (90, 90)\n");
        product.folder.write("src/ui/scripts/main.js", mainScript);
    }

    void TearDown() override
    {
        // The frame goes first because its views were built on the engine, which the base class's
        // TearDown ends. A test that never opened an editor has no frame to release.
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        EngineFixture::TearDown();
    }

    /** The engine over the packed product, its editor's frame (no window) and a front-end editor attached in it. */
    Znt::FrontEndEditor& open()
    {
        // Packing and engine creation happen once. A later call only adds a new front-end editor
        // to the same frame, so the script context and its globals survive from one opening to the
        // next.
        if (engine == nullptr)
        {
            product.pack();
            makeEngine();
            // The product engine's editor (the fixture's engine class makes none).
            engine->setEditor(new Znt::EngineEditor(engine, engine));
            frame = new VSTGUI::CFrame(CRect(0, 0, 400, 300),
                                       dynamic_cast<VSTGUI::VSTGUIEditorInterface*>(engine->getEditor()));
        }
        auto* editor = new Znt::FrontEndEditor(engine);
        // The frame takes over the new editor, so nobody else may delete it; the returned
        // reference lasts until close().
        frame->addView(editor);
        return *editor;
    }

    // Passing true releases the editor as well as removing it, so the caller's reference must not
    // be used afterwards.
    void close(Znt::FrontEndEditor& editor) { frame->removeView(&editor, true); }

    static Znt::ZntFrontEndPluginUI& rootOf(Znt::FrontEndEditor& editor)
    {
        // Needs an attached editor that has a view, since the cast's result is dereferenced
        // without a check.
        return *dynamic_cast<Znt::ZntFrontEndPluginUI*>(editor.getUiView());
    }

    static Tamber::CustomKnob& knobOf(Znt::FrontEndEditor& editor)
    {
        // Takes the first control named "knob". A test that expects none must ask getControls()
        // itself, because at(0) fails on an empty list.
        return *dynamic_cast<Tamber::CustomKnob*>(rootOf(editor).getControls("knob").at(0));
    }

    // Reads the script's own array, so it needs the engine's context; that one outlives the
    // editor, which lets a test read the log after closing.
    std::string log() { return run("log.join(' ')"); }

    /** The "Script Error" boxes shown so far (the product's start-up scripts show boxes of their own). */
    std::size_t scriptErrors() const
    {
        std::size_t count = 0;
        for (const Platform::AlertRequest& alert : alerts.alerts())
            count += alert.title == "Script Error" ? 1 : 0;
        return count;
    }

    VSTGUI::CFrame* frame = nullptr;
};

TEST_F(ScriptedEditorTest, AttachingBuildsTheKnobOfTheScriptsFromTheSkinWithoutItsPcFile)
{
    Znt::FrontEndEditor& editor = open();
    // Set while the first editor is open and checked on the second one, so the new knob must have
    // fetched its value from the engine when it was made.
    engine->setParameter(LevelParameter, 0.3f);
    close(editor);
    Znt::FrontEndEditor& again = open();
    Tamber::CustomKnob& knob = knobOf(again);
    // The strip holds two frames, and with numFrames = 2 the view takes the size of one: 10 + 40
    // gives 50 on both axes. Had pc.properties been used, the knob would start at 90.
    EXPECT_EQ(knob.getViewSize(), CRect(10, 10, 50, 50)) << "one 40 x 40 frame at the main skin's position";
    EXPECT_FLOAT_EQ(knob.getValue(), 0.3f);
    EXPECT_EQ(knob.getTag(), LevelParameter);
    EXPECT_EQ(run("mainRuns"), "2") << "reopening runs the scripts again";
    EXPECT_EQ(scriptErrors(), 0U);
}

TEST_F(ScriptedEditorTest, ADragIsOneGestureOfAutomatedChangesFramedByTheScriptsEditCalls)
{
    Znt::FrontEndEditor& editor = open();
    Tamber::CustomKnob& knob = knobOf(editor);
    const float start = knob.getValue();
    // The press lands inside the knob, which covers 10 to 50 on both axes. Going from y 40 to 30
    // to 20 moves the pointer 20 pixels up, and 200 pixels stand for the full range, so the value
    // rises by 0.1.
    CPoint where(20, 40);
    knob.onMouseDown(where, CButtonState(VSTGUI::kLButton));
    where = CPoint(20, 30);
    knob.onMouseMoved(where, CButtonState(VSTGUI::kLButton));
    where = CPoint(20, 20);
    knob.onMouseMoved(where, CButtonState(VSTGUI::kLButton));
    knob.onMouseUp(where, CButtonState(VSTGUI::kLButton));
    EXPECT_EQ(log(), "beginEdit(3) endEdit(3)");
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
    EXPECT_EQ(host.count(audioMasterEndEdit), 1);
    const auto automations = host.automationsSoFar();
    // Each of the two moves reports one change to the host, while press and release only open and
    // close the gesture.
    ASSERT_EQ(automations.size(), 2U);
    EXPECT_EQ(automations[0].first, LevelParameter);
    EXPECT_FLOAT_EQ(automations[1].second, start + 20.0f / 200.0f);
    EXPECT_FLOAT_EQ(engine->getParameter(LevelParameter), start + 20.0f / 200.0f);
}

TEST_F(ScriptedEditorTest, TheEnginesDisplayEventMovesTheKnob)
{
    Znt::FrontEndEditor& editor = open();
    // Only the display event is fired and no parameter is set, so the knob must take its value
    // from the event.
    engine->getPluginEvents()->parameterDisplayChanged.fire(LevelParameter, 0.8f);
    EXPECT_FLOAT_EQ(knobOf(editor).getValue(), 0.8f);
}

TEST_F(ScriptedEditorTest, ClosingCallsTheWindowsWhenClosedThenTheGlobalOneAndUnbindsWindow)
{
    Znt::FrontEndEditor& editor = open();
    close(editor);
    // The log is read after closing: the window's handler writes the name without brackets and the
    // global function writes it with them, which shows their order.
    EXPECT_EQ(log(), "whenClosed whenClosed()");
    // After closing, "window" still exists as a global but holds null; without script support it
    // is never defined at all.
    EXPECT_EQ(run("window === null"), "true");
    EXPECT_EQ(scriptErrors(), 0U);
}

TEST_F(ScriptedEditorTest, DroppedFilesReachTheItemUnderThePointerByKind)
{
    Znt::FrontEndEditor& editor = open();
    VSTGUI::CDataPackage package;
    package.add(VSTGUI::IDataPackage::kFilePath, "/samples/Kick.WAV");
    package.add(VSTGUI::IDataPackage::kFilePath, "/samples/Kick.Wav");
    package.add(VSTGUI::IDataPackage::kFilePath, "/samples/Snare.flac");
    package.add(VSTGUI::IDataPackage::kFilePath, product.path());
    package.add(VSTGUI::IDataPackage::kText, "not a path");
    // "Kick.WAV" and "Snare.flac" arrive as samples but the mixed-case "Kick.Wav" as a plain file.
    // The product's path counts as a folder, and the text item is passed over.
    EXPECT_TRUE(rootOf(editor).onDrop(&package, CPoint(20, 20)));
    EXPECT_EQ(log(), "sample Kick.WAV file Kick.Wav sample Snare.flac folder");
    // This point is inside the 400 x 300 frame but outside the knob, so no handler may add to the
    // log.
    rootOf(editor).onDrop(&package, CPoint(300, 200));
    EXPECT_EQ(log(), "sample Kick.WAV file Kick.Wav sample Snare.flac folder") << "nothing under the pointer";
}

TEST_F(ScriptedEditorTest, AnUndefinedGlobalInAUiScriptShowsOneScriptError)
{
    // Must be written before open(), which packs the folder. The script fails as soon as it is
    // evaluated, and the failure may be reported only once.
    product.folder.write("src/ui/scripts/zz.js", "undefinedGlobal.call();");
    open();
    EXPECT_EQ(scriptErrors(), 1U);
}

TEST_F(ScriptedEditorTest, SkinBitmapsAreReadOnlyFromInsideTheUiFolder)
{
    // The same strip lies beside the "ui" folder: a skin that climbs out of it gets nothing.
    product.folder.write("src/knob.png", ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::blue}));
    // Three ways of leaving the folder are tried: a parent step, a leading slash and a backslash.
    // The new file also drops the knob's position, so with no bitmap either the knob falls back to
    // its default rectangle.
    product.folder.write("src/ui/main.properties", "knob.backgroundBitmap = ../knob.png\nknob.numFrames = 2\n"
                                                   "other.backgroundBitmap = /knob.png\nthird.backgroundBitmap = a\\knob.png\n");
    Znt::FrontEndEditor& editor = open();
    EXPECT_EQ(knobOf(editor).getViewSize(), CRect(0, 0, 1, 1)) << "no bitmap: the class's default rectangle";
    EXPECT_EQ(Tamber::GuiProperties::getBitmap("other", "backgroundBitmap", nullptr), nullptr);
    EXPECT_EQ(Tamber::GuiProperties::getBitmap("third", "backgroundBitmap", nullptr), nullptr);
}

TEST_F(ScriptedEditorTest, WithoutJavascriptSupportNoScriptRunsAndWindowStaysUnbound)
{
    // Replaces the description from SetUp with one that lacks hasJavascriptSupport; the script
    // files stay in the product, so the missing flag alone keeps them from running.
    product.folder.write("src/pluginDescription.json", productDescription());
    Znt::FrontEndEditor& editor = open();
    EXPECT_EQ(run("typeof mainRuns"), "undefined");
    EXPECT_EQ(run("typeof window"), "undefined");
    // The knob is made by the script's main(), so the skin's knob properties alone create no
    // control.
    EXPECT_TRUE(rootOf(editor).getControls("knob").empty());
}

} // namespace

namespace {

// The demo product's own editor, from its packed archive, drawn offscreen.
class DemoEditorTest : public EngineTests::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Packs the demo data to the place in the product folder from which makeEngine() loads it,
        // so this has to come before the tests make their engine.
        ASSERT_TRUE(ProjectFixtures::pack(VANTOR_DEMO_DATA, product.folder.file("data.zntz")));
    }

    void TearDown() override
    {
        // As in the fixture above, the frame and its views have to go before the base class ends
        // the engine.
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        EngineFixture::TearDown();
    }

    /** The engine's editor in a frame of the described size. */
    Znt::FrontEndEditor* openEditor()
    {
        // Needs makeEngine() first, and is meant for one call per test because it overwrites the
        // frame. The size comes from the product's description; a missing entry would give a frame
        // of size 0.
        auto* description = engine->getProject()->getPluginDescription();
        const auto width = static_cast<double>(description->getInteger("editorWidth", 0));
        const auto height = static_cast<double>(description->getInteger("editorHeight", 0));
        frame = new VSTGUI::CFrame(CRect(0, 0, width, height), nullptr);
        auto* editor = new Znt::FrontEndEditor(engine);
        frame->addView(editor);
        return editor;
    }

    VSTGUI::CFrame* frame = nullptr;
};

/** The point at radius from centre towards a dial angle (0 at the top, counterclockwise). */
juce::Point<int> onDial(juce::Point<double> centre, double radius, double degrees)
{
    // Screen y grows downwards, so the cosine is subtracted to put 0 degrees at the top, and
    // subtracting the sine makes angles grow to the left. Around (24, 24) with radius 20, 0
    // degrees gives (24, 4) and 90 degrees gives (4, 24).
    const double radians = degrees * juce::MathConstants<double>::pi / 180.0;
    return {static_cast<int>(std::floor(centre.x - radius * std::sin(radians))),
            static_cast<int>(std::floor(centre.y - radius * std::cos(radians)))};
}

bool near(juce::Colour a, juce::Colour b)
{
    // Each channel may differ by 24 to allow for antialiasing: the arc's red of 64 accepts 40 to
    // 88. Alpha is not compared.
    return std::abs(a.getRed() - b.getRed()) <= 24 && std::abs(a.getGreen() - b.getGreen()) <= 24 &&
           std::abs(a.getBlue() - b.getBlue()) <= 24;
}

TEST_F(DemoEditorTest, EachKnobOfTheDemoEditorDrawsItsArcUpToItsValue)
{
    makeEngine();
    // Each parameter gets its own value, from 0.15 for the first to 0.81 for the twelfth, so a
    // knob bound to the wrong parameter shows up. None of these lies at 0 or 1, where one of the
    // two arcs tested below would be empty.
    const int parameters = static_cast<int>(engine->getNumHostValues());
    for (int index = 0; index < parameters; ++index)
        engine->setParameter(index, 0.15f + 0.06f * static_cast<float>(index));
    Znt::FrontEndEditor* editor = openEditor();
    ASSERT_NE(editor->getUiView(), nullptr);

    const juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        picture, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("scripted").getChildFile("demo-editor.png"));
    const auto knobs = dynamic_cast<Tamber::CustomPluginUI*>(editor->getUiView())->getControls("knob");
    ASSERT_EQ(knobs.size(), 12U) << "one knob per parameter of the Demo Chain's panel";
    const juce::Colour arc(0x40, 0xC0, 0xFF);
    for (Tamber::CustomPanelItem* item : knobs)
    {
        auto& knob = *dynamic_cast<Tamber::CustomKnob*>(item);
        const float value = engine->getParameter(knob.getTag());
        EXPECT_FLOAT_EQ(knob.getValue(), value);
        CPoint topLeft(knob.getViewSize().left, knob.getViewSize().top);
        // The view's corner is relative to its parent, but the picture is addressed in frame
        // coordinates, so the point is converted before the centre is worked out.
        knob.localToFrame(topLeft);
        const juce::Point<double> centre(topLeft.x + knob.getWidth() / 2.0, topLeft.y + knob.getHeight() / 2.0);
        // The arc runs from the value's angle back to the dial's start (150 degrees),
        // along the view inset by 4 pixels: radius 20 for a 48-pixel knob.
        const double valueAngle = 150.0 - 300.0 * value;
        const auto arcAlong = [&](double degrees) {
            // Anywhere across the 4-pixel stroke, antialiased edges aside.
            for (double radius = 17.0; radius <= 23.0; radius += 0.5)
            {
                // One sample near the stroke's colour is enough, as a single radius could fall
                // between pixels or on a blended edge.
                const juce::Point<int> at = onDial(centre, radius, degrees);
                if (near(picture.getPixelAt(at.x, at.y), arc))
                    return true;
            }
            return false;
        };
        // Tests the middle of the part that should be drawn. For the value 0.15 the angle is 150 -
        // 45 = 105, and halfway to the start at 150 lies 127.5.
        EXPECT_TRUE(arcAlong((valueAngle + 150.0) / 2.0))
            << "parameter " << knob.getTag() << " at " << value << ": the arc below the value";
        // Tests the middle of the rest of the dial, between the value and the end at -150; for
        // 0.15 that is -22.5, where the arc's colour must not appear.
        EXPECT_FALSE(arcAlong((valueAngle - 150.0) / 2.0))
            << "parameter " << knob.getTag() << " at " << value << ": nothing above the value";
    }
}

TEST_F(DemoEditorTest, TheResponseCurveShowsTheFilterOfALowPassPreset)
{
    makeEngine();
    // Loaded before the editor opens, so the curve finds the preset's Filter module when it looks
    // for a provider.
    engine->loadPreset("Low Pass.zntp", engine->getProject()->getMainExpansion(), false);
    Znt::FrontEndEditor* editor = openEditor();
    ASSERT_NE(editor->getUiView(), nullptr);
    const auto curves = dynamic_cast<Tamber::CustomPluginUI*>(editor->getUiView())->getControls("response");
    ASSERT_EQ(curves.size(), 1U);
    auto* curve = dynamic_cast<Znt::CustomWaveformDisplayer*>(curves.front());
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->getProvider(), nullptr) << "the preset's Filter module offers its response";

    const juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        picture, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("scripted").getChildFile("demo-editor-low-pass.png"));
    const CRect area = curve->getViewSize();
    // Counts the pixels in the curve's colour inside its view. A line across the whole width gives
    // at least one per column and steep parts give more, so the total must exceed the width.
    int curvePixels = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
            curvePixels += near(picture.getPixelAt(x, y), juce::Colour(0x40, 0xC0, 0xFF)) ? 1 : 0;
    EXPECT_GT(curvePixels, static_cast<int>(area.getWidth())) << "a curve of at least one pixel per column";
}

} // namespace
