// The scripted canvas: "draw" runs once per picture (again after "refresh" or a value
// change), its drawing members land on the expected pixels, transforms end with the
// picture, persistence fades the previous picture, gradients outlive the picture that
// made them until "forget", and the blur spreads what was drawn. A canvas is a text
// box to scripts, yet its picture shows only what "draw" drew.

#include "platform/gui/CButtonState.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/items/CustomCanvas.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomCanvas;

// Tests hand canvasDrawing() the body of "draw", ask for pictures with render(), and look at
// single pixels or at passes(), the count of script runs. Changes between two pictures go through
// the script global "c" or the returned reference.
class CustomCanvasTest : public ScriptedUiTest
{
protected:
    /** A 40 x 40 canvas "c" in the root whose "draw" runs body (it may use "passes"). */
    CustomCanvas& canvasDrawing(const std::string& body, const std::string& skin = "")
    {
        // The extra skin text is appended after the size line, so each of its entries needs the
        // "canvas." prefix and a closing line break.
        skinOf("canvas.size = 40x40\n" + skin);
        makeRoot();
        // The counter goes up before the body runs, so "passes == 1" inside a body means the first
        // picture. Assigning "draw" does not run it; the first render() does.
        run("var passes = 0; var c = new Canvas('canvas', -1); window.addView(c);"
            "c.draw = function() { ++passes; " +
            body + " };");
        root->build("ui", picojson::value());
        // The canvas is the first view added to the root, hence index 0. The pointer is kept in
        // the fixture because render() needs it after this method has returned.
        canvas = dynamic_cast<CustomCanvas*>(root->getView(0));
        return *canvas;
    }

    // Asking for an image does not by itself run the script: "draw" is called only if the kept
    // picture is out of date.
    juce::Image render() { return Platform::Gui::OffscreenImage::render(*canvas); }
    int passes() { return std::stoi(run("passes")); }

    // A plain pointer that does not keep the canvas alive. A test that removes the canvas must
    // clear it and not call render() afterwards.
    CustomCanvas* canvas = nullptr;
};

TEST_F(CustomCanvasTest, DrawRunsOnceUntilRefreshOrAValueChange)
{
    // The body paints the same square in each pass, so the pixel check at the end holds for the
    // third picture as well as for the first.
    CustomCanvas& canvas = canvasDrawing("this.setFillColor(255, 0, 0, 255); this.drawRect(0, 0, 10, 10);");
    render();
    render();
    EXPECT_EQ(passes(), 1) << "the picture is kept";
    run("c.refresh()");
    render();
    EXPECT_EQ(passes(), 2);
    // The third pass comes from the value alone, without a call to refresh().
    canvas.setValue(0.5f);
    const juce::Image image = render();
    EXPECT_EQ(passes(), 3);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::red);
}

TEST_F(CustomCanvasTest, AnAliasedRectIsPixelExactAndRotationTurnsItClockwise)
{
    // Turning clockwise by 90 degrees about (10, 10) maps (x, y) to (20 - y, x). The corners (20,
    // 10) and (21, 11) become (10, 20) and (9, 21), so the square covers the pixel whose left edge
    // is 9 and top edge 20. Fill and frame share one colour, so it does not matter which of them
    // paints the pixel.
    canvasDrawing(
        "this.setFillColor(255, 0, 0, 255); this.setFrameColor(255, 0, 0, 255);"
        "this.rotate(90, 10, 10); this.drawRect(20, 10, 1, 1);");
    const juce::Image image = render();
    EXPECT_EQ(image.getPixelAt(9, 20), juce::Colours::red) << "(20, 10) turned about (10, 10) lands at (10, 20)";
    int painted = 0;
    // Counting every pixel with any alpha catches faint edge pixels that a look at the neighbours'
    // colour could miss.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            painted += image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    EXPECT_EQ(painted, 1) << "one whole pixel, no anti-aliased fringe";
}

TEST_F(CustomCanvasTest, TransformsLeftPushedAreGoneByTheNextPicture)
{
    // In the first picture the two translations add up to (20, 20). Three pops follow two pushes
    // there, and in the second picture nothing was pushed at all, so popTransform() must accept an
    // empty stack.
    CustomCanvas& canvas = canvasDrawing(
        "this.setFillColor(0, 0, 255, 255); this.setFrameColor(0, 0, 255, 255);"
        "if (passes == 1) { this.translate(20, 0); this.translate(0, 20); }"
        "this.drawRect(0, 0, 2, 2); this.popTransform(); this.popTransform();"
        "this.popTransform();");
    juce::Image image = render();
    EXPECT_EQ(image.getPixelAt(20, 20), juce::Colours::blue);
    EXPECT_EQ(canvas.getNumTransforms(), 0u);
    run("c.refresh()");
    image = render();
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::blue) << "drawn untransformed";
    // Without persistence the second picture starts empty, so the square of the first one is gone
    // from its old place.
    EXPECT_EQ(image.getPixelAt(20, 20).getAlpha(), 0);
}

TEST_F(CustomCanvasTest, WithPersistenceAShapeDrawnOnceFadesByTheAmount)
{
    // Only the first pass draws. Whatever the second picture shows therefore comes from the
    // previous one, scaled by the persistence amount.
    canvasDrawing("if (passes == 1) { this.setFillColor(255, 0, 0, 255); this.drawRect(0, 0, 10, 10); }",
                  "canvas.persistenceAmount = 0.5\n");
    render();
    run("c.refresh()");
    const juce::Image image = render();
    EXPECT_EQ(passes(), 2);
    // Half of 255 is 127.5, and the tolerance of 2 leaves room for rounding. Red stays at 255
    // because the fading lowers the alpha and not the colour.
    EXPECT_NEAR(image.getPixelAt(5, 5).getAlpha(), 128, 2);
    EXPECT_EQ(image.getPixelAt(5, 5).getRed(), 255);
}

TEST_F(CustomCanvasTest, AGradientMadeInOnePictureFillsInTheNext)
{
    // The first pass returns right after making the gradient and paints nothing. The second pass
    // fills from the object stored in the script global g, which shows that the gradient outlived
    // the picture.
    CustomCanvas& canvas = canvasDrawing(
        "if (passes == 1) { g = this.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255); return; }"
        "this.startPath(); this.addRect(0, 0, 40, 40); this.fillPathLinearGradient(g, 0, 0, 40, 0);");
    run("var g = null");
    render();
    // This call comes between two pictures, so it has no context to make a gradient from. The
    // count of 1 further down shows that it left nothing behind.
    EXPECT_EQ(run("c.createGradient(0, 1, 2, 3, 4, 1, 1, 2, 3, 4)"), "null") << "no gradient outside draw";
    run("c.refresh()");
    const juce::Image image = render();
    // The gradient runs from x 0 to x 40. The middle of pixel 0 lies at 0.5 / 40, about 1 percent
    // of the way, so its red is near 252; the blue of pixel 39 mirrors that. The limit of 240
    // allows for differences in interpolation.
    EXPECT_GE(image.getPixelAt(0, 20).getRed(), 240);
    EXPECT_GE(image.getPixelAt(39, 20).getBlue(), 240);
    EXPECT_EQ(canvas.getNumGradients(), 1u);

    // forget() drops the gradient from the canvas, while the script variable g still refers to the
    // object. Later calls on it, a second forget() included, must end in a script error.
    run("g.forget()");
    EXPECT_EQ(canvas.getNumGradients(), 0u);
    EXPECT_NE(errorOf("g.addColorStop(0.5, 1, 2, 3, 4)").find("Invalid native object"), std::string::npos)
        << "a forgotten gradient is an invalid object";
    EXPECT_NE(errorOf("g.forget()").find("Invalid native object"), std::string::npos);
}

TEST_F(CustomCanvasTest, AGradientOfACanvasThatIsGoneIsAnInvalidObject)
{
    canvasDrawing("g = this.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255);");
    run("var g = null");
    render();
    // Cleared before removeAll(), since the canvas goes away there and the pointer would dangle.
    // The script keeps g, whose canvas no longer exists when the next call is made.
    canvas = nullptr;
    run("window.removeAll()");
    EXPECT_NE(errorOf("g.addColorStop(0.5, 1, 2, 3, 4)").find("Invalid native object"), std::string::npos);
}

TEST_F(CustomCanvasTest, ABlurredPixelSpreadsSymmetricallyAndLaterDrawingStaysSharp)
{
    // The order of the calls matters: blur() works on what has been painted so far, so the pixel
    // at (10, 10) is spread and the one at (30, 30) is not.
    canvasDrawing(
        "this.setFillColor(255, 255, 255, 255); this.setFrameColor(255, 255, 255, 255);"
        "this.drawRect(10, 10, 1, 1); this.blur(1); this.drawRect(30, 30, 1, 1);");
    const juce::Image image = render();
    const int centre = image.getPixelAt(10, 10).getAlpha();
    // A blur of 1 shares the pixel equally over 3 x 3 pixels: 255 / 9 is 28 in whole numbers, give
    // or take 1 for rounding. The neighbours must equal the centre exactly, and (12, 10), two
    // pixels away, gets nothing.
    EXPECT_NEAR(centre, 255 / 9, 1);
    for (const auto& [x, y] : {std::pair{9, 10}, {11, 10}, {10, 9}, {10, 11}, {9, 9}, {11, 11}})
        EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), centre) << x << ", " << y;
    EXPECT_EQ(image.getPixelAt(12, 10).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(30, 30).getAlpha(), 255) << "drawn after the blur";
}

TEST_F(CustomCanvasTest, DrawingMembersOutsideDrawDoNothingAndPathsPersist)
{
    CustomCanvas& canvas = canvasDrawing("if (passes == 1) this.startPath(); this.addRect(0, 0, 5, 5);");
    // No picture has been made yet, so drawRect and startPath find no context and do nothing. The
    // even-odd flag is plain state of the canvas and is kept even so.
    run("c.drawRect(0, 0, 10, 10); c.startPath(); c.setFillEvenOdd(true)");
    EXPECT_EQ(canvas.getPath(), nullptr) << "no path without a context";
    EXPECT_TRUE(canvas.getFillEvenOdd());
    render();
    ASSERT_NE(canvas.getPath(), nullptr);
    run("c.addLine(3, 4)");
    // One element is the rectangle added in the first picture and the other is this line. The path
    // therefore survives the end of the picture until endPath() drops it.
    EXPECT_EQ(canvas.getPath()->getElements().size(), 2u) << "path members work outside draw";
    run("c.endPath()");
    EXPECT_EQ(canvas.getPath(), nullptr);
    EXPECT_EQ(run("c.getFont('nothing')"), "null");
    EXPECT_EQ(run("c.getBitmap('nothing')"), "null");
}

TEST_F(CustomCanvasTest, AThrowingDrawKeepsWhatItDrew)
{
    // The error comes after the square was painted. It must neither discard the picture nor leave
    // render() as an exception, which would fail the test.
    canvasDrawing("this.setFillColor(0, 255, 0, 255); this.drawRect(0, 0, 4, 4); throw new Error('late');");
    const juce::Image image = render();
    EXPECT_EQ(image.getPixelAt(1, 1), juce::Colour(0, 255, 0));
}

TEST_F(CustomCanvasTest, ACanvasIsATextBoxWhosePictureIsOnlyWhatDrawDrew)
{
    CustomCanvas& canvas =
        canvasDrawing("this.setFillColor(255, 0, 0, 255); this.drawRect(0, 0, 10, 10);", "canvas.text = skin\n");
    // One string checks four things: the prototype chain, an inherited method, the width of an
    // empty text, and the text taken from the skin.
    EXPECT_EQ(run("(c instanceof TextBox) + ' ' + typeof c.editText + ' ' + c.getStringWidth('') + ' ' + c.text"),
              "true function 0 skin")
        << "the text box's members, its init read the skin text";
    run("c.text = 'abc'");
    EXPECT_EQ(canvas.getText(), "abc");

    // The box's own look (magenta for colours the skin lacks) stays out of the picture.
    juce::Image image = render();
    // (5, 5) lies inside the 10 x 10 square that "draw" paints and (30, 30) outside it, where the
    // box's background or text would show if they were painted too.
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(30, 30).getAlpha(), 0);
    run("c.text = 'changed'");
    image = render();
    EXPECT_EQ(passes(), 1) << "a new text is no reason to draw again";
    EXPECT_EQ(image.getPixelAt(30, 30).getAlpha(), 0);

    run("var clicks = 0; c.whenClick = function() { ++clicks; };");
    VSTGUI::CPoint where(5, 5);
    // Although "draw" decides the look, the press still reaches the script's whenClick.
    canvas.onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton));
    EXPECT_EQ(run("clicks"), "1");
}

} // namespace
