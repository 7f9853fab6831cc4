// The controls of a test skin painted without a window: three knobs, a slider, a
// keyboard and a sine curve with grid and axes, rendered through the JUCE draw
// context, kept as a PNG in the screenshot folder and checked at the pixels their
// geometry gives.

#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/toolkit/keyboard/MidiKeyboardBase.h"
#include "ui/toolkit/named/CurveDisplayer.h"
#include "ui/toolkit/named/Slider.h"
#include "ui/toolkit/named/VectorKnob.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace VSTGUI;

constexpr char knobText[] = "Knob";
// The controls take their skin name as the address of a pointer with static storage, since a
// string literal cannot be a template argument.
constexpr const char* KnobName = knobText;
constexpr char faderText[] = "Fader";
constexpr const char* FaderName = faderText;
constexpr char scopeText[] = "Scope";
constexpr const char* ScopeName = scopeText;

// These colours repeat the values of the skin text and the frame background in SetUp, so both
// places must change together. Neighbouring parts differ in colour, so one pixel tells which part
// was painted there.
const juce::Colour background(0xff182028);
const juce::Colour disc(0xff303030);
const juce::Colour arc(0xffffa000);
const juce::Colour mark(0xffffffff);
const juce::Colour faderBorder(0xff000000);
const juce::Colour faderBackground(0xff202020);
const juce::Colour faderFill(0xff00a0ff);
const juce::Colour handleBorder(0xff101010);
const juce::Colour handleBackground(0xffe0e0e0);
const juce::Colour whiteKey(0xfff0f0f0);
const juce::Colour blackKey(0xff101010);
const juce::Colour curve(0xffffff00);
const juce::Colour curveFill(0xff004080);
const juce::Colour grid(0xff404040);
const juce::Colour horizontalAxis(0xffff4040);
const juce::Colour verticalAxis(0xff40ff40);

// A key painted in one colour.
class PaintedKey final : public CControl
{
public:
    PaintedKey(int32_t note, const CRect& size, juce::Colour colour)
        : CControl(size, nullptr, note), colour_{colour.getRed(), colour.getGreen(), colour.getBlue(), 255}
    {
    }

    void draw(CDrawContext* context) override
    {
        // Without smoothing, a key's edges fall on whole pixels and the checks right beside them
        // see pure colours.
        context->setDrawMode(kAliasing);
        context->setFillColor(colour_);
        context->drawRect(size_, kDrawFilled);
        setDirty(false);
    }

private:
    CColor colour_;
};

class PaintedKeyboard final : public Tamber::MidiKeyboardBase
{
public:
    PaintedKeyboard() : MidiKeyboardBase(60, 13) { setWhiteKeySpacing(1); }

    // Keys are made at the origin with just their size; the keyboard moves them to their places.
    CControl* createWhiteKey(int32_t note) override { return new PaintedKey(note, CRect(0, 0, 20, 80), whiteKey); }
    CControl* createBlackKey(int32_t note) override { return new PaintedKey(note, CRect(0, 0, 12, 50), blackKey); }
};

class SineScope final : public Tamber::CurveDisplayer<&ScopeName>
{
public:
    explicit SineScope(const CRect& size) : CurveDisplayer(size) {}
    // One full period over the width: the crest of 1 at fraction 0.25, zero at 0.5 and the trough
    // of -1 at 0.75.
    float getValue(float fraction) override { return static_cast<float>(std::sin(2.0 * std::numbers::pi * fraction)); }
};

class ControlScreenshotTest : public ToolkitTest::SkinTest
{
protected:
    void SetUp() override
    {
        writeSkin("look.properties",
                  "Knob.size = 100x100\nKnob.discBackgroundColor = #303030\nKnob.arcColor = #ffa000\n"
                  "Knob.arcLineWidth = 6\nKnob.arcInsetX = 4\nKnob.arcInsetY = 4\nKnob.markColor = #ffffff\n"
                  "Knob.markWidth = 3\nKnob.markLength = 30\nKnob.markLengthCoeff = 0.5\n"
                  "Fader.size = 200x24\nFader.handleSize = 16x24\nFader.stripWidth = 6\n"
                  "Fader.borderColor = #000000\nFader.backgroundColor = #202020\nFader.fillColor = #00a0ff\n"
                  "Fader.handleBorderColor = #101010\nFader.handleBackgroundColor = #e0e0e0\n"
                  "Scope.curveColor = #ffff00\nScope.fillColor = #004080\nScope.gridColor = #404040\n"
                  "Scope.gridSize = [4, 2]\nScope.horizontalAxisColor = #ff4040\n"
                  "Scope.verticalAxisColor = #40ff40\nScope.verticalAxisValue = 0.5\n");
        // Loaded after writing the file and before the test body makes the controls, which take
        // their look from the skin.
        useSkin();
        frame->setBackgroundColor(CColor{0x18, 0x20, 0x28, 255});
    }
    void TearDown() override { frame->removeAll(); }

    /** The pixel under a point. */
    juce::Colour at(const CPoint& point) const
    {
        // Rounds down to the pixel that contains the point; points on a dial seldom have whole
        // coordinates.
        return image.getPixelAt(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)));
    }

    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 600, 400), nullptr), true};
    juce::Image image;
};

TEST_F(ControlScreenshotTest, KnobsSliderKeyboardAndCurvePaintWhereTheirGeometrySays)
{
    using Dial = VectorKnob<&KnobName>;
    const double knobLefts[] = {20.0, 140.0, 260.0};
    // The empty dial, the half dial and the full dial, side by side with 20 pixels between them.
    const float knobValues[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        auto* knob = new Dial(nullptr, i);
        knob->setViewSize(CRect(knobLefts[i], 20, knobLefts[i] + 100, 120));
        knob->setValue(knobValues[i]);
        frame->addView(knob);
    }
    auto* fader = new Tamber::Slider<&FaderName>(nullptr, 3);
    fader->setViewSize(CRect(20, 150, 220, 174));
    fader->setValue(0.75f);
    frame->addView(fader);
    auto* keyboard = new PaintedKeyboard();
    // The keyboard finds its own size from its keys, so this one-pixel rectangle sets just the
    // corner.
    keyboard->setViewSize(CRect(20, 200, 21, 201));
    frame->addView(keyboard);
    frame->addView(new SineScope(CRect(250, 150, 550, 350)));

    image = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("toolkit").getChildFile("Controls.png"));
    ASSERT_EQ(image.getWidth(), 600);
    EXPECT_EQ(at(CPoint(5, 5)), background);

    // Knobs: the arc's centre line lies 4 + 3 pixels inside the view, 43 from the centre.
    const auto onArc = [](double left, float value) {
        // Each knob is 100 wide and starts at y 20, so its centre is at left + 50 and 70.
        return VectorKnobBase::pointOnDial(CPoint(left + 50.0, 70.0), 43.0, value);
    };
    for (const double left : knobLefts)
        EXPECT_EQ(at(CPoint(left + 50.0, 70.0)), disc) << "the disc at the centre of the knob at " << left;
    EXPECT_EQ(at(onArc(20, 0.5f)), disc) << "at 0 there is no arc";
    // A radius of 22 is well inside the arc, whose stroke covers 40 to 46, so the mark is what is
    // hit there.
    EXPECT_EQ(at(VectorKnobBase::pointOnDial(CPoint(70, 70), 22.0, 0.0f)), mark) << "the mark points to 0";
    EXPECT_EQ(at(onArc(140, 0.02f)), arc) << "0.5: the arc's end at the dial's start";
    EXPECT_EQ(at(onArc(140, 0.48f)), arc) << "0.5: the arc's end at the top";
    EXPECT_EQ(at(onArc(140, 0.55f)), disc) << "0.5: nothing past the value";
    EXPECT_EQ(at(onArc(260, 0.02f)), arc) << "1: the whole dial";
    EXPECT_EQ(at(onArc(260, 0.98f)), arc);
    // The point is 45 below the centre and thus within the arc's stroke of 40 to 46; a closed ring
    // would paint it in the arc's colour.
    EXPECT_EQ(at(CPoint(310, 115)), disc) << "1: the gap at the bottom stays open";

    // Slider: the handle at 20 + trunc(0.75 x (200 - 16)), the fill short of half a handle.
    EXPECT_EQ(fader->getHandleRect(), CRect(158, 150, 174, 174));
    EXPECT_EQ(at(CPoint(166, 162)), handleBackground);
    EXPECT_EQ(at(CPoint(158, 162)), handleBorder);
    // Row 162 runs through the 6-pixel strip in the middle of the slider; row 152 is above it and
    // shows the background.
    EXPECT_EQ(at(CPoint(100, 162)), faderFill);
    EXPECT_EQ(at(CPoint(100, 152)), faderBackground);
    EXPECT_EQ(at(CPoint(20, 152)), faderBorder);

    // Keyboard: the C sharp covers x 13 to 24 of the keyboard, over the white keys.
    EXPECT_EQ(keyboard->getViewSize(), CRect(20, 200, 187, 280));
    // Row 225 is 25 into the keys, within the black key's 50; columns 12 and 25 show the white
    // keys at both its sides.
    for (int x = 13; x <= 24; ++x)
        EXPECT_EQ(at(CPoint(20 + x, 225)), blackKey) << x;
    EXPECT_EQ(at(CPoint(20 + 12, 225)), whiteKey);
    EXPECT_EQ(at(CPoint(20 + 25, 225)), whiteKey);
    // Row 260 is 60 into the keys and below the black ones, so column 20, between the first and
    // second white key, is open there.
    EXPECT_EQ(at(CPoint(20 + 20, 260)), background) << "the spacing between white keys";

    // Curve: value 0 on row 99.5 of the area, on whole pixels row 100 (frame row 250).
    EXPECT_EQ(at(CPoint(290, 250)), horizontalAxis) << "the horizontal axis on its row";
    // The area is 300 wide from x 250, so position 0.5 is 250 + 150 = 400. Row 180 keeps clear of
    // the horizontal axis.
    EXPECT_EQ(at(CPoint(400, 180)), verticalAxis) << "the vertical axis at position 0.5";
    // The crest is at a quarter of the width: 250 + 75 = 325.
    EXPECT_EQ(at(CPoint(325, 150)), curve) << "the sine's crest on the area's top row";
    // At x 290 the sine is about 0.74, which puts the curve near row 176, so row 220 lies between
    // it and the baseline.
    EXPECT_EQ(at(CPoint(290, 220)), curveFill) << "between the baseline and the curve";
    // At three quarters the curve is below the baseline, so nothing covers the grid line on row
    // 200.
    EXPECT_EQ(at(CPoint(474, 200)), grid) << "the grid line at three quarters, above the trough";
    // The fill is painted over the grid, so the same column changes colour just below the
    // baseline.
    EXPECT_EQ(at(CPoint(474, 251)), curveFill) << "the trough's fill covers it below the baseline";
}

} // namespace
