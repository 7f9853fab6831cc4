// The buffered drawing layer over a plain text box (as the waveform display uses it):
// content drawn once into an image placed at the view, drawn again only when dropped,
// the persistence image fading the previous picture under the next, no surface for
// a view without area, and direct drawing with buffering off. Over the scripted text
// box (as the canvas uses it): the box's own look in the image, the script's attach
// and removal callbacks.

#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/items/BufferedDrawing.h"
#include "ui/items/CustomEditableVectorBox.h"
#include "ui/items/tests/ScriptedTestKit.h"
#include "ui/toolkit/named/TextVectorBox.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;

using PlainBox = Tamber::TextVectorBox<&Tamber::CustomClassName>;

// Paints its left or right half in one colour and counts its content passes.
class HalfPainter final : public Tamber::BufferedDrawing<PlainBox>
{
public:
    using BufferedDrawing::BufferedDrawing;

    // Takes the halves from the current view rectangle, not from fixed coordinates. For a view
    // from 10 to 30 the middle is 20, so the left half covers 10 to 20.
    void drawContent(CDrawContext* context) override
    {
        ++contentPasses;
        const CRect& rect = getViewSize();
        const double middle = rect.left + rect.getWidth() / 2;
        context->setDrawMode(kAliasing);
        context->setFillColor(colour);
        context->drawRect(rightHalf ? CRect(middle, rect.top, rect.right, rect.bottom)
                                    : CRect(rect.left, rect.top, middle, rect.bottom),
                          kDrawFilled);
    }

    int contentPasses = 0;
    bool rightHalf = false;
    CColor colour = kRedCColor;
};

// A 40 x 20 frame and a painter covering (10, 5) to (30, 15), not yet attached, so that a test can
// set it up first. The destructor releases only the frame, so each test has to call attach for the
// painter to be released with it.
class BufferedDrawingTest : public ToolkitTest::SkinTest
{
protected:
    BufferedDrawingTest()
    {
        useSkin();
        painter = new HalfPainter(CRect(10, 5, 30, 15), nullptr, -1);
    }
    ~BufferedDrawingTest() override { frame->forget(); }

    void attach() { frame->addView(painter); }
    juce::Image render() { return Platform::Gui::OffscreenImage::render(*frame); }

    CFrame* frame = new CFrame(CRect(0, 0, 40, 20), nullptr);
    HalfPainter* painter;
};

TEST_F(BufferedDrawingTest, ContentIsDrawnOnceAtTheViewAndAgainOnlyWhenTheImageIsDropped)
{
    attach();
    juce::Image image = render();
    // The three samples lie in the left half (10 to 20), in the right half (20 to 30) and outside
    // the view, left of 10.
    EXPECT_EQ(image.getPixelAt(12, 7), juce::Colours::red) << "the left half of the view";
    EXPECT_EQ(image.getPixelAt(25, 7).getAlpha(), 0) << "the right half stays empty";
    EXPECT_EQ(image.getPixelAt(5, 7).getAlpha(), 0) << "nothing left of the view";
    EXPECT_EQ(painter->getViewSize(), CRect(10, 5, 30, 15)) << "the view rectangle is restored";
    ASSERT_NE(painter->getCachedImage(), nullptr);
    // The image has the view's width, 30 - 10 = 20, not the frame's 40.
    EXPECT_EQ(painter->getCachedImage()->getWidth(), 20);

    // A new colour alone does not invalidate the image, so the picture stays red until the image
    // is dropped.
    painter->colour = kBlueCColor;
    image = render();
    EXPECT_EQ(painter->contentPasses, 1) << "a cached image is copied, not drawn again";
    EXPECT_EQ(image.getPixelAt(12, 7), juce::Colours::red);

    painter->dropCachedImage();
    image = render();
    EXPECT_EQ(painter->contentPasses, 2);
    EXPECT_EQ(image.getPixelAt(12, 7), juce::Colour(0, 0, 255));
}

TEST_F(BufferedDrawingTest, ThePersistenceImageFadesThePreviousPictureUnderTheNext)
{
    // The amount is set before attaching because the persistence image is expected right after
    // attach, before the first render.
    painter->setPersistenceAmount(0.5f);
    attach();
    ASSERT_NE(painter->getPersistenceImage(), nullptr);
    render();
    // Painting the other half leaves the old left half uncovered, so the sample at x = 12 shows
    // the faded picture alone.
    painter->rightHalf = true;
    painter->colour = kBlueCColor;
    painter->dropCachedImage();
    const juce::Image image = render();
    EXPECT_EQ(image.getPixelAt(25, 7), juce::Colour(0, 0, 255));
    const juce::Colour faded = image.getPixelAt(12, 7);
    // Half of 255 is 127.5, hence 128 with a tolerance for rounding. Only the alpha fades; the red
    // stays at 255.
    EXPECT_NEAR(faded.getAlpha(), 128, 2) << "the old left half at half opacity";
    EXPECT_EQ(faded.getRed(), 255);

    frame->removeView(painter, false);
    EXPECT_EQ(painter->getPersistenceImage(), nullptr) << "removal drops it";
    // The false passed to removeView keeps the painter's reference alive so that it can still be
    // queried. The frame no longer owns it, so the test releases it.
    painter->forget();
}

TEST_F(BufferedDrawingTest, NoPersistenceImageWithoutAnAmount)
{
    attach();
    EXPECT_EQ(painter->getPersistenceImage(), nullptr);
}

TEST_F(BufferedDrawingTest, AViewWithoutAreaDrawsNothing)
{
    // Left and right are both 10: the width is zero although the height is still 10.
    painter->setViewSize(CRect(10, 5, 10, 15), false);
    attach();
    render();
    EXPECT_EQ(painter->contentPasses, 0);
    EXPECT_EQ(painter->getCachedImage(), nullptr);
}

TEST_F(BufferedDrawingTest, WithBufferingOffEveryPassDrawsTheBoxDirectly)
{
    painter->setBuffered(false);
    attach();
    render();
    render();
    EXPECT_EQ(painter->contentPasses, 0) << "the box's own drawing, not the content";
    EXPECT_EQ(painter->getCachedImage(), nullptr);
}

// Adds nothing to the scripted fixture; it only gives these tests a suite name of their own.
class BufferedTextBoxTest : public ScriptedTest::ScriptedUiTest
{
};

TEST_F(BufferedTextBoxTest, AScriptedTextBoxDrawsItsLookThroughTheImageAndTellsItsScript)
{
    // The box gets the same rectangle as the painter above, (10, 5) to (30, 15). Border and
    // background share one colour, so a sample inside is green wherever it falls.
    skinOf(
        "buf.position = (10, 5)\nbuf.size = (20, 10)\nbuf.backgroundColor = #00ff00ff\nbuf.borderColor = #00ff00ff\n");
    makeRoot();
    const SharedPointer<CFrame> frame(new CFrame(CRect(0, 0, 40, 20), nullptr), true);
    frame->addView(root);
    root->setViewSize(CRect(0, 0, 40, 20));
    auto* box = new Tamber::BufferedDrawing<Tamber::CustomEditableVectorBox>("buf", -1);
    run("var log = [];");
    box->init(picojson::value(), "", "buf", root);
    // The handlers have to be in place before addView attaches the box, or the log would miss
    // "attached".
    run("var b = window.getControls('buf')[0];"
        "b.whenAttached = function() { log.push('attached'); };"
        "b.whenRemoved = function() { log.push('removed'); };");
    box->setPersistenceAmount(0.5f);
    root->addView(box);
    EXPECT_NE(box->getPersistenceImage(), nullptr);
    const juce::Image image = Platform::Gui::OffscreenImage::render(*root);
    EXPECT_EQ(image.getPixelAt(20, 10), juce::Colour(0, 255, 0));
    EXPECT_EQ(image.getPixelAt(5, 10).getAlpha(), 0);
    ASSERT_NE(box->getCachedImage(), nullptr);
    // Passing true gives up the box's reference, so from here on only the script's log is read,
    // not the box.
    root->removeView(box, true);
    EXPECT_EQ(run("log.join(', ')"), "attached, removed");
    // Takes the root out without releasing it, so that the end of the frame does not take along
    // the root that makeRoot set up.
    frame->removeView(root, false);
}

} // namespace
