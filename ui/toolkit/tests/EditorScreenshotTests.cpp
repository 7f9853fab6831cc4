// A test skin painted by the editor's frame without a window, at UI scale 1.5: the
// frame's background bitmap, a bordered panel, boxes and a text box, rendered through
// the JUCE draw context and kept as a PNG in the screenshot folder.

#include "platform/gui/FontRegistry.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/toolkit/controls/IBorderDrawer.h"
#include "ui/toolkit/named/TextVectorBox.h"
#include "ui/toolkit/named/VectorBox.h"
#include "ui/toolkit/panels/Panel.h"
#include "ui/toolkit/tests/EditorFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;

// Everything the picture depends on is written to disk first: a font, a background bitmap and a
// property file. The fixture then opens the effect at scale 1.5 and asks the editor for a frame
// directly, with no open call from a host. The test hangs a panel with two boxes into that frame,
// renders it once and compares single pixels with colours that the skin text repeats. The name
// pointers tie code and skin together: their addresses are the template arguments of the controls,
// and their text is the prefix of the property lines.
constexpr char settingsText[] = "Settings";
constexpr const char* SettingsName = settingsText;
constexpr char swatchText[] = "Swatch";
constexpr const char* SwatchName = swatchText;
constexpr char captionText[] = "Caption";
constexpr const char* CaptionName = captionText;

// These values must stay equal to the hex colours in the skin text below, for example 0xff101418
// and "#101418". They are fully opaque, so a rendered pixel can be compared exactly.
const juce::Colour frameBackground(0xff203040);
const juce::Colour panelFill(0xff101418);
const juce::Colour panelBorder(0xffe0c040);
const juce::Colour swatchFill(0xff40a0ff);
const juce::Colour captionFill(0xff000000);

class EditorScreenshotTest : public ToolkitTest::EditorTest
{
protected:
    // The skin files have to exist before the effect opens and the frame is created, because the
    // frame gets its background and the controls their looks from them.
    void SetUp() override
    {
        writeSkin("fonts/Caption.ttf", dejaVuSans());
        // The bitmap is already in scaled pixels: 800 x 600 times 1.5 is 1200 x 900, so it covers
        // the whole frame.
        writeSkin("Frame.background.png", ToolkitTest::pngBytes(1200, 900, frameBackground));
        // Position and size are unscaled here. The panel's border is 3 while its borderWidth is 0,
        // so the border found by the test comes from the border record that BorderedPanel draws.
        writeSkin("look.properties",
                  "Frame.background = Frame.background.png\n"
                  "Settings.position = 100x100\nSettings.size = 400x200\nSettings.radius = 0\n"
                  "Settings.backgroundColor = #101418\nSettings.borderColor = #e0c040\nSettings.borderWidth = 0\n"
                  "Settings.border = 3\n"
                  "Swatch.backgroundColor = #40a0ff\nSwatch.borderColor = #e0c040\nSwatch.borderWidth = 2\n"
                  "Swatch.radius = 6\n"
                  "Caption.backgroundColor = #000000\nCaption.foregroundColor = #ffffff\nCaption.font = Caption-16\n"
                  "Caption.text = Vantor FX\n");
        editor = openWithEditor(1.5f);
        frame = SharedPointer<CFrame>(editor->createFrame(hostRect(), face()), true);
    }

    static std::string dejaVuSans()
    {
        juce::MemoryBlock bytes;
        // An ASSERT would not compile here, since it returns void from a function that returns a
        // string. If the load fails, the test is marked failed and goes on.
        EXPECT_TRUE(juce::File(VANTOR_DEJAVU_SANS).loadFileAsData(bytes));
        // The length is passed along because font data contains zero bytes that would end a C
        // string early.
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }

    Tamber::VstEditor* editor = nullptr;
    // As a member of the derived fixture, this reference is dropped before the base destructor
    // closes the effect and resets the skin.
    SharedPointer<CFrame> frame;
};

// A panel of its skin class whose border record draws around it.
class BorderedPanel final : public Tamber::Panel<&SettingsName>, public Tamber::IBorderDrawer
{
public:
    explicit BorderedPanel(const CRect& size) : Panel(size) {}
    const IBorderProperties* getBorderProperties() const override
    {
        return Tamber::Singleton<BorderProperties<&SettingsName, &Tamber::VARIANT_NONE>>::getInstance();
    }
    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        // The fill has to come first; drawn after the border, it would paint over the three border
        // lines.
        Panel::drawRect(context, updateRect);
        drawBorder(context, size_);
    }
};

TEST_F(EditorScreenshotTest, TheSkinPaintsTheFrameAtTheUiScale)
{
    auto* panel = new BorderedPanel(Tamber::NamedObject<&SettingsName>::getRect());
    frame->addView(panel);
    // Child rectangles are relative to the panel and not scaled: with the panel at 150, 30 to 90
    // becomes 180 to 240 in the image.
    panel->addView(new Tamber::VectorBox<&SwatchName>(CRect(30, 30, 90, 90), nullptr, -1));
    auto* caption = new Tamber::TextVectorBox<&CaptionName>(CRect(30, 120, 330, 170), nullptr, -1);
    panel->addView(caption);

    const juce::Image image = Platform::Gui::OffscreenImage::render(*frame);
    // The picture is written before the first check, so a failing run leaves it behind for
    // inspection.
    Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("toolkit").getChildFile("SkinnedFrame.png"));

    ASSERT_EQ(image.getWidth(), 1200) << "800 x 600 described, at scale 1.5";
    ASSERT_EQ(image.getHeight(), 900);
    // 100 x 1.5 = 150 for the origin, (100 + 400) x 1.5 = 750 on the right and (100 + 200) x 1.5 =
    // 450 at the bottom.
    EXPECT_EQ(panel->getViewSize(), CRect(150, 150, 750, 450)) << "the skin's sizes are scaled";
    EXPECT_EQ(image.getPixelAt(20, 20), frameBackground) << "the frame's background bitmap";
    EXPECT_EQ(image.getPixelAt(1100, 800), frameBackground);
    EXPECT_EQ(image.getPixelAt(150, 300), panelBorder) << "the panel's border, outermost line";
    EXPECT_EQ(image.getPixelAt(152, 300), panelBorder) << "three lines wide";
    EXPECT_EQ(image.getPixelAt(153, 300), panelFill);
    EXPECT_EQ(image.getPixelAt(210, 210), swatchFill) << "inside the rounded box";
    EXPECT_EQ(image.getPixelAt(180, 180), panelFill) << "outside its rounded corner";

    // The caption's glyphs lie inside the rectangle the measured text takes, centred in the box.
    const CRect box(180, 270, 480, 320);
    const double width = Platform::Gui::FontRegistry::instance().stringWidth(
        *Tamber::GuiProperties::getInstance()->createFont("Caption-16"), "Vantor FX");
    // A font that measures as nothing would make the bounds below meaningless, so the test stops
    // here.
    ASSERT_GT(width, 50.0);
    const double left = box.getCenter().x - width / 2.0;
    const double right = box.getCenter().x + width / 2.0;
    int textPixels = 0;
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y)
        for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x)
            if (image.getPixelAt(x, y) != captionFill)
            {
                ++textPixels;
                // One pixel of slack on each side allows for rounding and smoothed glyph edges,
                // which also count as text because they differ from the fill.
                EXPECT_TRUE(x >= left - 1.0 && x <= right + 1.0) << "a text pixel at " << x << ", " << y;
            }
    // Without this count a box with no text at all would pass the loop.
    EXPECT_GT(textPixels, 100) << "the caption is drawn";
}

} // namespace
