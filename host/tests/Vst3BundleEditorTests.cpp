// The test host's editor mode: the built bundle loaded through JUCE's VST3 hosting
// on a virtual X display, its editor opened in a window of the host, grabbed from the
// X display, dragged across with XTEST, closed and opened again.

#include "host/tests/BundleFixture.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "platform/gui/ProductNameEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

/** The name and the editor size the fixture product's description gives. */
constexpr const char* productName = "Vantor FX";
constexpr int editorWidth = 480;
constexpr int editorHeight = 240;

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
                image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>((pixel >> 16) & 0xFF),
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

/** The largest difference of one colour channel between the two images (same size). */
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const juce::Colour p = a.getPixelAt(x, y);
            const juce::Colour q = b.getPixelAt(x, y);
            largest = std::max({largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                std::abs(p.getBlue() - q.getBlue())});
        }
    return largest;
}

// The bundle's effect with its editor in a window of the test host.
class Vst3BundleEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        ASSERT_NE(x.get(), nullptr);
        instance = BundleTest::loadBundle(format, 48000.0, 256);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->hasEditor());
    }

    void TearDown() override
    {
        editor.reset();
        instance.reset();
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

    /** The picture the engine's editor should show, drawn offscreen by the drawing layer. */
    juce::Image expectedPicture() const
    {
        VSTGUI::CFrame* frame =
            Platform::Gui::ProductNameEditor::createFrame(productName, editor->getWidth(), editor->getHeight(), nullptr);
        juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
        frame->forget();
        return picture;
    }

    /** Grabs the editor until it shows the expected picture (or time runs out); the last grab. */
    juce::Image grabWhenPainted(int& difference)
    {
        const juce::Image expected = expectedPicture();
        juce::Image grabbed;
        runUntil([&] {
            grabbed = x.grab(editorWindow(), editor->getWidth(), editor->getHeight());
            difference = grabbed.isValid() ? largestDifference(grabbed, expected) : 255;
            return difference <= 2;
        });
        if (difference > 2)
            Platform::Gui::OffscreenImage::writePng(expected, screenshot("expected"));
        return grabbed;
    }

    static void runMessages(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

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

    XDisplayConnection x;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F(Vst3BundleEditorTest, TheEditorOpensInTheHostsWindowWithItsSizeAndTheProductName)
{
    openEditor();
    EXPECT_EQ(editor->getWidth(), editorWidth) << "the described editor size at the UI scale of 1";
    EXPECT_EQ(editor->getHeight(), editorHeight);

    int difference = 0;
    const juce::Image grabbed = grabWhenPainted(difference);
    ASSERT_TRUE(grabbed.isValid());
    Platform::Gui::OffscreenImage::writePng(grabbed, screenshot("editor"));
    EXPECT_EQ(grabbed.getWidth(), editor->getWidth());
    EXPECT_EQ(grabbed.getHeight(), editor->getHeight());
    EXPECT_LE(difference, 2) << "the window shows the product name as the drawing layer draws it";
}

TEST_F(Vst3BundleEditorTest, ADragAcrossTheEditorReachesTheEnginesWindowAndLeavesItIntact)
{
    openEditor();
    int difference = 0;
    grabWhenPainted(difference);
    ASSERT_LE(difference, 2);

    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(x.get(), editorWindow(), DefaultRootWindow(x.get()), 0, 0, &left, &top, &child);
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
    openEditor();
    closeEditor();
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

} // namespace
