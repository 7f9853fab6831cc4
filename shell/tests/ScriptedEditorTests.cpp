// The engine's scripted editor over a packed product: the "ui" skin of the archive
// (without its pc.properties), "ui/scripts/" and "main();" run at every attach, knob
// edits as automated parameter changes framed by the scripts' beginEdit and endEdit
// and one host gesture, engine values back into the knob, "whenClosed" at close,
// dropped files, and script errors shown once each.

#include "shell/tests/EngineTestSupport.h"
#include "engine/face/vst/UiScale.h"
#include "framework/vu/VuMeterProviderInterface.h"
#include "platform/gui/CDataPackage.h"
#include "platform/Alert.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/JuceAlertSink.h"
#include "platform/gui/OffscreenImage.h"
#include "platform/gui/VSTGUIEditorInterface.h"
#include "platform/PicoJson.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/items/CustomChannelVuMeter.h"
#include "ui/items/CustomDropDownMenu.h"
#include "ui/items/CustomFader.h"
#include "ui/items/CustomKeyboard.h"
#include "ui/items/CustomKnob.h"
#include "ui/items/CustomMidiInputLed.h"
#include "ui/items/CustomModWheel.h"
#include "ui/items/CustomParameterDisplayer.h"
#include "ui/items/CustomPitchWheel.h"
#include "ui/items/CustomWaveformDisplayer.h"
#include "ui/scripted/EngineEditor.h"
#include "ui/scripted/FrontEndEditor.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"
#include "ui/settings/IoConfigPanel.h"
#include "ui/settings/IoPopupButton.h"
#include "ui/settings/ioTempoEditor.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace EngineTests;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// The log is emptied whenever the script runs, but mainRuns counts on: redeclaring an existing
// global with var keeps its value, and typeof covers the first run. Paths are cut to their last
// part so that the log does not depend on temporary folders. The window's handler logs
// "whenClosed" and the global function "whenClosed()", so a test can tell which ran first.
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

// SetUp only writes loose files; the first open() packs them and makes the engine. A test may
// therefore replace the description, skin or scripts up to that call, while later changes to the
// files no longer reach the packed archive.
class ScriptedEditorTest : public EngineFixture
{
protected:
    // The base class goes first, and its description is then replaced by one that turns scripts
    // on.
    void SetUp() override
    {
        EngineFixture::SetUp();
        product.folder.write("src/pluginDescription.json", productDescription(R"(,"hasJavascriptSupport":true)"));
        // Two 40 x 40 frames in one strip, matching the numFrames of 2 in the skin. The knob's
        // expected size follows from one frame.
        product.folder.write("src/ui/knob.png",
                             ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::blue}));
        product.folder.write("src/ui/main.properties",
                             "knob.backgroundBitmap = knob.png\nknob.numFrames = 2\nknob.position = (10, 10)\n");
        // A deliberately different position: a knob at 90, 90 would show that this file had been
        // read.
        product.folder.write("src/ui/pc.properties", "knob.position = (90, 90)\n");
        product.folder.write("src/ui/scripts/main.js", mainScript);
    }

    // The frame goes before the engine because the views in it were built with a pointer to that
    // engine. Setting the member to null keeps the released frame from being used again.
    void TearDown() override
    {
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        EngineFixture::TearDown();
    }

    /** The engine over the packed product, its editor's frame (no window) and a front-end editor attached in it. */
    Znt::FrontEndEditor& open()
    {
        // Only the first call builds anything. A second one attaches a new front-end editor to the
        // same engine and frame, so the script context and parameter values carry over as they do
        // when a host reopens the window.
        if (engine == nullptr)
        {
            product.pack();
            makeEngine();
            // The product engine's editor (the fixture's engine class makes none).
            engine->setEditor(new Znt::EngineEditor(engine, engine));
            // The engine hands out its editor as another base type, so the cast finds the
            // interface that a VSTGUI frame takes. The frames of the demo tests get null here
            // instead.
            frame = new VSTGUI::CFrame(CRect(0, 0, 400, 300),
                                       dynamic_cast<VSTGUI::VSTGUIEditorInterface*>(engine->getEditor()));
        }
        // Created with new and then handed to the frame, which holds it from addView on. The
        // caller gets a reference that lasts until close().
        auto* editor = new Znt::FrontEndEditor(engine);
        frame->addView(editor);
        return *editor;
    }

    // The second argument makes the frame give up its reference as well, so the editor must not be
    // used after this. Passing false instead, as the device settings test does, keeps the view
    // alive for another attach.
    void close(Znt::FrontEndEditor& editor) { frame->removeView(&editor, true); }

    // Needs an attached editor, since the view of the scripts exists from then on. The result is
    // dereferenced without a check, so a test that expects no such view has to look at getUiView()
    // itself.
    static Znt::ZntFrontEndPluginUI& rootOf(Znt::FrontEndEditor& editor)
    {
        return *dynamic_cast<Znt::ZntFrontEndPluginUI*>(editor.getUiView());
    }

    static Tamber::CustomKnob& knobOf(Znt::FrontEndEditor& editor)
    {
        // at(0) throws when the scripts made no "knob", which shows up as a failed test and not as
        // a read past an empty list.
        return *dynamic_cast<Tamber::CustomKnob*>(rootOf(editor).getControls("knob").at(0));
    }

    // Joins the entries with spaces so that one comparison covers which calls came, how many and
    // in what order. Nothing is cleared in between: a second check in a test sees the earlier
    // entries too.
    std::string log() { return run("log.join(' ')"); }

    /** The "Script Error" boxes shown so far (the product's start-up scripts show boxes of their own). */
    std::size_t scriptErrors() const
    {
        // Counts by title, because the sink also holds alerts that have nothing to do with the
        // editor's scripts.
        std::size_t count = 0;
        for (const Platform::AlertRequest& alert : alerts.alerts())
            count += alert.title == "Script Error" ? 1 : 0;
        return count;
    }

    // The reference the fixture holds; TearDown gives it up. It stays null in a test that never
    // calls open().
    VSTGUI::CFrame* frame = nullptr;
};

/** The device settings button inside a container (the editor keeps its views in its scrolled content), or null. */
Znt::IoPopupButton* settingsButtonOf(const VSTGUI::CViewContainer& container)
{
    // Searches depth first and returns the first match. A view is tested as a button before it is
    // searched as a container, so a button that holds views of its own is still recognised.
    for (int32_t i = 0; i < container.getNbViews(); ++i)
    {
        VSTGUI::CView* view = container.getView(i);
        if (auto* button = dynamic_cast<Znt::IoPopupButton*>(view))
            return button;
        if (auto* inner = dynamic_cast<const VSTGUI::CViewContainer*>(view))
            if (Znt::IoPopupButton* button = settingsButtonOf(*inner))
                return button;
    }
    return nullptr;
}

/** How many device settings buttons a container holds, at any depth. */
int settingsButtonsIn(const VSTGUI::CViewContainer& container)
{
    // Walks the whole tree where the search above stops at its first hit. That is what makes a
    // second button left by a repeated attach visible.
    int count = 0;
    for (int32_t i = 0; i < container.getNbViews(); ++i)
    {
        VSTGUI::CView* view = container.getView(i);
        count += dynamic_cast<Znt::IoPopupButton*>(view) != nullptr ? 1 : 0;
        if (auto* inner = dynamic_cast<const VSTGUI::CViewContainer*>(view))
            count += settingsButtonsIn(*inner);
    }
    return count;
}

// The first half opens the editor in an ordinary host, the second in a standalone one with the
// same engine. The host's list of vendor requests is empty up to the click, so the exact sequence
// afterwards belongs to the click alone.
TEST_F(ScriptedEditorTest, OnlyAStandaloneHostOfThePlatformGetsTheDeviceSettingsButton)
{
    Znt::FrontEndEditor& editor = open();
    EXPECT_EQ(settingsButtonOf(editor), nullptr);
    EXPECT_TRUE(host.vendorSelectors.empty()) << "no exchange with another host";
    close(editor);

    // Set before the editor is opened again, because the button has to be there as a result of
    // that attach.
    host.standalone = true;
    host.vendorAnswers[Platform::VendorRequests::currentSettingsSelector] = R"({"tempo": 120.0})";
    Znt::FrontEndEditor& again = open();
    Znt::IoPopupButton* button = settingsButtonOf(again);
    ASSERT_NE(button, nullptr);
    // Takes the view out without releasing it, so that the same object can be attached a second
    // time.
    frame->removeView(&again, false);
    frame->addView(&again);
    EXPECT_EQ(settingsButtonsIn(again), 1) << "attached again: one button, not two";
    // Looked up afresh, since attaching again may have put another button in place of the one
    // found before.
    button = settingsButtonOf(again);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(host.vendorSelectors.empty()) << "the button asks nothing before it is clicked";
    CPoint where = button->getViewSize().getCenter();
    button->onMouseDown(where, CButtonState(VSTGUI::kLButton));
    button->onMouseUp(where, CButtonState(VSTGUI::kLButton));
    using namespace Platform::VendorRequests;
    // The order counts as well: the current settings are asked for first, then the MIDI inputs and
    // the audio outputs that the panel lists.
    EXPECT_EQ(host.vendorSelectors,
              (std::vector<intptr_t>{currentSettingsSelector, midiInputsSelector, audioOutputsSelector}));
    auto* panel = dynamic_cast<Znt::IoConfigPanel*>(frame->getModalView());
    ASSERT_NE(panel, nullptr);
    // Fatal on purpose: the tempo field is fetched by its index 5, which exists only if the panel
    // has its six views.
    ASSERT_EQ(panel->getNbViews(), 6);

    // The tempo goes to the host with the settings and to the engine at once.
    auto* tempo = dynamic_cast<Znt::ioTempoEditor*>(panel->getView(5));
    ASSERT_NE(tempo, nullptr);
    tempo->textEntered("140", true);
    // Only the last request is looked at, because the opening of the panel has already put three
    // into the list.
    EXPECT_EQ(host.vendorSelectors.back(), applySettingsSelector);
    EXPECT_EQ(engine->getTempo(), 140.0f);
    // Ends the modal state before TearDown releases the frame.
    frame->setModalView(nullptr);
}

TEST_F(ScriptedEditorTest, AttachingBuildsTheKnobOfTheScriptsFromTheSkinWithoutItsPcFile)
{
    Znt::FrontEndEditor& editor = open();
    // Set while the first editor is open and read from the knob of the second. The new knob can
    // only have 0.3 from the engine, as it did not exist when the value changed.
    engine->setParameter(LevelParameter, 0.3f);
    close(editor);
    Znt::FrontEndEditor& again = open();
    Tamber::CustomKnob& knob = knobOf(again);
    // Position 10, 10 plus one 40 x 40 frame gives the right and bottom edges of 50. Had the pc
    // file been applied, the rectangle would start at 90.
    EXPECT_EQ(knob.getViewSize(), CRect(10, 10, 50, 50)) << "one 40 x 40 frame at the main skin's position";
    EXPECT_FLOAT_EQ(knob.getValue(), 0.3f);
    EXPECT_EQ(knob.getTag(), LevelParameter);
    // A count of 2 also shows that closing the editor does not replace the script context, or the
    // counter would have started again at 1.
    EXPECT_EQ(run("mainRuns"), "2") << "reopening runs the scripts again";
    EXPECT_EQ(scriptErrors(), 0U);
}

TEST_F(ScriptedEditorTest, ADragIsOneGestureOfAutomatedChangesFramedByTheScriptsEditCalls)
{
    Znt::FrontEndEditor& editor = open();
    Tamber::CustomKnob& knob = knobOf(editor);
    // Taken from the knob so that the test does not depend on the parameter's default value.
    const float start = knob.getValue();
    CPoint where(20, 40);
    // The pointer goes from y 40 over 30 to 20. Upwards raises the value, and 200 pixels span the
    // full range, so the whole drag of 20 pixels adds 0.1.
    knob.onMouseDown(where, CButtonState(VSTGUI::kLButton));
    where = CPoint(20, 30);
    knob.onMouseMoved(where, CButtonState(VSTGUI::kLButton));
    where = CPoint(20, 20);
    knob.onMouseMoved(where, CButtonState(VSTGUI::kLButton));
    knob.onMouseUp(where, CButtonState(VSTGUI::kLButton));
    // One pair for two moves: the calls frame the gesture from press to release and not the single
    // changes. The argument 3 is the index the script gave the knob.
    EXPECT_EQ(log(), "beginEdit(3) endEdit(3)");
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
    EXPECT_EQ(host.count(audioMasterEndEdit), 1);
    const auto automations = host.automationsSoFar();
    // One automation for each of the two moves. Press and release add none, which is why the
    // second entry must already hold the final value.
    ASSERT_EQ(automations.size(), 2U);
    EXPECT_EQ(automations[0].first, LevelParameter);
    EXPECT_FLOAT_EQ(automations[1].second, start + 20.0f / 200.0f);
    EXPECT_FLOAT_EQ(engine->getParameter(LevelParameter), start + 20.0f / 200.0f);
}

TEST_F(ScriptedEditorTest, TheEnginesDisplayEventMovesTheKnob)
{
    Znt::FrontEndEditor& editor = open();
    // Fires the event alone without setting the parameter, so a knob that moves can only have
    // heard it from the event.
    engine->getPluginEvents()->parameterDisplayChanged.fire(LevelParameter, 0.8f);
    EXPECT_FLOAT_EQ(knobOf(editor).getValue(), 0.8f);
}

// The log is still readable after closing because the context belongs to the engine and not to the
// editor.
TEST_F(ScriptedEditorTest, ClosingCallsTheWindowsWhenClosedThenTheGlobalOneAndUnbindsWindow)
{
    Znt::FrontEndEditor& editor = open();
    close(editor);
    EXPECT_EQ(log(), "whenClosed whenClosed()");
    // The name stays defined and holds null. That differs from a product without script support,
    // where typeof window gives "undefined".
    EXPECT_EQ(run("window === null"), "true");
    EXPECT_EQ(scriptErrors(), 0U);
}

// Five entries are dropped and four are logged, as the text entry is no path. The spelling of the
// extension decides the kind: .WAV and .flac count as samples, while the mixed-case .Wav arrives
// as a plain file. The two Kick paths are invented, but the folder is the product's real one.
TEST_F(ScriptedEditorTest, DroppedFilesReachTheItemUnderThePointerByKind)
{
    Znt::FrontEndEditor& editor = open();
    VSTGUI::CDataPackage package;
    package.add(VSTGUI::IDataPackage::kFilePath, "/samples/Kick.WAV");
    package.add(VSTGUI::IDataPackage::kFilePath, "/samples/Kick.Wav");
    package.add(VSTGUI::IDataPackage::kFilePath, "/samples/Snare.flac");
    package.add(VSTGUI::IDataPackage::kFilePath, product.path());
    package.add(VSTGUI::IDataPackage::kText, "not a path");
    // The knob covers 10 to 50 in both directions, so 20, 20 hits it and 300, 200 further down
    // does not.
    EXPECT_TRUE(rootOf(editor).onDrop(&package, CPoint(20, 20)));
    EXPECT_EQ(log(), "sample Kick.WAV file Kick.Wav sample Snare.flac folder");
    rootOf(editor).onDrop(&package, CPoint(300, 200));
    EXPECT_EQ(log(), "sample Kick.WAV file Kick.Wav sample Snare.flac folder") << "nothing under the pointer";
}

TEST_F(ScriptedEditorTest, AnUndefinedGlobalInAUiScriptShowsOneScriptError)
{
    // Added before open(), which packs it together with main.js. Using a name that does not exist
    // throws as soon as the script runs.
    product.folder.write("src/ui/scripts/zz.js", "undefinedGlobal.call();");
    open();
    EXPECT_EQ(scriptErrors(), 1U);
}

// Built without the fixture, because it needs its own alert sink in place before the engine exists
// and a folder that holds no archive. What the engine reports is followed to three places: its
// alert log, stderr and the windows the sink would have opened.
TEST(EngineWithoutDataTest, IsMadeAndOpenedWithoutAWindowAndKeepsItsMessageForItsEditor)
{
    // The test's thread is JUCE's message thread and the engine's UI thread, as a host's
    // is once it drives the plug-in's editor: the product's sink could open its window.
    Platform::UiThread::setCurrent();
    std::vector<std::string> windows;
    // The callback stands in for opening a window: it records the message and answers at once, so
    // the test cannot block on a box.
    Platform::Gui::JuceAlertSink sink([&](const Platform::Gui::JuceAlertSink::WindowRequest& request) {
        windows.push_back(request.message.toStdString());
        return 0;
    });
    // Installed before the engine is made, since the missing archive may be reported from then on.
    // The sink is a local object, so the global pointer to it must be cleared again before this
    // function ends.
    Platform::setAlertSink(&sink);
    const TestSupport::TemporaryFolder empty;
    const std::string archive = empty.path().string() + "/data.zntz";
    testing::internal::CaptureStderr();
    {
        auto* engine = new EngineTests::TestEngine(empty.path().string());
        AEffect* record = engine->getAeffect();
        EngineTests::dispatch(record, effOpen);
        // Compares the whole list, so the message must be there once and nothing else may have
        // been logged.
        EXPECT_EQ(engine->getAlertLog().lines(),
                  std::vector<std::string>{"Zentra Engine: The data archive " + archive + " is missing"});
        EngineTests::dispatch(record, effClose);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    Platform::setAlertSink(nullptr);
    Tamber::IExecutionner::executeAll(nullptr);
    // Undoes the thread setting made at the start, so that tests running later do not inherit it.
    Platform::UiThread::reset();

    // GoogleTest builds the message only when the check fails, and then the list has an entry.
    // That is why front() is not reached on an empty list.
    EXPECT_TRUE(windows.empty()) << "no window while the host makes and opens the instance: " << windows.front();
    EXPECT_NE(told.find("[Zentra Engine] The data archive " + archive + " is missing\n"), std::string::npos) << told;
    // The first and the last occurrence are at the same position exactly when the text appears
    // once.
    EXPECT_EQ(told.find("is missing"), told.rfind("is missing")) << "once: " << told;
}

TEST_F(ScriptedEditorTest, SkinBitmapsAreReadOnlyFromInsideTheUiFolder)
{
    // The same strip lies beside the "ui" folder: a skin that climbs out of it gets nothing.
    product.folder.write("src/knob.png", ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::blue}));
    // Three ways out of the folder are tried: a parent step, a leading slash and a backslash as
    // separator. The knob covers the first; the other two names have no view and are asked for
    // directly below.
    product.folder.write("src/ui/main.properties",
                         "knob.backgroundBitmap = ../knob.png\nknob.numFrames = 2\n"
                         "other.backgroundBitmap = /knob.png\nthird.backgroundBitmap = a\\knob.png\n");
    Znt::FrontEndEditor& editor = open();
    EXPECT_EQ(knobOf(editor).getViewSize(), CRect(0, 0, 1, 1)) << "no bitmap: the class's default rectangle";
    // Has to happen while the editor is open and its skin loaded. The null passed as the last
    // argument is the fallback, so it comes back when no bitmap may be read.
    EXPECT_EQ(Tamber::GuiProperties::getBitmap("other", "backgroundBitmap", nullptr), nullptr);
    EXPECT_EQ(Tamber::GuiProperties::getBitmap("third", "backgroundBitmap", nullptr), nullptr);
}

TEST_F(ScriptedEditorTest, WithoutJavascriptSupportNoScriptRunsAndWindowStaysUnbound)
{
    // Replaces the description from SetUp with one that lacks the script flag. The scripts
    // themselves stay in the archive, so their absence cannot be the reason that nothing runs.
    product.folder.write("src/pluginDescription.json", productDescription());
    Znt::FrontEndEditor& editor = open();
    EXPECT_EQ(run("typeof mainRuns"), "undefined");
    EXPECT_EQ(run("typeof window"), "undefined");
    EXPECT_TRUE(rootOf(editor).getControls("knob").empty());
}

// Instrument items in the engine's editor: what they play reaches the host's MIDI
// output with the next block, through the plug-in's face; host MIDI lights the LED.
constexpr const char* itemsScript = R"js(
function main() {
    window.addView(new Keyboard("kb"));
    window.addView(new Modwheel("mod"));
    window.addView(new Pitchwheel("pitch"));
    window.addView(new MidiInputLed("led"));
    var vu = new VuMeter("vu");
    var gain = new VuMeter("gainMeter");
    window.addView(vu);
    window.addView(gain);
    vu.provider = "Vu";
    gain.provider = "Gain";
}
)js";

// Replaces the skin and main.js of the base fixture, so there is no "knob" and no log here. Tests
// find their items by the names the script gives them.
class InstrumentItemsEditorTest : public ScriptedEditorTest
{
protected:
    // The base version has to run first: it writes the same main.properties and main.js, and the
    // later write is the one that gets packed.
    void SetUp() override
    {
        ScriptedEditorTest::SetUp();
        product.folder.write("src/ui/white.png",
                             ToolkitTest::stripBytes(10, 40, {juce::Colours::white, juce::Colours::grey}));
        product.folder.write("src/ui/black.png",
                             ToolkitTest::stripBytes(6, 24, {juce::Colours::black, juce::Colours::grey}));
        product.folder.write("src/ui/led.png",
                             ToolkitTest::stripBytes(8, 8, {juce::Colours::black, juce::Colours::red}));
        // Thirteen keys from note 60 reach up to 72. White keys are 40 pixels high and black ones
        // 24, and the click test relies on that difference.
        product.folder.write(
            "src/ui/main.properties",
            "kb.firstNote = 60\nkb.numKeys = 13\nkb.position = (10, 200)\n"
            "kb.whiteKey.backgroundBitmap = white.png\nkb.blackKey.backgroundBitmap = black.png\n"
            "mod.position = (200, 10)\nmod.size = 40x40\npitch.position = (250, 10)\npitch.size = 40x40\n"
            "led.backgroundBitmap = led.png\nled.position = (300, 10)\n");
        product.folder.write("src/ui/scripts/main.js", itemsScript);
        // The presets add a module that measures levels.
        for (const char* preset : {"Init", "Folder/Lead"})
            product.folder.write(std::string("src/presets/") + preset + ".zntp",
                                 R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":"Init",)"
                                 R"("fxs":{"a":[{"path":"@Gain","uid":"Gain"},{"path":"@FXVU","uid":"Vu"}]}})");
    }

    // The caller names the class the script is known to have created. An unknown name throws at
    // at(0), whereas a wrong class would give a null pointer, so the type must match the script.
    template <class Item>
    static Item& itemOf(Znt::FrontEndEditor& editor, const std::string& name)
    {
        return *dynamic_cast<Item*>(rootOf(editor).getControls(name).at(0));
    }

    /** The MIDI the host received since the last call, each message as its three bytes. */
    std::vector<std::array<std::uint8_t, 3>> midiOfNextBlock()
    {
        // The count taken before the block marks where its messages start. Whatever the host had
        // received earlier is left out of the result.
        const std::size_t before = host.midiSoFar().size();
        processBlock(64);
        // Held in a variable because both iterators below must come from the same vector.
        const auto all = host.midiSoFar();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    using Bytes = std::vector<std::array<std::uint8_t, 3>>;
};

TEST_F(InstrumentItemsEditorTest, AKeyClickReachesTheHostsMidiOutputAsNoteOnAndItsReleaseAsVelocityZero)
{
    Znt::FrontEndEditor& editor = open();
    dispatch(record, effMainsChanged, 0, 1);
    auto& keyboard = itemOf<Znt::CustomKeyboard>(editor, "kb");
    ASSERT_NE(keyboard.getKey(64), nullptr);
    CRect key = keyboard.getKey(64)->getViewSize();
    // A key's rectangle is relative to the keyboard, and the mouse handler expects the coordinates
    // the keyboard itself is placed in, so the keyboard's position is added.
    key.offset(keyboard.getViewSize().left, keyboard.getViewSize().top);
    // Four pixels above the lower edge lies in the part of a white key that the shorter black keys
    // do not reach, so the click cannot land on a neighbour.
    CPoint where(key.left + 5, key.bottom - 4);
    keyboard.onMouseDown(where, CButtonState(VSTGUI::kLButton));
    EXPECT_TRUE(host.midiSoFar().empty()) << "it waits for the audio thread";
    // Note 64 is 0x40 and velocity 100 is 0x64.
    EXPECT_EQ(midiOfNextBlock(), (Bytes{{0x90, 0x40, 0x64}}));
    keyboard.onMouseUp(where, CButtonState(VSTGUI::kLButton));
    // In MIDI a note-on with velocity 0 means the same as a note-off, so the key is released
    // although the status byte is still 0x90.
    EXPECT_EQ(midiOfNextBlock(), (Bytes{{0x90, 0x40, 0x00}}));
}

TEST_F(InstrumentItemsEditorTest, TheWheelsReachTheHostsMidiOutputAsControllerOneAndPitchBend)
{
    Znt::FrontEndEditor& editor = open();
    dispatch(record, effMainsChanged, 0, 1);
    auto& mod = itemOf<Znt::CustomModWheel>(editor, "mod");
    mod.setValueAndNotify(0.5f);
    // 0.5 * 127 is 63.5 and the fraction is dropped, which gives 63 or 0x3F. Rounding up would
    // give 0x40.
    EXPECT_EQ(midiOfNextBlock(), (Bytes{{0xB0, 0x01, 0x3F}}));
    mod.setValueAndNotify(1.0f);
    EXPECT_EQ(midiOfNextBlock(), (Bytes{{0xB0, 0x01, 0x7F}}));

    auto& pitch = itemOf<Znt::CustomPitchWheel>(editor, "pitch");
    // The wheel springs back when the edit ends, so the value has to be set inside a begin and end
    // pair as a real drag would do it.
    pitch.beginEdit();
    pitch.setValueAndNotify(1.0f);
    // Pitch bend has 14 bits, sent with the low seven first. 0x7F, 0x7F is the maximum 16383, and
    // 0x00, 0x40 is 64 * 128 = 8192, the centre.
    EXPECT_EQ(midiOfNextBlock(), (Bytes{{0xE0, 0x7F, 0x7F}}));
    pitch.endEdit();
    EXPECT_EQ(midiOfNextBlock(), (Bytes{{0xE0, 0x00, 0x40}})) << "the spring back, once";
    // One more block without input shows that the return to the centre was not queued twice.
    EXPECT_TRUE(midiOfNextBlock().empty());
}

TEST_F(InstrumentItemsEditorTest, HostMidiInOneBlockLightsTheLedAtTheNextIdleAndItGoesDarkOneIdleLater)
{
    Znt::FrontEndEditor& editor = open();
    dispatch(record, effMainsChanged, 0, 1);
    auto& led = itemOf<Znt::CustomMidiInputLed>(editor, "led");
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    // The data bytes are plain char, which may be signed, so a status above 0x7F needs the cast.
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    // The list holds pointers to the general event type; the type field tells the receiver that
    // this one is a MIDI event. The note must stay alive until the call returns.
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    dispatch(record, effProcessEvents, 0, 0, &events);
    processBlock(64);
    EXPECT_EQ(led.getFrame(), 0) << "nothing before the idle call";
    void* userData = nullptr;
    // The LED changes on the idle call and not in the block, since processing belongs to the audio
    // thread and views to the UI thread. The first idle after the note lights it, and the next
    // finds no new MIDI and turns it off.
    engine->onIdle(userData);
    EXPECT_EQ(led.getFrame(), 1);
    engine->onIdle(userData);
    EXPECT_EQ(led.getFrame(), 0);
}

TEST_F(InstrumentItemsEditorTest, AMeterFindsAModuleThatMeasuresLevelsByNameAndForgetsOneThatDoesNot)
{
    Znt::FrontEndEditor& editor = open();
    auto& vu = itemOf<Znt::CustomChannelVuMeter>(editor, "vu");
    // Getting the interface by a cast is the test of whether a module measures levels at all. "Vu"
    // passes it, while "Gain" exists under its name but offers no provider.
    auto* module = dynamic_cast<Tamber::VuMeterProviderInterface*>(engine->getModule("Vu"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(vu.getProvider(), module->getVuMeterProvider());
    EXPECT_EQ(vu.getProviderName(), "Vu");
    auto& gain = itemOf<Znt::CustomChannelVuMeter>(editor, "gainMeter");
    EXPECT_EQ(gain.getProvider(), nullptr);
    // The script did assign "Gain", so an empty name shows that a module without levels is not
    // remembered.
    EXPECT_EQ(gain.getProviderName(), "") << "the gain module measures no levels";
}

TEST_F(InstrumentItemsEditorTest, APresetLoadDropsTheMetersAtItsStartAndBindsThemToTheNewModuleAfter)
{
    Znt::FrontEndEditor& editor = open();
    auto& vu = itemOf<Znt::CustomChannelVuMeter>(editor, "vu");
    // A second meter on the same module makes sure that the load detaches every listener and not
    // just the first one it finds.
    run("window.addView(new VuMeter('second')); window.getControls('second')[0].provider = 'Vu';");
    auto& second = itemOf<Znt::CustomChannelVuMeter>(editor, "second");
    Tamber::VuMeterProvider* before = vu.getProvider();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(second.getProvider(), before);
    // Filled by the callback while the load is starting. If the event did not come, the vector
    // would stay empty and differ from the two nulls expected below.
    std::vector<Tamber::VuMeterProvider*> atLoad;
    picoevents::ScopedCallbacksHolder watch;
    watch.subscribe(engine->getPluginEvents()->beforePresetLoad, [&] {
        atLoad = {vu.getProvider(), second.getProvider()};
    });
    // SetUp gave this preset the same modules as the initial one, so the meters can find a "Vu"
    // again after the load.
    engine->loadPreset("Folder/Lead.zntp", engine->getProject()->getMainExpansion(), false);
    EXPECT_EQ(atLoad, (std::vector<Tamber::VuMeterProvider*>{nullptr, nullptr})) << "both let go before the load";
    // Fetched again because the load builds new modules. The meters are compared with this one and
    // not with the earlier pointer, which may no longer be valid and whose address could even be
    // reused.
    auto* module = dynamic_cast<Tamber::VuMeterProviderInterface*>(engine->getModule("Vu"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(vu.getProvider(), module->getVuMeterProvider());
    EXPECT_EQ(second.getProvider(), module->getVuMeterProvider());
    EXPECT_TRUE(module->getVuMeterProvider()->isEnabled()) << "the new module measures for them";
}

} // namespace

namespace {

// The demo product's own editor, from its packed archive, drawn offscreen.
class DemoEditorTest : public EngineTests::EngineFixture
{
protected:
    // Packs the demo's data into the place where the fixture's engine looks for its archive, so
    // makeEngine() opens the demo and not the small test product. Making the engine is left to the
    // tests.
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without an archive.
        ASSERT_TRUE(ProjectFixtures::pack(VANTOR_DEMO_DATA, product.folder.file("data.zntz")));
    }

    // Same order as in the scripted fixture: the views are released while the engine they point to
    // still exists.
    void TearDown() override
    {
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        EngineFixture::TearDown();
    }

    /** The engine's editor in a frame of the described size. */
    Znt::FrontEndEditor* openEditor()
    {
        // Needs makeEngine() first, as the size is read from the description of the loaded
        // project. A missing entry falls back to 0 and leaves the frame without an area.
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
    // Screen y grows downwards, so both terms are subtracted. Around 24, 24 with radius 20, an
    // angle of 0 gives 24, 4 at the top and 90 gives 4, 24 on the left.
    const double radians = degrees * juce::MathConstants<double>::pi / 180.0;
    return {static_cast<int>(std::floor(centre.x - radius * std::sin(radians))),
            static_cast<int>(std::floor(centre.y - radius * std::cos(radians)))};
}

bool near(juce::Colour a, juce::Colour b)
{
    // Allows each channel to be off by up to 24, which takes in slightly blended edges. The
    // channel values widen to int before the subtraction, so a negative difference is handled by
    // abs. Alpha is not compared.
    return std::abs(a.getRed() - b.getRed()) <= 24 && std::abs(a.getGreen() - b.getGreen()) <= 24 &&
           std::abs(a.getBlue() - b.getBlue()) <= 24;
}

TEST_F(DemoEditorTest, EachKnobOfTheDemoEditorDrawsItsArcUpToItsValue)
{
    makeEngine();
    // Gives the parameters different values, from 0.15 for index 0 to 0.81 for index 11, so a knob
    // tied to the wrong parameter shows. The values also keep clear of 0 and 1, which leaves room
    // to look on both sides of the arc's end; the formula does so up to index 14, which gets 0.99.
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
        // Goes by the knob's tag and not its place in the list, so the check does not depend on
        // the order in which the skin lists the knobs.
        const float value = engine->getParameter(knob.getTag());
        EXPECT_FLOAT_EQ(knob.getValue(), value);
        CPoint topLeft(knob.getViewSize().left, knob.getViewSize().top);
        // The picture shows the whole frame, while a view's rectangle is given in its parent's
        // coordinates, so the corner has to be converted before pixels are read.
        knob.localToFrame(topLeft);
        const juce::Point<double> centre(topLeft.x + knob.getWidth() / 2.0, topLeft.y + knob.getHeight() / 2.0);
        // The arc runs from the value's angle back to the dial's start (150 degrees),
        // along the view inset by 4 pixels: radius 20 for a 48-pixel knob.
        const double valueAngle = 150.0 - 300.0 * value;
        // Samples radii from 17 to 23 in half-pixel steps around the nominal 20 and is content
        // with one hit. A shift of the stroke by a pixel therefore does not fail the test.
        const auto arcAlong = [&](double degrees) {
            // Anywhere across the 4-pixel stroke, antialiased edges aside.
            for (double radius = 17.0; radius <= 23.0; radius += 0.5)
            {
                const juce::Point<int> at = onDial(centre, radius, degrees);
                if (near(picture.getPixelAt(at.x, at.y), arc))
                    return true;
            }
            return false;
        };
        // Looks halfway along both parts of the dial. For a value of 0.15 the arc ends at 105
        // degrees, so the colour must be found at 127.5 and must be missing at -22.5.
        EXPECT_TRUE(arcAlong((valueAngle + 150.0) / 2.0))
            << "parameter " << knob.getTag() << " at " << value << ": the arc below the value";
        EXPECT_FALSE(arcAlong((valueAngle - 150.0) / 2.0))
            << "parameter " << knob.getTag() << " at " << value << ": nothing above the value";
    }
}

TEST_F(DemoEditorTest, TheDemoEditorsFadersAndDisplayersShowTheEngineAndItsDropDownSetsTheMix)
{
    makeEngine();
    auto* description = engine->getProject()->getPluginDescription();
    frame = new VSTGUI::CFrame(CRect(0, 0, static_cast<double>(description->getInteger("editorWidth", 0)),
                                     static_cast<double>(description->getInteger("editorHeight", 0))),
                               nullptr);
    const auto window = GuiTest::FakePlatformFrame::openOn(*frame);
    auto* editor = new Znt::FrontEndEditor(engine);
    frame->addView(editor);
    auto& root = *dynamic_cast<Tamber::CustomPluginUI*>(editor->getUiView());

    const auto faders = root.getControls("fader");
    const auto shown = root.getControls("faderValue");
    ASSERT_EQ(faders.size(), 3U) << "one fader per parameter of the filter presets' panel";
    ASSERT_EQ(shown.size(), 3U);
    // The two lists are read in step, so the i-th displayer has to belong to the i-th fader; the
    // comparison of tags is what confirms it.
    for (std::size_t i = 0; i < faders.size(); ++i)
    {
        auto& fader = *dynamic_cast<Tamber::CustomFader*>(faders[i]);
        auto& displayer = *dynamic_cast<Tamber::CustomParameterDisplayer*>(shown[i]);
        EXPECT_FLOAT_EQ(fader.getValue(), engine->getParameter(fader.getTag()));
        EXPECT_EQ(displayer.getTag(), fader.getTag());
        EXPECT_EQ(displayer.getText(), engine->getUiParameterDisplay(displayer.getTag()));
    }

    const auto menus = root.getControls("mixMenu");
    ASSERT_EQ(menus.size(), 1U);
    auto& mix = *dynamic_cast<Tamber::CustomDropDownMenu*>(menus[0]);
    EXPECT_EQ(mix.getNumEntries(), 3);
    // Has to be in place before the click, because the menu is answered while the click is being
    // handled. It picks the entry by title, so the order of the entries does not matter.
    window->chooseInMenu = [](VSTGUI::COptionMenu& menu, const CPoint&) {
        return GuiTest::chooseByTitles(menu, {"Wet"});
    };
    CPoint where = mix.getViewSize().getCenter();
    mix.onMouseDown(where, CButtonState(VSTGUI::kLButton));
    EXPECT_EQ(window->menusShown, 1);
    EXPECT_FLOAT_EQ(engine->getParameter(mix.getTag()), 1.0f) << "the choice reaches the engine";
    EXPECT_EQ(mix.getText(), "Wet");

    const juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        picture, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("scripted").getChildFile("demo-editor-faders.png"));
}

TEST_F(DemoEditorTest, TheDemoKeyboardPlaysToTheHostAndItsMetersShowTheOutputLevels)
{
    makeEngine();
    // Processing must be on before the block further down, which is what carries the keyboard's
    // notes to the host.
    dispatch(record, effMainsChanged, 0, 1);
    frame = new VSTGUI::CFrame(CRect(0, 0, 900, 560), nullptr);
    auto* editor = new Znt::FrontEndEditor(engine);
    frame->addView(editor);
    auto* root = dynamic_cast<Tamber::CustomPluginUI*>(editor->getUiView());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getControls("keyboard").size(), 1U);
    auto& keyboard = *dynamic_cast<Znt::CustomKeyboard*>(root->getControls("keyboard").at(0));
    EXPECT_EQ(keyboard.getNumKeys(), 37);
    // The keyboard starts somewhere below middle C, so the key is asked for by its note number 60
    // and then moved by the keyboard's own position.
    CRect key = keyboard.getKey(60)->getViewSize();
    key.offset(keyboard.getViewSize().left, keyboard.getViewSize().top);
    CPoint where(key.left + key.getWidth() / 2.0, key.bottom - 8.0);
    keyboard.onMouseDown(where, CButtonState(VSTGUI::kLButton));
    // Pressed and released before any block runs. Both messages must then leave in one block with
    // the note-on first, and neither may replace the other.
    keyboard.onMouseUp(where, CButtonState(VSTGUI::kLButton));
    left.assign(64, 0.0f);
    right.assign(64, 0.0f);
    // Input and output point to the same two buffers, the in-place form that hosts may use with
    // processReplacing.
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {left.data(), right.data()};
    record->processReplacing(record, inputs, outputs, 64);
    const auto midi = host.midiSoFar();
    ASSERT_EQ(midi.size(), 2U);
    EXPECT_EQ(midi[0], (std::array<std::uint8_t, 3>{0x90, 60, 100}));
    EXPECT_EQ(midi[1], (std::array<std::uint8_t, 3>{0x90, 60, 0}));

    for (const char* name : {"outputMeterLeft", "outputMeterRight"})
    {
        ASSERT_EQ(root->getControls(name).size(), 1U) << name;
        auto& meter = *dynamic_cast<Znt::CustomChannelVuMeter*>(root->getControls(name).at(0));
        // These meters belong to the engine's own output and not to a module of the preset, unlike
        // those in the instrument items tests.
        EXPECT_EQ(meter.getProvider(), engine->getOutputVuMeter()) << name;
        EXPECT_EQ(meter.getViewSize().getHeight(), 120) << name;
    }
}

TEST_F(DemoEditorTest, TheResponseCurveShowsTheFilterOfALowPassPreset)
{
    makeEngine();
    // Loaded before the editor is opened, so the curve must find the Filter module while it is
    // being attached.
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
    // Counts the pixels in the curve's colour within the display. A display that drew only its
    // background would stay near 0, while a line across its width has to colour at least one pixel
    // in each column.
    int curvePixels = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
            curvePixels += near(picture.getPixelAt(x, y), juce::Colour(0x40, 0xC0, 0xFF)) ? 1 : 0;
    EXPECT_GT(curvePixels, static_cast<int>(area.getWidth())) << "a curve of at least one pixel per column";
}

/** The rectangle of view in the coordinates of its frame (a view's size is in its parent's). */
CRect inFrame(const VSTGUI::CView& view)
{
    // Only the parent is asked to convert, because the rectangle is already in the parent's
    // coordinates; asking the view itself would add its own offset twice. Without a parent the
    // rectangle is returned as it is.
    CPoint topLeft(view.getViewSize().left, view.getViewSize().top);
    if (const VSTGUI::CView* parent = view.getParentView())
        parent->localToFrame(topLeft);
    return CRect(topLeft, view.getViewSize().getSize());
}

/** True when inner lies wholly inside outer. */
bool inside(const CRect& outer, const CRect& inner)
{
    // Shared edges count as inside, so a box may fill its panel exactly.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

/** How many pixels of area in picture stand out from its colour at the top-left corner. */
int pixelsStandingOut(const juce::Image& picture, const CRect& area)
{
    // Takes the corner pixel as the background, so the area must not have text or a border there.
    // Fractional edges are cut to whole pixels: 10.5 starts at column 10.
    const juce::Colour ground = picture.getPixelAt(static_cast<int>(area.left), static_cast<int>(area.top));
    int count = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
            count += near(picture.getPixelAt(x, y), ground) ? 0 : 1;
    return count;
}

/** A UI scale as a whole percentage ("125"), for names. */
std::string percentOf(float scale)
{
    // Adding 0.5 before the cut rounds to the nearest whole number, so a scale stored slightly
    // under its exact value does not lose a percent. 1.25 gives 125.5 and then "125".
    return std::to_string(static_cast<int>(scale * 100.0f + 0.5f));
}

// The demo's knobs with the Demo Chain loaded (every knob's parameter drives one of its
// modules) at a UI scale: the one the product offers (1) and ones a user's "scaling" in
// config.json may choose.
class DemoKnobLabelsTest : public DemoEditorTest, public testing::WithParamInterface<float>
{
protected:
    void SetUp() override
    {
        DemoEditorTest::SetUp();
        // The configuration has to be in place before the engine is made. The scale is stored as
        // text: std::to_string turns 1.25 into "1.250000".
        product.folder.write("config.json",
                             R"({"scaling":")" + std::to_string(GetParam()) + R"(","scalingFolder":""})");
    }

    void TearDown() override
    {
        DemoEditorTest::TearDown();
        // The scale is a setting of the whole process and not of an engine. It goes back to 1
        // after the views are released, or later tests would measure scaled editors.
        Tamber::setUiScale(1.0f, std::string());
    }

    /** The product's editor at the engine's UI scale, its front end in a frame of the editor's size. */
    Znt::FrontEndEditor* openScaledEditor()
    {
        auto* editor = new Znt::EngineEditor(engine, engine);
        engine->setEditor(editor);
        ERect* rect = nullptr;
        // Asks for the size the way a VST 2 host does: the editor hands out a pointer to a
        // rectangle it keeps. If it gives none, the function returns null and the calling test
        // stops at its first assertion.
        dispatch(record, effEditGetRect, 0, 0, &rect);
        if (rect == nullptr)
            return nullptr;
        frame = new VSTGUI::CFrame(CRect(0, 0, rect->right - rect->left, rect->bottom - rect->top),
                                   dynamic_cast<VSTGUI::VSTGUIEditorInterface*>(editor));
        auto* frontEnd = new Znt::FrontEndEditor(engine);
        frame->addView(frontEnd);
        return frontEnd;
    }
};

// Three lists from the skin are read in step: knobs, names and values. The same loop checks that
// the texts agree with the engine, that they fit and are drawn, and how they lie around the dial.
// The boxes it collects are then compared with one another and the panel with the rest of the
// editor.
TEST_P(DemoKnobLabelsTest, EachKnobShowsItsParametersNameAboveAndTheEnginesTextOfItsValueUnderWithNothingOverlapping)
{
    const float scale = GetParam();
    makeEngine();
    engine->loadPreset("Demo Chain.zntp", engine->getProject()->getMainExpansion(), false);
    // Without this preset some knobs could lack a module to drive, and the later checks for
    // non-empty names and values would fail for that reason instead.
    ASSERT_EQ(instrument()->getProgramName(), "Demo Chain");
    Znt::FrontEndEditor* editor = openScaledEditor();
    ASSERT_NE(editor, nullptr);
    auto* root = dynamic_cast<Tamber::CustomPluginUI*>(editor->getUiView());
    ASSERT_NE(root, nullptr);
    auto* description = engine->getProject()->getPluginDescription();
    const CRect window(0, 0, static_cast<double>(description->getInteger("editorWidth", 0)) * scale,
                       static_cast<double>(description->getInteger("editorHeight", 0)) * scale);
    // Ties the two sources of the size together: the frame was made from the rectangle the editor
    // reported, the expected one from the description times the scale.
    ASSERT_EQ(frame->getViewSize(), window) << "the described size at the UI scale";

    const juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(picture, juce::File(VANTOR_SCREENSHOT_DIR)
                                                         .getChildFile("scripted")
                                                         .getChildFile("demo-knobs-" + percentOf(scale) + ".png"));

    const auto knobs = root->getControls("knob");
    const auto names = root->getControls("knobName");
    const auto values = root->getControls("knobValue");
    ASSERT_EQ(knobs.size(), 12U) << "one knob per parameter of the Demo Chain's panel";
    // Fatal, because the loop below uses one index for all three lists.
    ASSERT_EQ(names.size(), knobs.size()) << "a name for each knob";
    ASSERT_EQ(values.size(), knobs.size()) << "a value for each knob";
    ASSERT_EQ(root->getControls("knobs").size(), 1U);
    const CRect panel = inFrame(*root->getControls("knobs").front()->asView());
    EXPECT_TRUE(inside(window, panel)) << "the panel inside the window";

    // Takes three boxes per knob in the order name, dial, value. Item 7 in a failure message is
    // therefore the dial of knob 2, as 7 / 3 is 2 with 1 left over.
    std::vector<CRect> shown;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& knob = *dynamic_cast<Tamber::CustomKnob*>(knobs[i]);
        auto& name = *dynamic_cast<Tamber::CustomEditableVectorBox*>(names[i]);
        auto& value = *dynamic_cast<Tamber::CustomParameterDisplayer*>(values[i]);
        const int32_t parameter = knob.getTag();
        const std::string what = "knob " + std::to_string(i) + " (parameter " + std::to_string(parameter) + ")";
        EXPECT_FALSE(name.getText().empty()) << what;
        EXPECT_EQ(name.getText(), engine->getParameterNameOf(parameter)) << what;
        EXPECT_EQ(value.getTag(), parameter) << what;
        EXPECT_FALSE(value.getText().empty()) << what << ": the preset drives it";
        EXPECT_EQ(value.getText(), engine->getDisplayText(parameter, -1.0f)) << what << ": the whole text";

        const CRect dial = inFrame(knob);
        const CRect nameBox = inFrame(name);
        const CRect valueBox = inFrame(value);
        EXPECT_LE(nameBox.bottom, dial.top) << what << ": the name above the knob";
        EXPECT_GE(valueBox.top, dial.bottom) << what << ": the value under it";
        for (const CRect* box : {&nameBox, &valueBox})
        {
            EXPECT_LE(box->left, dial.left) << what;
            EXPECT_GE(box->right, dial.right) << what;
            EXPECT_NEAR(box->getCenter().x, dial.getCenter().x, 1.0) << what << ": the texts centred on the knob";
        }
        // The cast brings both pointers to the same base type, which the braced list needs. The
        // name and the value then go through the same checks.
        for (const auto* text : {&name, static_cast<Tamber::CustomEditableVectorBox*>(&value)})
        {
            const CRect box = inFrame(*text);
            // The width is measured for the text as it is set, so a label too long for its box
            // fails here even if the drawing clips it neatly. The font height is compared on the
            // next line for the same reason.
            EXPECT_LE(text->getStringWidth(text->getText()), box.getWidth()) << what << ": " << text->getText();
            EXPECT_LE(text->getCustomProperties(Tamber::VARIANT_NONE).font->getSize(), box.getHeight()) << what;
            // A correct text could still be drawn in the background's colour or not at all. More
            // than ten differing pixels show that something is visible, without tying the test to
            // a font's exact shapes.
            EXPECT_GT(pixelsStandingOut(picture, box), 10) << what << ": " << text->getText() << " drawn";
        }
        for (const CRect& box : {nameBox, dial, valueBox})
        {
            EXPECT_TRUE(inside(panel, box)) << what;
            shown.push_back(box);
        }
    }
    // Starting b after a compares each pair once and no box with itself: 36 boxes make 36 * 35 / 2
    // = 630 pairs.
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_FALSE(shown[a].rectOverlap(shown[b])) << "items " << a << " and " << b << " of the knobs' cells";

    // The rest of the editor keeps clear of the knobs' panel.
    for (const char* other :
         {"faderRow", "presetMenu", "keyboard", "outputMeterLeft", "outputMeterRight", "response", "xypad"})
    {
        ASSERT_EQ(root->getControls(other).size(), 1U) << other;
        const CRect rect = inFrame(*root->getControls(other).front()->asView());
        EXPECT_TRUE(inside(window, rect)) << other;
        EXPECT_FALSE(rect.rectOverlap(panel)) << other;
    }
}

// The scale goes into the test's name as a percentage, such as Scale125, because GoogleTest
// accepts only letters, digits and underscores there and 1.25 has a dot.
INSTANTIATE_TEST_SUITE_P(UiScales, DemoKnobLabelsTest, testing::Values(1.0f, 1.25f, 1.5f, 2.0f),
                         [](const testing::TestParamInfo<float>& scale) { return "Scale" + percentOf(scale.param); });

/** A preset of the demo's archive: its path under "presets" and the name a user knows it by. */
struct ArchivePreset
{
    std::string path;
    std::string name;
};

/** Every preset of the demo's presets folder, in the order the archive lists them (by path). */
std::vector<ArchivePreset> archivePresets()
{
    // Reads the source folder and not the packed archive, so the list the tests expect does not
    // come from the code they check.
    const std::filesystem::path folder = std::filesystem::path(VANTOR_DEMO_DATA) / "presets";
    std::vector<ArchivePreset> presets;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".zntp")
            presets.push_back({entry.path().lexically_relative(folder).generic_string(), entry.path().stem().string()});
    // A directory iterator promises no order, so the list is sorted. The tests use positions in it
    // as entry numbers of the chooser.
    std::sort(presets.begin(), presets.end(),
              [](const ArchivePreset& a, const ArchivePreset& b) { return a.path < b.path; });
    return presets;
}

/** The modules a preset file names at the top of its effects and modulators, as (name, identifier). */
std::vector<std::pair<std::string, std::string>> topModulesOf(const ArchivePreset& preset)
{
    std::ifstream file(std::filesystem::path(VANTOR_DEMO_DATA) / "presets" / preset.path);
    std::stringstream text;
    text << file.rdbuf();
    picojson::value document;
    picojson::parse(document, text.str());
    std::vector<std::pair<std::string, std::string>> modules;
    // Adds the modules of one list and leaves the result alone when the value is no array, so a
    // preset may lack effects or modulators. Entries without a text for both uid and path are
    // skipped, and modules nested inside others are not looked at.
    const auto collect = [&](const picojson::value& list) {
        if (!list.is<picojson::array>())
            return;
        for (const picojson::value& module : list.get<picojson::array>())
            if (module.get("uid").is<std::string>() && module.get("path").is<std::string>())
                modules.emplace_back(module.get("uid").get<std::string>(), module.get("path").get<std::string>());
    };
    // Effects sit one level deeper, in the array "a" of "fxs", while "mods" is an array itself.
    collect(document.get("fxs").get("a"));
    collect(document.get("mods"));
    return modules;
}

// The demo editor's preset chooser in the header, over the engine with a window whose
// menus the test answers.
class DemoPresetChooserTest : public DemoEditorTest
{
protected:
    // Goes further than the other demo fixture and also makes the engine and attaches the editor,
    // so its tests start with the chooser in place. The fake window is opened before the attach.
    void SetUp() override
    {
        DemoEditorTest::SetUp();
        makeEngine();
        auto* description = engine->getProject()->getPluginDescription();
        frame = new VSTGUI::CFrame(CRect(0, 0, static_cast<double>(description->getInteger("editorWidth", 0)),
                                         static_cast<double>(description->getInteger("editorHeight", 0))),
                                   nullptr);
        menus = GuiTest::FakePlatformFrame::openOn(*frame);
        auto* editor = new Znt::FrontEndEditor(engine);
        frame->addView(editor);
        auto* root = dynamic_cast<Tamber::CustomPluginUI*>(editor->getUiView());
        ASSERT_NE(root, nullptr);
        const auto found = root->getControls("presetMenu");
        ASSERT_EQ(found.size(), 1U);
        chooser = dynamic_cast<Tamber::CustomDropDownMenu*>(found[0]);
        ASSERT_NE(chooser, nullptr);
    }

    /** Clicks the chooser and picks the entry titled name from its menu; the titles the menu showed. */
    std::vector<std::string> choose(const std::string& name)
    {
        std::vector<std::string> titles;
        // Set again at every call, as it refers to this call's title list and name. It is valid
        // only while choose() runs, so a test that uses it must click through this method.
        menus->chooseInMenu = [&](VSTGUI::COptionMenu& menu, const CPoint&) {
            for (int32_t i = 0; i < menu.getNbEntries(); ++i)
                titles.push_back(menu.getEntry(i)->getTitle());
            return GuiTest::chooseByTitles(menu, {name});
        };
        CPoint where = chooser->getViewSize().getCenter();
        // The menu is shown and answered inside this call, so the titles are complete and the
        // choice is made when it returns.
        chooser->onMouseDown(where, CButtonState(VSTGUI::kLButton));
        return titles;
    }

    /** The index of the chooser's entry named name, -1 when it has none. */
    int entryNamed(const std::string& name) const
    {
        // Returns the first match. The -1 for an unknown name is also what the chooser reports
        // when no entry is current, so the two can be compared directly.
        for (int i = 0; i < chooser->getNumEntries(); ++i)
            if (chooser->getEntry(i) == name)
                return i;
        return -1;
    }

    // The state of the fake window, shared with it: tests set the answer to a menu here and read
    // how many were shown.
    std::shared_ptr<GuiTest::FakePlatformFrame::State> menus;
    Tamber::CustomDropDownMenu* chooser = nullptr;
};

TEST_F(DemoPresetChooserTest, ListsEveryPresetOfTheArchiveAndLoadsEachOneChosen)
{
    const std::vector<ArchivePreset> presets = archivePresets();
    ASSERT_GT(presets.size(), 1U);
    // Compared before any entry is chosen, since the loop uses positions in the list as entry
    // numbers.
    ASSERT_EQ(chooser->getNumEntries(), static_cast<int>(presets.size()));
    std::vector<std::string> names;
    for (const ArchivePreset& preset : presets)
        names.push_back(preset.name);
    EXPECT_EQ(chooser->getText(), instrument()->getProgramName()) << "the initial template's name";
    EXPECT_EQ(chooser->getCurrent(), entryNamed(instrument()->getProgramName()));
    // Needed after the comparison above: if the program's name were missing from the menu, both
    // sides would be -1 and still be equal.
    ASSERT_GE(chooser->getCurrent(), 0);

    const juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        picture, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("scripted").getChildFile("demo-editor-presets.png"));

    // Each in turn from the last, so that the initial template's entry comes after
    // others (choosing the current entry again loads nothing).
    for (std::size_t k = presets.size(); k-- > 0;)
    {
        const ArchivePreset& preset = presets[k];
        // Taken before the click, so the check asks for exactly one more menu per choice, however
        // many were shown before.
        const int shown = menus->menusShown;
        EXPECT_EQ(choose(preset.name), names) << "every preset by name, in the archive's order";
        EXPECT_EQ(menus->menusShown, shown + 1);
        EXPECT_EQ(instrument()->getProgramName(), preset.name) << preset.path;
        EXPECT_EQ(chooser->getText(), preset.name);
        EXPECT_EQ(chooser->getCurrent(), static_cast<int>(k));
        // The name alone could change without the sound. The preset file says which modules must
        // exist now and of which kind, so this shows that the whole preset was loaded.
        for (const auto& [name, identifier] : topModulesOf(preset))
        {
            Znt::ZntPlugin* module = engine->getModule(name);
            ASSERT_NE(module, nullptr) << preset.path << ": " << name;
            EXPECT_EQ(module->getPath(), identifier) << preset.path << ": " << name;
        }
    }
}

TEST_F(DemoPresetChooserTest, FollowsThePresetOfAStateTheHostRestoresAndOneAScriptLoads)
{
    const std::vector<ArchivePreset> presets = archivePresets();
    // Three are needed: the current preset and two others to switch between.
    ASSERT_GT(presets.size(), 2U);
    Znt::ZntExpansion* expansion = engine->getProject()->getMainExpansion();
    // Two presets other than the current one.
    const int initial = chooser->getCurrent();
    const int first = initial == 0 ? 1 : 0;
    // With the initial entry at 0 this picks 1 and 2, at 1 it picks 0 and 2, and further down 0
    // and 1. The three always differ, so each load has a visible effect on the chooser.
    const int second = initial == 1 || first == 1 ? 2 : 1;
    engine->loadPreset(presets[first].path, expansion, false);
    EXPECT_EQ(chooser->getText(), presets[first].name) << "an engine load, with no menu";
    // Saved while the first preset is loaded and restored twice below, once on this thread and
    // once from another.
    const std::string firstState = chunk();
    engine->loadPreset(presets[second].path, expansion, false);
    EXPECT_EQ(chooser->getCurrent(), second);

    setChunk(firstState);
    EXPECT_EQ(instrument()->getProgramName(), presets[first].name);
    EXPECT_EQ(chooser->getText(), presets[first].name) << "a state restored on the UI thread";
    EXPECT_EQ(chooser->getCurrent(), first);

    engine->loadPreset(presets[second].path, expansion, false);
    // Joined at once, so nothing runs in parallel and the result is repeatable. What counts is
    // that the call comes from a thread other than the UI thread: the chooser must then stay as it
    // was until the next tick applies the state.
    std::thread([&] { setChunk(firstState); }).join();
    EXPECT_EQ(chooser->getCurrent(), second) << "nothing applied yet";
    tickFace();
    EXPECT_EQ(chooser->getText(), presets[first].name) << "a state restored from another thread, once applied";
    EXPECT_EQ(chooser->getCurrent(), first);

    run("plugin.getExpansion(0).loadPreset(plugin.getExpansion(0).numPresets - 1);");
    // The script loads the expansion's last preset by index, and the expected one is the last by
    // path, so both have to use the same order.
    EXPECT_EQ(instrument()->getProgramName(), presets.back().name);
    EXPECT_EQ(chooser->getText(), presets.back().name) << "a script's load";
    EXPECT_EQ(chooser->getCurrent(), static_cast<int>(presets.size()) - 1);

    // A state the user made and named: no preset of the list.
    run("plugin.programName = 'My Own Sound';");
    // Saved after the rename, so the new name travels in the state. Loading another preset next
    // makes sure that the text seen after the restore comes from this state and is not left over.
    const std::string ownState = chunk();
    engine->loadPreset(presets[second].path, expansion, false);
    setChunk(ownState);
    EXPECT_EQ(chooser->getText(), "My Own Sound");
    EXPECT_EQ(chooser->getCurrent(), -1) << "no entry chosen";
    // With no current entry a choice must still load, although choosing the current entry again
    // does nothing.
    choose(presets[second].name);
    EXPECT_EQ(instrument()->getProgramName(), presets[second].name) << "any entry can be chosen from there";
    EXPECT_EQ(chooser->getCurrent(), second);
}

} // namespace
