// The test host's editor mode: the built bundle loaded through JUCE's VST3 hosting
// on a virtual X display over the demo product and its skin, its editor opened in a
// window of the host, grabbed from the X display (the skin around the demo's panel of
// knobs, the knobs inside it), dragged across with XTEST, a knob turned, an entry of
// the mix drop-down chosen from its pop-up menu, a preset chosen in the preset chooser
// and a state restored, a key of the keyboard clicked and the XY pad dragged, closed and
// opened again.

#include "framework/singletons/Executionner.h"
#include "host/tests/BundleFixture.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/toolkit/editor/VstEditor.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

/** A number of the demo product's description. */
int describedNumber(const char* key)
{
    const juce::var description =
        juce::JSON::parse(juce::File(VANTOR_BUNDLE_FIXTURE).getChildFile("pluginDescription.json"));
    return static_cast<int>(description.getProperty(key, 0));
}

juce::File screenshot(const juce::String& name)
{
    return juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("bundle").getChildFile(name + ".png");
}

// The test's own connection to the X display, to look at the windows as a user would.
class XDisplayConnection
{
public:
    XDisplayConnection() : display_(XOpenDisplay(nullptr)) {}
    ~XDisplayConnection()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    XDisplayConnection(const XDisplayConnection&) = delete;
    XDisplayConnection& operator=(const XDisplayConnection&) = delete;

    Display* get() const noexcept { return display_; }

    /** The pixels of window, or an invalid image when it cannot be read. */
    juce::Image grab(Window window, int width, int height) const
    {
        XSync(display_, False);
        XImage* pixels = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                   AllPlanes, ZPixmap);
        if (pixels == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const unsigned long pixel = XGetPixel(pixels, x, y);
                image.setPixelAt(x, y,
                                 juce::Colour(static_cast<juce::uint8>((pixel >> 16) & 0xFF),
                                              static_cast<juce::uint8>((pixel >> 8) & 0xFF),
                                              static_cast<juce::uint8>(pixel & 0xFF)));
            }
        XDestroyImage(pixels);
        return image;
    }

    /** Every window of the display, counted from the root down. */
    int countWindows() const
    {
        XSync(display_, False);
        return countBelow(DefaultRootWindow(display_));
    }

    /** How many windows deep, below window, the pointer is. */
    int pointerDepthBelow(Window window) const
    {
        int depth = 0;
        Window current = window;
        for (;;)
        {
            Window root = 0;
            Window child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(display_, current, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == 0)
                return depth;
            current = child;
            ++depth;
        }
    }

private:
    int countBelow(Window window) const
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return 0;
        int total = static_cast<int>(count);
        for (unsigned int i = 0; i < count; ++i)
            total += countBelow(children[i]);
        if (children != nullptr)
            XFree(children);
        return total;
    }

    Display* display_;
};

// The demo's scripted UI (data/demo/ui): a panel at (40, 184) of 820 x 188 with a grid
// of 6 x 2 cells of 136 x 94, each holding a 48-pixel knob in the order of the Demo
// Chain's panel, in a box of 130 x 90 at the cell's centre: the parameter's name in
// the box's top 18 rows, the value's text in 18 rows from 70 down and the knob centred
// between them.
const juce::Rectangle<int> demoPanel(40, 184, 820, 188);
// Above it, a row at (40, 60) of 820 x 110: three faders with their displayers, and the
// mix drop-down at (620, 38) in the row, 180 x 24.
const juce::Rectangle<int> faderRow(40, 60, 820, 110);

/** The centre of the demo's mix drop-down, and the host parameter it sets (Mix). */
const juce::Point<int> mixMenuCentre(faderRow.getX() + 620 + 90, faderRow.getY() + 38 + 12);
constexpr int mixParameter = 0;

// In the header band, the preset chooser at (320, 14), 260 x 28.
const juce::Rectangle<int> demoPresetMenu(320, 14, 260, 28);

// Its keyboard below the panel (three octaves from C3, keys of 18 x 100 from x = 39)
// and its two output meters at the right, whose levels move with the output.
const juce::Rectangle<int> demoKeyboard(38, 398, 400, 104);
const juce::Rectangle<int> demoMeters(824, 388, 32, 124);

// Between the keyboard and the meters, the demo's drawing items (a filter's response
// curve and an XY pad), whose pictures depend on the preset; the pad at (644, 380) of
// 172 x 150 drives Cutoff (across) and Resonance (upwards) inside its active rectangle
// inset by 10 pixels.
const juce::Rectangle<int> demoDrawingItems(450, 380, 366, 150);
const juce::Rectangle<int> demoXYPadActive(654, 390, 152, 130);

/** True inside the demo's controls, which the skin alone does not show. */
bool inDemoControls(int x, int y)
{
    return demoPanel.contains(x, y) || faderRow.contains(x, y) || demoKeyboard.contains(x, y) ||
           demoMeters.contains(x, y) || demoDrawingItems.contains(x, y) || demoPresetMenu.contains(x, y);
}

/** The middle of the lower half of the demo keyboard's white key of note (C3 = 48 is the first). */
juce::Point<int> whiteKeyCentre(int note)
{
    static constexpr int whiteBefore[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    const int whiteIndex = (note - 48) / 12 * 7 + whiteBefore[(note - 48) % 12];
    return {39 + whiteIndex * 18 + 9, 400 + 85};
}

constexpr int cutoffParameter = 11;
constexpr int resonanceParameter = 12;

/** The box of the demo's knob at column and row, with its name and value. */
juce::Rectangle<int> knobBox(int column, int row)
{
    return {demoPanel.getX() + column * 136 + 3, demoPanel.getY() + row * 94 + 2, 130, 90};
}

/** The centre of the demo's knob at column and row. */
juce::Point<int> knobCentre(int column, int row)
{
    return knobBox(column, row).getPosition() + juce::Point<int>(65, 44);
}

/** Where the name of the demo's knob at column and row is written. */
juce::Rectangle<int> knobNameArea(int column, int row)
{
    return knobBox(column, row).withHeight(18);
}

/** Where the value of the demo's knob at column and row is written. */
juce::Rectangle<int> knobValueArea(int column, int row)
{
    return knobBox(column, row).withTrimmedTop(70).withHeight(18);
}

/** The host parameter the demo's knob at column 3 of the first row shows (EQ Low Gain). */
constexpr int knobParameter = 3;

/** The names of the demo archive's presets, in the order its chooser lists them (by path). */
std::vector<std::string> presetsOfTheArchive()
{
    const std::filesystem::path folder = std::filesystem::path(VANTOR_BUNDLE_FIXTURE) / "presets";
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".zntp")
            paths.push_back(entry.path().lexically_relative(folder));
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return a.generic_string() < b.generic_string(); });
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(path.stem().string());
    return names;
}

/** The name of the demo archive's last preset. */
std::string lastPresetOfTheArchive()
{
    const std::vector<std::string> names = presetsOfTheArchive();
    return names.empty() ? std::string() : names.back();
}

/** The engine's state text inside the host state a processor saves. */
std::string engineStateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock component;
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr ||
        !component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
        return {};
    return std::string(static_cast<const char*>(component.getData()), component.getSize());
}

/** The host values of the engine's state in a bank block ("hostValueBits"), in index order. */
std::vector<float> hostValuesIn(const std::string& block)
{
    // The engine's text follows the bank block's header ("FBCh").
    constexpr size_t bankChunkOffset = 160;
    const juce::var state =
        juce::JSON::parse(juce::String(block.size() > bankChunkOffset ? block.substr(bankChunkOffset) : ""));
    std::vector<float> values;
    if (const auto* bits = state["hostValueBits"].getArray())
        for (const auto& word : *bits)
            values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<juce::int64>(word))));
    return values;
}

/** True when the host holds every value the engine saves beside its chunk. */
bool hostHoldsTheSavedValues(juce::AudioProcessor& processor)
{
    const auto saved = hostValuesIn(engineStateOf(processor));
    const auto& parameters = processor.getParameters();
    for (size_t i = 0; i < saved.size(); ++i)
        if (static_cast<int>(i) >= parameters.size() || parameters[static_cast<int>(i)]->getValue() != saved[i])
            return false;
    return !saved.empty();
}

/** The largest difference of one colour channel between two images of the same size, over the pixels of area that
 * count. */
int largestDifference(const juce::Image& a, const juce::Image& b, const juce::Rectangle<int>& area,
                      const std::function<bool(int, int)>& counts)
{
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (!counts(x, y))
                continue;
            const juce::Colour p = a.getPixelAt(x, y);
            const juce::Colour q = b.getPixelAt(x, y);
            largest = std::max({largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                std::abs(p.getBlue() - q.getBlue())});
        }
    return largest;
}

/** The largest difference of one colour channel between the two images (same size), the demo's controls left out. */
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    return largestDifference(a, b, a.getBounds(), [](int x, int y) { return !inDemoControls(x, y); });
}

/** The largest difference of one colour channel between two images of the same size inside area. */
int largestDifferenceIn(const juce::Image& a, const juce::Image& b, const juce::Rectangle<int>& area)
{
    return largestDifference(a, b, area, [](int, int) { return true; });
}

// The bundle's effect with its editor in a window of the test host.
class Vst3BundleEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        // The demo offers no other UI scale than 1: the editor has the described size.
        editorWidth = describedNumber("editorWidth");
        editorHeight = describedNumber("editorHeight");
        ASSERT_NE(x.get(), nullptr);
        instance = BundleTest::loadBundle(format, 48000.0, 256);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->hasEditor());
    }

    void TearDown() override
    {
        editor.reset();
        instance.reset();
        Tamber::IExecutionner::executeAll(nullptr);
    }

    void openEditor()
    {
        editor.reset(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        // The host's window follows the plug-in's view once the engine's editor has opened.
        runUntil([this] { return editor->getWidth() == editorWidth && editor->getHeight() == editorHeight; });
    }

    void closeEditor()
    {
        editor.reset();
        runMessages(100);
    }

    Window editorWindow() const { return reinterpret_cast<Window>(editor->getPeer()->getNativeHandle()); }

    /** True when every knob of the demo's panel shows its grey cap in grabbed. */
    static bool showsKnobs(const juce::Image& grabbed)
    {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 6; ++column)
            {
                const juce::Point<int> centre = knobCentre(column, row);
                const juce::Colour cap = grabbed.getPixelAt(centre.x, centre.y);
                const bool grey = std::abs(cap.getRed() - cap.getGreen()) <= 4 && cap.getRed() >= 0x30 &&
                                  cap.getRed() <= 0x58 && cap.getBlue() >= cap.getRed();
                if (!grey)
                    return false;
            }
        return true;
    }

    /** The picture the engine's editor should show around the demo's panel: its frame over the demo skin, drawn
     * offscreen. */
    juce::Image expectedPicture() const
    {
        Tamber::GuiProperties::setSkinFolder(VANTOR_BUNDLE_SKIN);
        const VSTGUI::SharedPointer<VSTGUI::CFrame> frame(
            new Tamber::VstEditor::VstEditorFrame(VSTGUI::CRect(0, 0, editor->getWidth(), editor->getHeight()),
                                                  nullptr),
            true);
        return Platform::Gui::OffscreenImage::render(*frame);
    }

    /** Grabs the editor until it shows the expected picture (or time runs out); the last grab. */
    juce::Image grabWhenPainted(int& difference)
    {
        const juce::Image expected = expectedPicture();
        juce::Image grabbed;
        runUntil([&] {
            grabbed = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
            difference = grabbed.isValid() ? largestDifference(grabbed, expected) : 255;
            // The knobs count as part of the picture: a grab without them is no match.
            if (grabbed.isValid() && !showsKnobs(grabbed))
                difference = std::max(difference, 255);
            return difference <= 2;
        });
        if (difference > 2)
            Platform::Gui::OffscreenImage::writePng(expected, screenshot("expected"));
        return grabbed;
    }

    /** Opens the editor and waits until it shows its picture; answers where its window lies on the screen. */
    juce::Point<int> openPaintedEditor(int& difference)
    {
        openEditor();
        grabWhenPainted(difference);
        int left = 0;
        int top = 0;
        Window child = 0;
        XTranslateCoordinates(x.get(), editorWindow(), DefaultRootWindow(x.get()), 0, 0, &left, &top, &child);
        return {left, top};
    }

    /** Clicks the drop-down whose centre is at (in the editor) and chooses the last entry of its menu with the keys. */
    void chooseLastEntryOfMenuAt(juce::Point<int> centre) { chooseInMenuAt(centre, XK_Up, 1); }

    /** Clicks the drop-down whose centre is at (in the editor) and chooses its entry number index with the keys. */
    void chooseEntryOfMenuAt(juce::Point<int> centre, int index) { chooseInMenuAt(centre, XK_Down, index + 1); }

    /** Clicks the drop-down whose centre is at (in the editor), presses key in its menu so many times, then Return. */
    void chooseInMenuAt(juce::Point<int> centre, KeySym key, int presses)
    {
        int left = 0;
        int top = 0;
        Window child = 0;
        XTranslateCoordinates(x.get(), editorWindow(), DefaultRootWindow(x.get()), 0, 0, &left, &top, &child);
        XTestFakeMotionEvent(x.get(), -1, left + centre.x, top + centre.y, CurrentTime);
        XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
        XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
        // The menu runs modally inside the press: its keys wait in the server's queue until it
        // is up (from no highlighted entry, Up reaches the last one and Down the first).
        const KeyCode code = XKeysymToKeycode(x.get(), key);
        const KeyCode enter = XKeysymToKeycode(x.get(), XK_Return);
        for (int press = 0; press < presses; ++press)
        {
            XTestFakeKeyEvent(x.get(), code, True, press == 0 ? 3000 : 50);
            XTestFakeKeyEvent(x.get(), code, False, 50);
        }
        XTestFakeKeyEvent(x.get(), enter, True, 300);
        XTestFakeKeyEvent(x.get(), enter, False, 50);
        XFlush(x.get());
    }

    static void runMessages(int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    }

    static bool runUntil(const std::function<bool()>& done)
    {
        for (int slice = 0; slice < 200; ++slice)
        {
            if (done())
                return true;
            runMessages(50);
        }
        return done();
    }

    int editorWidth = 0;
    int editorHeight = 0;
    XDisplayConnection x;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F(Vst3BundleEditorTest, TheEditorOpensInTheHostsWindowAtTheDescribedSizeAndPaintsItsSkin)
{
    ASSERT_GT(editorWidth, 0);
    ASSERT_GT(editorHeight, 0);
    openEditor();
    EXPECT_EQ(editor->getWidth(), editorWidth) << "the described editor size at the UI scale of 1";
    EXPECT_EQ(editor->getHeight(), editorHeight);

    int difference = 0;
    const juce::Image grabbed = grabWhenPainted(difference);
    ASSERT_TRUE(grabbed.isValid());
    Platform::Gui::OffscreenImage::writePng(grabbed, screenshot("editor"));
    EXPECT_EQ(grabbed.getWidth(), editor->getWidth());
    EXPECT_EQ(grabbed.getHeight(), editor->getHeight());
    EXPECT_LE(difference, 2) << "the window shows the skin as the toolkit draws it, and the demo's knobs";
}

TEST_F(Vst3BundleEditorTest, DraggingAKnobUpTurnsItsParameterAsTheHostReadsIt)
{
    int difference = 0;
    const juce::Point<int> origin = openPaintedEditor(difference);
    ASSERT_LE(difference, 2);
    juce::AudioProcessorParameter* parameter = instance->getParameters()[knobParameter];
    ASSERT_NE(parameter, nullptr);
    const float before = parameter->getValue();
    ASSERT_LT(before, 0.7f) << "room to turn up";

    const int left = origin.x;
    const int top = origin.y;
    const juce::Point<int> centre = knobCentre(knobParameter, 0);
    XTestFakeMotionEvent(x.get(), -1, left + centre.x, top + centre.y, CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
    for (int step = 1; step <= 8; ++step)
    {
        XTestFakeMotionEvent(x.get(), -1, left + centre.x, top + centre.y - step * 5, CurrentTime);
        XSync(x.get(), False);
        runMessages(20);
    }
    XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
    XSync(x.get(), False);
    // 40 pixels up of the knob's 200: a fifth of the range.
    runUntil([&] { return std::abs(parameter->getValue() - (before + 0.2f)) < 0.02f; });
    EXPECT_NEAR(parameter->getValue(), before + 0.2f, 0.02f);
}

TEST_F(Vst3BundleEditorTest, ClickingAKeyOfTheDemoKeyboardGivesANoteOnAtTheHostsMidiOutput)
{
    instance->prepareToPlay(48000.0, 256);
    int difference = 0;
    const juce::Point<int> origin = openPaintedEditor(difference);
    ASSERT_LE(difference, 2);
    const int left = origin.x;
    const int top = origin.y;
    const juce::Point<int> key = whiteKeyCentre(60);
    XTestFakeMotionEvent(x.get(), -1, left + key.x, top + key.y, CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
    XSync(x.get(), False);
    // The note waits for the next block: blocks run until one carries it out.
    std::vector<juce::MidiMessage> sent;
    juce::AudioBuffer<float> buffer(2, 256);
    runUntil([&] {
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock(buffer, midi);
        for (const juce::MidiMessageMetadata event : midi)
            sent.push_back(event.getMessage());
        return !sent.empty();
    });
    XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
    XSync(x.get(), False);
    runMessages(100);
    instance->releaseResources();
    ASSERT_FALSE(sent.empty()) << "the click played no note";
    EXPECT_TRUE(sent.front().isNoteOn());
    EXPECT_EQ(sent.front().getNoteNumber(), 60);
    EXPECT_EQ(sent.front().getVelocity(), 100);
}

TEST_F(Vst3BundleEditorTest, DraggingOnTheXYPadMovesBothItsParametersAsTheHostReadsThem)
{
    openEditor();
    int difference = 0;
    grabWhenPainted(difference);
    ASSERT_LE(difference, 2);
    juce::AudioProcessorParameter* cutoff = instance->getParameters()[cutoffParameter];
    juce::AudioProcessorParameter* resonance = instance->getParameters()[resonanceParameter];
    ASSERT_NE(cutoff, nullptr);
    ASSERT_NE(resonance, nullptr);

    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(x.get(), editorWindow(), DefaultRootWindow(x.get()), 0, 0, &left, &top, &child);
    // From a quarter across to three quarters across and three quarters down (a quarter up).
    const int width = demoXYPadActive.getWidth();
    const juce::Point<int> from(demoXYPadActive.getX() + width / 4, demoXYPadActive.getY() + 30);
    const juce::Point<int> to(demoXYPadActive.getX() + width * 3 / 4, demoXYPadActive.getY() + 98);
    XTestFakeMotionEvent(x.get(), -1, left + from.x, top + from.y, CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
    for (int step = 1; step <= 10; ++step)
    {
        const juce::Point<int> at = from + (to - from) * step / 10;
        XTestFakeMotionEvent(x.get(), -1, left + at.x, top + at.y, CurrentTime);
        XSync(x.get(), False);
        runMessages(20);
    }
    XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
    XSync(x.get(), False);
    const float across = 0.75f;
    const float upwards = 1.0f - 98.0f / 130.0f;
    runUntil([&] {
        return std::abs(cutoff->getValue() - across) < 0.01f && std::abs(resonance->getValue() - upwards) < 0.01f;
    });
    EXPECT_NEAR(cutoff->getValue(), across, 0.01f);
    EXPECT_NEAR(resonance->getValue(), upwards, 0.01f);
}

TEST_F(Vst3BundleEditorTest, ADragAcrossTheEditorReachesTheEnginesWindowAndLeavesItIntact)
{
    int difference = 0;
    const juce::Point<int> origin = openPaintedEditor(difference);
    ASSERT_LE(difference, 2);
    const int left = origin.x;
    const int top = origin.y;
    XTestFakeMotionEvent(x.get(), -1, left + 20, top + 20, CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
    for (int step = 1; step <= 10; ++step)
    {
        XTestFakeMotionEvent(x.get(), -1, left + 20 + step * 30, top + 20 + step * 15, CurrentTime);
        XSync(x.get(), False);
        runMessages(20);
    }
    EXPECT_GE(x.pointerDepthBelow(editorWindow()), 3)
        << "under the pointer: the plug-in's window, the embedding window and the engine's own";
    XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
    XSync(x.get(), False);
    runMessages(100);

    grabWhenPainted(difference);
    EXPECT_LE(difference, 2) << "the editor still shows its picture";
}

TEST_F(Vst3BundleEditorTest, TwentyCloseAndReopenCyclesLeaveNoWindowBehind)
{
    // A host's console hears nothing of an editor opened and closed as it should be.
    const std::string printed = BundleTest::printedWhile([this] {
        openEditor();
        closeEditor();
    });
    EXPECT_EQ(printed, "");
    const int windowsAfterFirstClose = x.countWindows();

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        openEditor();
        closeEditor();
        // The plug-in's own display connection sends its last requests when it next runs.
        runUntil([&] { return x.countWindows() == windowsAfterFirstClose; });
        ASSERT_EQ(x.countWindows(), windowsAfterFirstClose) << "cycle " << cycle;
    }

    openEditor();
    int difference = 0;
    const juce::Image grabbed = grabWhenPainted(difference);
    Platform::Gui::OffscreenImage::writePng(grabbed, screenshot("reopened"));
    EXPECT_LE(difference, 2) << "the twenty-first editor shows its picture";
}

TEST_F(Vst3BundleEditorTest, AChoiceInTheMixDropDownChangesTheMixAsTheHostReadsIt)
{
    openEditor();
    int difference = 0;
    grabWhenPainted(difference);
    ASSERT_LE(difference, 2);
    juce::AudioProcessorParameter* parameter = instance->getParameters()[mixParameter];
    ASSERT_NE(parameter, nullptr);
    ASSERT_LT(parameter->getValue(), 0.9f) << "room for the last entry (Wet, 1)";

    chooseLastEntryOfMenuAt(mixMenuCentre);
    runUntil([&] { return parameter->getValue() > 0.99f; });
    EXPECT_FLOAT_EQ(parameter->getValue(), 1.0f) << "the chosen entry's number, as the host reads the parameter";
}

TEST_F(Vst3BundleEditorTest, APresetChosenInTheChooserIsTheHostsStateAndARestoredStateShowsItsPresetAgain)
{
    openEditor();
    int difference = 0;
    grabWhenPainted(difference);
    ASSERT_LE(difference, 2);
    const std::string last = lastPresetOfTheArchive();
    ASSERT_FALSE(last.empty());
    const std::string lastProgram = "\"programName\":\"" + last + "\"";
    ASSERT_EQ(engineStateOf(*instance).find(lastProgram), std::string::npos)
        << "the initial template is another preset";
    juce::MemoryBlock initialState;
    instance->getStateInformation(initialState);
    const auto grab = [&] { return x.grab(editorWindow(), editor->getWidth(), editor->getHeight()); };
    const juce::Image initial = grab();

    chooseLastEntryOfMenuAt(demoPresetMenu.getCentre());
    runUntil([&] { return engineStateOf(*instance).find(lastProgram) != std::string::npos; });
    EXPECT_NE(engineStateOf(*instance).find(lastProgram), std::string::npos)
        << "the chosen preset, as the host saves it";
    // The load is the plug-in's own: the host learns its values only when it is told them.
    runUntil([&] { return hostHoldsTheSavedValues(*instance); });
    EXPECT_TRUE(hostHoldsTheSavedValues(*instance)) << "the host's values are those saved beside the chunk";
    // Once the menu has gone (the skin is whole again around the controls), the chooser
    // shows another name.
    const juce::Image skin = expectedPicture();
    juce::Image shown;
    runUntil([&] {
        shown = grab();
        return shown.isValid() && largestDifference(shown, skin) <= 2 &&
               largestDifferenceIn(shown, initial, demoPresetMenu) > 64;
    });
    ASSERT_LE(largestDifference(shown, skin), 2) << "the menu has closed";
    EXPECT_GT(largestDifferenceIn(shown, initial, demoPresetMenu), 64) << "the chooser shows another name";
    Platform::Gui::OffscreenImage::writePng(shown, screenshot("preset-chosen"));

    instance->setStateInformation(initialState.getData(), static_cast<int>(initialState.getSize()));
    runUntil([&] {
        shown = grab();
        return shown.isValid() && largestDifferenceIn(shown, initial, demoPresetMenu) <= 2;
    });
    EXPECT_LE(largestDifferenceIn(shown, initial, demoPresetMenu), 2) << "the restored state's preset, as at the start";
}

/** How many pixels of area in image stand out from the demo panel's ground (#1C2228): its text. */
int textPixelsIn(const juce::Image& image, const juce::Rectangle<int>& area)
{
    const juce::Colour ground(0x1C, 0x22, 0x28);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int px = area.getX(); px < area.getRight(); ++px)
        {
            const juce::Colour c = image.getPixelAt(px, y);
            count += std::max({std::abs(c.getRed() - ground.getRed()), std::abs(c.getGreen() - ground.getGreen()),
                               std::abs(c.getBlue() - ground.getBlue())}) > 48
                         ? 1
                         : 0;
        }
    return count;
}

TEST_F(Vst3BundleEditorTest, EveryKnobShowsItsNameAboveAndItsValueUnderOnceAPresetDrivesThem)
{
    openEditor();
    int difference = 0;
    grabWhenPainted(difference);
    ASSERT_LE(difference, 2);
    // The Demo Chain's modules are what the knobs' parameters drive.
    const std::vector<std::string> presets = presetsOfTheArchive();
    const auto chain = std::find(presets.begin(), presets.end(), "Demo Chain");
    ASSERT_NE(chain, presets.end());
    chooseEntryOfMenuAt(demoPresetMenu.getCentre(), static_cast<int>(chain - presets.begin()));
    runUntil([&] { return engineStateOf(*instance).find(R"("programName":"Demo Chain")") != std::string::npos; });
    ASSERT_NE(engineStateOf(*instance).find(R"("programName":"Demo Chain")"), std::string::npos);

    const auto written = [](const juce::Image& image, const juce::Rectangle<int>& area) {
        return textPixelsIn(image, area) > 20;
    };
    const auto everyKnobWritten = [&](const juce::Image& image) {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 6; ++column)
                if (!written(image, knobNameArea(column, row)) || !written(image, knobValueArea(column, row)))
                    return false;
        return true;
    };
    const juce::Image skin = expectedPicture();
    juce::Image shown;
    runUntil([&] {
        shown = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
        return shown.isValid() && largestDifference(shown, skin) <= 2 && everyKnobWritten(shown);
    });
    ASSERT_TRUE(shown.isValid());
    Platform::Gui::OffscreenImage::writePng(shown, screenshot("knobs"));
    EXPECT_LE(largestDifference(shown, skin), 2) << "the menu has closed";
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column)
        {
            EXPECT_TRUE(written(shown, knobNameArea(column, row))) << "the name of knob " << column << ", " << row;
            EXPECT_TRUE(written(shown, knobValueArea(column, row))) << "the value of knob " << column << ", " << row;
        }
    EXPECT_TRUE(showsKnobs(shown));
}

/** Pixels of the band's light text on dark in the bottom rows of a grab of the editor. */
int bandTextPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = image.getHeight() - 34; y < image.getHeight(); ++y)
        for (int px = 0; px < image.getWidth(); ++px)
        {
            const juce::Colour c = image.getPixelAt(px, y);
            count += c.getRed() > 150 && c.getGreen() > 120 && c.getBlue() < c.getRed() - 40 ? 1 : 0;
        }
    return count;
}

TEST_F(Vst3BundleEditorTest, BelowFortyFourKilohertzTheBandSaysSoWhileItHoldsAndEachInstanceOnceOnStandardError)
{
    const std::string message = "The plug-in is silent below 44.1 kHz: the host runs at 32000 Hz.";
    int atLowRate = 0;
    int atRateItPlays = 0;
    int beforeEditor = 0;
    const std::string told = BundleTest::printedWhile([&] {
        openEditor();
        juce::Image grabbed;
        runUntil([&] {
            grabbed = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
            return grabbed.isValid() && showsKnobs(grabbed);
        });
        beforeEditor = bandTextPixels(grabbed);
        // The editor already open: the band follows the rate.
        instance->prepareToPlay(32000.0, 256);
        runUntil([&] {
            grabbed = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
            atLowRate = grabbed.isValid() ? bandTextPixels(grabbed) : 0;
            return atLowRate > beforeEditor + 50;
        });
        Platform::Gui::OffscreenImage::writePng(grabbed, screenshot("editor-at-32-kHz"));
        instance->prepareToPlay(32000.0, 512);
        instance->prepareToPlay(44100.0, 256);
        runUntil([&] {
            grabbed = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
            atRateItPlays = grabbed.isValid() ? bandTextPixels(grabbed) : 0;
            return atRateItPlays <= beforeEditor;
        });
        closeEditor();
        // A second instance at the same rate says it too.
        auto second = BundleTest::loadBundle(format, 48000.0, 256);
        ASSERT_NE(second, nullptr);
        second->prepareToPlay(32000.0, 256);
        second->prepareToPlay(44100.0, 256);
    });
    EXPECT_GT(atLowRate, beforeEditor + 50) << "the band's message at 32 kHz";
    EXPECT_LE(atRateItPlays, beforeEditor) << "gone at 44.1 kHz";
    std::size_t said = 0;
    for (std::size_t at = told.find(message); at != std::string::npos; at = told.find(message, at + 1))
        ++said;
    EXPECT_EQ(said, 2u) << "once by each instance: " << told;
    EXPECT_NE(told.find("[Error] " + message), std::string::npos) << told;
}

// The bundle without its data (an empty data folder): the host's window shows the
// editor at the placeholder's size with the reason in its band.
class Vst3BundleEditorWithoutDataTest : public Vst3BundleEditorTest
{
protected:
    void SetUp() override
    {
        BundleTest::DataFolders::use(BundleTest::DataFolders::empty);
        Vst3BundleEditorTest::SetUp();
    }

    void TearDown() override
    {
        Vst3BundleEditorTest::TearDown();
        BundleTest::DataFolders::use(BundleTest::DataFolders::product);
    }
};

TEST_F(Vst3BundleEditorWithoutDataTest, TheEditorOpensAtThePlaceholderSizeAndShowsWhyThereIsNoData)
{
    editor.reset(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    runUntil([this] { return editor->getWidth() == 480 && editor->getHeight() == 240; });
    ASSERT_EQ(editor->getWidth(), 480);
    ASSERT_EQ(editor->getHeight(), 240);

    // The band at the bottom, its last row: light text on dark.
    const auto textPixels = [](const juce::Image& image) { return bandTextPixels(image); };
    juce::Image grabbed;
    runUntil([&] {
        grabbed = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
        return grabbed.isValid() && textPixels(grabbed) > 50;
    });
    ASSERT_TRUE(grabbed.isValid());
    Platform::Gui::OffscreenImage::writePng(grabbed, screenshot("editor-without-data"));
    EXPECT_GT(textPixels(grabbed), 50) << "the missing archive's message in the editor's band";
    closeEditor();
}

} // namespace
