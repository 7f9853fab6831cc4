// Box lists over a data source and the scroll containers: box geometry, boxes made
// and dropped as the count changes, scrolling a box into view at once, animated and
// deferred, the wheel, the frame colour, the observer's source, and a screenshot of
// a skinned three-column list.

#include "engine/project/expansions/IAbstractDataSource.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/toolkit/scrolling/AnimationEffect.h"
#include "ui/toolkit/scrolling/ScrollingBoxesListDisplayer.h"
#include "ui/toolkit/scrolling/ScrollingContainer.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

// An item source the tests steer by hand. Writing count directly changes it silently, which suits
// the setup before a list exists; setCount also fires countChanged, so lists that are already
// listening adjust their boxes.
class CountSource : public Tamber::IAbstractDataSource
{
public:
    int getNumItems() override { return count; }
    void setCount(int value)
    {
        count = value;
        countChanged.fire(value);
    }
    int count = 0;
};

// A box that paints its colour and its label.
class LabelBox : public CView
{
public:
    LabelBox(const CRect& size, int index) : CView(size), label_(std::to_string(index)) {}
    void draw(CDrawContext* context) override
    {
        context->setFillColor(CColor{40, 40, 160, 255});
        context->drawRect(size_, kDrawFilled);
        const SharedPointer<CFontDesc> font(new CFontDesc("DejaVu Sans", 14), true);
        context->setFont(font.get());
        context->setFontColor(kWhiteCColor);
        context->drawString(label_, size_, kCenterText);
        setDirty(false);
    }

private:
    std::string label_;
};

// A list with boxes of a fixed size that notes the index of every box it is asked to make, in
// order, so a test can tell a box that was kept from one that was made anew.
class TestList : public Tamber::ScrollingBoxesListDisplayer
{
public:
    TestList(const char* className, const CRect& size, int32_t columns, Tamber::IAbstractDataSource* source)
        : ScrollingBoxesListDisplayer(className, size, columns, source)
    {
    }
    // The numbers in the tests rest on this size: in one column without spacing, box n spans y
    // from 20n to 20n + 20, so ten boxes are 200 high.
    CRect getBoxSize() override { return CRect(0, 0, 100, 20); }
    CView* createBox(const CRect& rect, int index) override
    {
        made.push_back(index);
        return new LabelBox(rect, index);
    }
    std::vector<int> made;
};

class BoxListTest : public ToolkitTest::SkinTest
{
protected:
    BoxListTest() { useSkin(); }
    // The destructor body runs before the members are destroyed, so the frame is let go while
    // source still exists for the lists that observe it.
    ~BoxListTest() override { frame->forget(); }

    /** A list of columns over source, attached to the frame. */
    TestList* attach(int32_t columns, const CRect& size, const char* className = nullptr)
    {
        auto* list = new TestList(className, size, columns, &source);
        frame->addView(list);
        return list;
    }

    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr);
    CountSource source;
};

TEST_F(BoxListTest, BoxesSitInColumnsWithTheirSpacingAndTheContentFitsThem)
{
    source.count = 3;
    auto* list = new TestList(nullptr, CRect(0, 0, 300, 200), 2, &source);
    // Set before the list joins the frame, so the boxes made on attaching already use the spacing.
    list->setSpacing(4, 2);
    frame->addView(list);
    // Index 3 in two columns is row 1, column 1: left 1 x (100 + 4) = 104, top 1 x (20 + 2) = 22.
    // There are just three boxes, so the rectangle comes from the index and not from a view.
    EXPECT_EQ(list->getBoxRect(3), CRect(104, 22, 204, 42));
    EXPECT_EQ(list->getNbBoxes(), 3);
    // Three boxes fill two rows: 2 x 100 + 4 = 204 wide and 2 x 20 + 2 = 42 high.
    EXPECT_EQ(list->getContainerSize(), CRect(0, 0, 204, 42));
    EXPECT_EQ(list->getBox(2)->getViewSize(), CRect(0, 22, 100, 42));
}

TEST_F(BoxListTest, ACountThatDropsAndGrowsBackRecreatesOnlyTheMissingBoxes)
{
    source.count = 5;
    TestList* list = attach(1, CRect(0, 0, 200, 100));
    source.setCount(2);
    EXPECT_EQ(list->getNbBoxes(), 2);
    source.setCount(5);
    // Attaching makes 0 to 4, the drop to two keeps 0 and 1, and growing back makes 2, 3 and 4
    // again without touching the kept ones.
    EXPECT_EQ(list->made, (std::vector<int>{0, 1, 2, 3, 4, 2, 3, 4}));
    EXPECT_EQ(list->getNbBoxes(), 5);
}

TEST_F(BoxListTest, BoxesExistOnlyWhileAttachedAndTheScrollPositionIsKept)
{
    source.count = 10;
    TestList* list = attach(1, CRect(0, 0, 200, 100));
    // The test's own reference keeps the list alive while it is in no frame; the forget at the end
    // gives it back.
    list->remember();
    list->setVerticalValue(0.5f);
    frame->removeView(list, false);
    EXPECT_EQ(list->getNbBoxes(), 0);
    frame->addView(list);
    EXPECT_EQ(list->getNbBoxes(), 10);
    EXPECT_FLOAT_EQ(list->getVerticalScrollbar()->getValue(), 0.5f);
    // The content is 200 high in a view of 100, so the scroll range is 100 and half of it is 50.
    EXPECT_EQ(list->getScrollOffset().y, 50);
    list->forget();
}

TEST_F(BoxListTest, ABoxBelowTheViewScrollsByItsOverflowAndAVisibleBoxChangesNothing)
{
    source.count = 10;
    TestList* list = attach(1, CRect(0, 0, 200, 100));
    // The inner height is read from the container instead of written as 100, so the expected
    // offsets hold if a scrollbar takes part of the view.
    const double h = list->getScrollContainer()->getHeight();
    // Box 1 spans y 20 to 40 and is in view already, so nothing moves.
    list->scrollToBox(1, 0);
    EXPECT_EQ(list->getScrollOffset().y, 0);
    list->scrollToBox(6, 100);
    EXPECT_EQ(frame->getAnimator()->getNbAnimations(), 1u);
    // Drops the running animation so that the immediate scroll below starts from an offset nothing
    // else is changing.
    frame->getAnimator()->removeAnimations(list);
    list->scrollToBox(6, 0);
    // Box 6 ends at y 140; scrolling by just what sticks out puts its bottom edge on the bottom of
    // the view.
    EXPECT_EQ(list->getScrollOffset().y, 140 - h);
    EXPECT_EQ(list->getBox(6)->getViewSize().bottom, h);
    list->scrollToBox(6, 200);
    EXPECT_EQ(frame->getAnimator()->getNbAnimations(), 0u);
    // With ten boxes, 10 is one past the last index and -1 lies before the first; both requests
    // leave the offset alone.
    list->scrollToBox(10, 0);
    list->scrollToBox(-1, 0);
    EXPECT_EQ(list->getScrollOffset().y, 140 - h);
}

TEST_F(BoxListTest, AnAnimatedScrollEndsAtItsTargetAndGivesBackItsReference)
{
    source.count = 10;
    TestList* list = attach(1, CRect(0, 0, 200, 100));
    const int32_t references = list->getNbReference();
    list->scrollToBox(9, 200);
    // The running animation holds one reference to the list, so the list cannot vanish under it;
    // the count must return to the old value once it ends.
    EXPECT_EQ(list->getNbReference(), references + 1);
    // Ticks at a time well past the 200 of the animation, so its end is reached without waiting.
    frame->getAnimator()->tickAt(CAnimator::now() + 1000);
    EXPECT_FLOAT_EQ(list->getVerticalScrollbar()->getValue(), 1.0f);
    EXPECT_EQ(frame->getAnimator()->getNbAnimations(), 0u);
    EXPECT_EQ(list->getNbReference(), references);
}

TEST(AnimationEffectTest, HalfWayThroughTheDurationTheEasingIsOneMinusTwoToTheMinusFive)
{
    // The least a list needs to exist: no source, no frame and no boxes. It is made for its easing
    // alone.
    struct List : Tamber::IScrollingBoxesListDisplayer
    {
        List() : IScrollingBoxesListDisplayer(CRect(0, 0, 10, 10), 1, 10, nullptr) {}
        CRect getBoxSize() override { return CRect(0, 0, 1, 1); }
        CView* createBox(const CRect&, int) override { return nullptr; }
    };
    auto* list = new List();
    Tamber::AnimationEffect effect(2.0f, 6.0f, list->getScrollEasing(), 200);
    // At half time the factor is 1 - 1/32 = 0.96875, so the position is 2 + 4 x 0.96875 = 5.875.
    EXPECT_FLOAT_EQ(effect.getPosition(100), 2.0f + 4.0f * (1.0f - std::pow(2.0f, -5.0f)));
    // The end has to be hit exactly: the same curve at full time would give 1 - 2^-10, about 5.996
    // instead of 6.
    EXPECT_FLOAT_EQ(effect.getPosition(200), 6.0f);
    EXPECT_FALSE(effect.isDone(199));
    EXPECT_TRUE(effect.isDone(200));
    list->forget();
}

TEST_F(BoxListTest, WhileDeferringOnlyTheLastRequestIsKeptAndEndingItScrollsThereAnimated)
{
    source.count = 10;
    TestList* list = attach(1, CRect(0, 0, 200, 100));
    list->setDeferScrolling(true);
    list->scrollToBox(7, 0);
    list->scrollToBox(8, 0);
    list->scrollToBox(9, 0);
    // Requests overwrite each other while deferring, so 7 and 8 are lost and the offset stays
    // where it was.
    EXPECT_EQ(list->getPendingIndex(), 9);
    EXPECT_EQ(list->getScrollOffset().y, 0);
    list->setDeferScrolling(false);
    EXPECT_EQ(list->getPendingIndex(), -1);
    // The requests asked for a duration of 0, yet the scroll made on ending the deferral is an
    // animation.
    EXPECT_TRUE(frame->getAnimator()->hasAnimation(list, "vscroll"));
}

TEST_F(BoxListTest, AListWithTheWheelOffDoesNotScroll)
{
    source.count = 10;
    TestList* list = attach(1, CRect(0, 0, 200, 100));
    // A negative distance scrolls down, and the result tells whether the list used the wheel;
    // switched off, it returns false.
    EXPECT_TRUE(list->onWheel(CPoint(50, 50), -1.0f, CButtonState()));
    EXPECT_GT(list->getScrollOffset().y, 0);
    list->setWheelEnabled(false);
    const double before = list->getScrollOffset().y;
    EXPECT_FALSE(list->onWheel(CPoint(50, 50), -1.0f, CButtonState()));
    EXPECT_EQ(list->getScrollOffset().y, before);
}

TEST_F(BoxListTest, OnlyABorderColourOtherThanTransparentWhiteDrawsAFrame)
{
    writeSkin("look.properties",
              "Clear.borderColor = #ffffff00\nFramed.borderColor = #ff0000\n"
              "Framed.horizontalSpace = 4\nFramed.scrollbarWidth = 12\n");
    // The fixture loaded the skin before this file was written, so it is loaded again before the
    // lists read their settings.
    useSkin();
    TestList clear("Clear", CRect(0, 0, 100, 100), 1, nullptr);
    TestList framed("Framed", CRect(0, 0, 100, 100), 1, nullptr);
    // The style bit says not to draw, so a set bit means no frame. The last two digits of
    // #ffffff00 are an alpha of 0.
    EXPECT_NE(clear.getStyle() & CScrollView::kDontDrawFrame, 0);
    EXPECT_EQ(framed.getStyle() & CScrollView::kDontDrawFrame, 0);
    EXPECT_EQ(framed.getScrollbarWidth(), 12);
    // Clear names no scrollbar width and gets the default of 10.
    EXPECT_EQ(clear.getScrollbarWidth(), 10);
}

TEST_F(BoxListTest, TheObserverFollowsItsSourceAndForgetsOneThatIsDestroyed)
{
    // Held by a pointer so that the source can be destroyed in mid-test while the list is still
    // attached.
    auto doomed = std::make_unique<CountSource>();
    doomed->count = 2;
    auto* list = new TestList(nullptr, CRect(0, 0, 100, 100), 1, doomed.get());
    frame->addView(list);
    EXPECT_EQ(list->getNbBoxes(), 2);
    list->setSource(doomed.get());
    // Setting the same source again must not add a second listener, or each change would reach the
    // list twice.
    EXPECT_EQ(doomed->countChanged.count(), 1u);
    doomed.reset();
    EXPECT_EQ(list->getSource(), nullptr);
    list->setSource(&source);
    source.setCount(3);
    EXPECT_EQ(list->getNbBoxes(), 3);
    list->setSource(nullptr);
    // Setting null has to disconnect the list, which leaves the source without listeners.
    EXPECT_EQ(source.countChanged.count(), 0u);
}

TEST_F(BoxListTest, AScrollContainersWheelStepsFollowItsContent)
{
    Tamber::IScrollingContainer* container =
        new Tamber::IScrollingContainer(CRect(0, 0, 200, 100), CPoint(400, 500), 10);
    const CRect inner = container->getScrollContainer()->getViewSize();
    // A wheel step is 5 percent of the visible share: with 90 visible of 500, 0.05 x 90 / 500 =
    // 0.009, and half of that once the content is 1000 high.
    EXPECT_FLOAT_EQ(container->getVerticalScrollbar()->getWheelInc(),
                    static_cast<float>(0.05 * inner.getHeight() / 500));
    EXPECT_FLOAT_EQ(container->getHorizontalScrollbar()->getWheelInc(),
                    static_cast<float>(0.05 * inner.getWidth() / 400));
    container->setContainerSize(CRect(0, 0, 400, 1000));
    EXPECT_FLOAT_EQ(container->getVerticalScrollbar()->getWheelInc(),
                    static_cast<float>(0.05 * inner.getHeight() / 1000));
    Tamber::IScrollingContainer* empty = new Tamber::IScrollingContainer(CRect(5, 5, 50, 60), CPoint(0, 10), 10);
    // A content width of 0 makes the container fall back to its own rectangle as the content size.
    EXPECT_EQ(empty->getContainerSize(), CRect(5, 5, 50, 60));
    container->forget();
    empty->forget();
}

TEST_F(BoxListTest, AScrollViewMakesAndRemovesScrollbarsAsItsStyleChangesAndTakesANewWidth)
{
    Tamber::IScrollingContainer* container = new Tamber::IScrollingContainer(
        CRect(0, 0, 200, 100), CPoint(400, 500), 10, CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame);
    EXPECT_EQ(container->getHorizontalScrollbar(), nullptr);
    const int32_t views = container->getNbViews();
    container->setStyle(CScrollView::kVerticalScrollbar | CScrollView::kHorizontalScrollbar |
                        CScrollView::kDontDrawFrame);
    ASSERT_NE(container->getHorizontalScrollbar(), nullptr);
    // Each scrollbar is a child view, so adding the horizontal one raises the count by one and
    // removing the vertical one brings it back.
    EXPECT_EQ(container->getNbViews(), views + 1);
    EXPECT_EQ(container->getScrollContainer()->getViewSize().getHeight(), 90) << "room for the new scrollbar";
    container->setStyle(CScrollView::kHorizontalScrollbar | CScrollView::kDontDrawFrame);
    EXPECT_EQ(container->getVerticalScrollbar(), nullptr);
    EXPECT_EQ(container->getNbViews(), views);
    container->setScrollbarWidth(24);
    EXPECT_EQ(container->getHorizontalScrollbar()->getViewSize().getHeight(), 24);
    // The bar at the bottom takes 24 of the 100 in height; with the vertical bar gone, the full
    // width of 200 is left.
    EXPECT_EQ(container->getScrollContainer()->getViewSize(), CRect(0, 0, 200, 76));
    container->forget();
}

constexpr char workspaceText[] = "Workspace";
// The container takes its name as a template argument by address, which needs an object with
// static storage; a string literal cannot be passed there.
constexpr const char* WorkspaceName = workspaceText;

TEST_F(BoxListTest, ANamedScrollContainerTakesItsPlaceContentAndStyleFromTheSkin)
{
    writeSkin("look.properties",
              "Workspace.position = [10, 20]\nWorkspace.size = [200, 100]\n"
              "Workspace.workspaceSize = [300, 400]\nWorkspace.scrollbarWidth = 8\n"
              "Workspace.autohideScrollbars = true\nWorkspace.backgroundColor = #102030\n");
    useSkin();
    auto* container = new Tamber::ScrollingContainer<&WorkspaceName>();
    // Position and size add up: 10 + 200 = 210 and 20 + 100 = 120.
    EXPECT_EQ(container->getViewSize(), CRect(10, 20, 210, 120));
    EXPECT_EQ(container->getContainerSize(), CRect(0, 0, 300, 400));
    EXPECT_EQ(container->getScrollbarWidth(), 8);
    EXPECT_NE(container->getStyle() & CScrollView::kAutoHideScrollbars, 0);
    EXPECT_EQ(container->getBackgroundColor(), (CColor{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(container->getVerticalScrollbar()->getDrawer(), container);
    container->forget();
}

TEST_F(BoxListTest, AThreeColumnListScrolledToBoxSevenPaintsItsScrollerAndLabelsWhereTheySay)
{
    writeSkin("look.properties",
              "Shelf.scrollbarWidth = 12\nShelf.scrollerColor = #00ff00\n"
              "Shelf.scrollbarBackgroundColor = #202020\nShelf.horizontalSpace = 4\n"
              "Shelf.verticalSpace = 4\nShelf.backgroundColor = #000000\n");
    useSkin();
    source.count = 30;
    auto* list = new TestList("Shelf", CRect(0, 0, 320, 60), 3, &source);
    frame->addView(list);
    // In three columns box 7 is row 2, column 1. Rows are 20 + 4 = 24 apart, so it spans y 48 to
    // 68 in the content and sticks out of a view 60 high.
    list->scrollToBox(7, 0);
    const CRect box = list->getBox(7)->getViewSize();
    EXPECT_EQ(box.bottom, list->getScrollContainer()->getHeight());

    const juce::Image image = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("toolkit").getChildFile("BoxList.png"));
    CScrollbar* bar = list->getVerticalScrollbar();
    const CRect scroller = bar->getScrollerRect();
    // The scroller's rectangle is relative to the list, so the list's corner is added to get frame
    // pixels.
    const CRect onScreen = CRect(scroller).offset(list->getViewSize().left, list->getViewSize().top);
    const auto pixel = [&](double x, double y) { return image.getPixelAt(static_cast<int>(x), static_cast<int>(y)); };
    EXPECT_EQ(pixel((onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2),
              juce::Colour(0xff00ff00));
    // Checks a point 3 pixels above the scroller, or 3 below it when there is no room above, to
    // show that the colour ends at its edge.
    EXPECT_NE(pixel((onScreen.left + onScreen.right) / 2, onScreen.top > 3 ? onScreen.top - 3 : onScreen.bottom + 3),
              juce::Colour(0xff00ff00));
    // Box 7's label: white letter pixels inside the box, box colour at its corner.
    int white = 0;
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y)
        for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.9f)
                ++white;
    // The box colour has a brightness of 160 / 255, about 0.63, so pixels above 0.9 come from the
    // white label. The bound is low because glyph shapes vary between systems.
    EXPECT_GT(white, 5);
    EXPECT_EQ(pixel(box.left + 1, box.top + 1), juce::Colour(40, 40, 160));
}

} // namespace
