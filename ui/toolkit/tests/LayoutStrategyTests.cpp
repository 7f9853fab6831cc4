// Layout strategies inside their strategy containers: the grid's cells and cursor,
// the table's moving cell, and constraints between views followed through moves,
// cycles, detached views and removals.

#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"
#include "ui/toolkit/layout/ConstraintLayoutStrategy.h"
#include "ui/toolkit/layout/GridLayoutStrategy.h"
#include "ui/toolkit/layout/StrategyContainer.h"
#include "ui/toolkit/layout/TableLayoutStrategy.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
using Tamber::ConstraintLayoutStrategy;
using GridContainer = Tamber::StrategyContainer<Tamber::GridLayoutStrategy, CViewContainer>;
using TableContainer = Tamber::StrategyContainer<Tamber::TableLayoutStrategy, CViewContainer>;
using ConstraintContainer = Tamber::StrategyContainer<ConstraintLayoutStrategy, CViewContainer>;

/** A new plain view of size width x height at the origin (the caller adds it, handing over its reference). */
CView* viewOf(CCoord width, CCoord height)
{
    return new CView(CRect(0, 0, width, height));
}

// Grid ----------------------------------------------------------------------------------------------------

class GridLayoutTest : public testing::Test
{
protected:
    // The container member is initialised before this body runs, so its strategy can already be
    // reached here. Three columns and two rows over 300 x 200 give the 100 x 100 cells the tests
    // below reckon with.
    GridLayoutTest() { grid().setGrid(3, 2); }

    Tamber::GridLayoutStrategy& grid() { return container->getStrategy(); }
    // The pointer returned is borrowed: the container owns the view from addView on, so it may be
    // used only while the view is still a child.
    CView* add(CCoord width = 40, CCoord height = 20)
    {
        CView* view = viewOf(width, height);
        EXPECT_TRUE(container->addView(view));
        return view;
    }

    // With true the pointer takes over the reference that new created instead of adding one, so
    // the container is freed along with the fixture.
    SharedPointer<GridContainer> container{new GridContainer(CRect(0, 0, 300, 200)), true};
};

// Centring halves the room left over in the cell: (100 - 40) / 2 = 30 from the left and (100 - 20)
// / 2 = 40 from the top. The mouseable area has to move along with the view, or clicks would still
// be taken at the old place.
TEST_F(GridLayoutTest, TheFirstChildIsCentredInTheFirstCell)
{
    EXPECT_EQ(grid().getCellWidth(), 100);
    EXPECT_EQ(grid().getCellHeight(), 100);
    const CView* first = add();
    EXPECT_EQ(first->getViewSize(), CRect(30, 40, 70, 60));
    EXPECT_EQ(first->getMouseableArea(), first->getViewSize());
}

// With three columns the child at index i lands in column i % 3 and row i / 3. Index 6 gives row
// 2, so its top is 200 + 40 = 240, past the container's height of 200: the row count sizes the
// cells but does not limit how many children are placed.
TEST_F(GridLayoutTest, CellsFillRowByRowAndRowsGoOnBelowTheGrid)
{
    std::vector<CView*> views;
    for (int i = 0; i < 7; ++i)
        views.push_back(add());
    EXPECT_EQ(views[2]->getViewSize(), CRect(230, 40, 270, 60)) << "the third column";
    EXPECT_EQ(views[3]->getViewSize(), CRect(30, 140, 70, 160)) << "the fourth child starts row 1";
    EXPECT_EQ(views[6]->getViewSize(), CRect(30, 240, 70, 260)) << "the seventh lies in row 2, below the grid";
}

TEST_F(GridLayoutTest, SpacesNarrowTheCellsAndShiftThem)
{
    grid().setSpacing(10, 0);
    // The grid is set again after the spacing, so the width is worked out with the two 10 wide
    // gaps between three columns taken off. 280 / 3 is cut to the whole number 93.
    grid().setGrid(3, 2);
    EXPECT_EQ(grid().getCellWidth(), 93) << "int((300 - 20) / 3)";
    grid().setMargins(1, 2, 3, 4);
    grid().setOffset(5, 6);
    // Column 1 starts at 93 + 10 = 103. The offset moves the cell to (108, 106)-(201, 206), and
    // the margins then inset it by left 1, top 2, right 3 and bottom 4, which gives (109,
    // 108)-(198, 202).
    EXPECT_EQ(grid().getCellRect(1, 1), CRect(109, 108, 198, 202));
}

TEST_F(GridLayoutTest, TheCursorMovesLikePlacementsDo)
{
    grid().setCursor(2, 0);
    // Column 2 is the last of three, so skipping it wraps to column 0 of the next row, just as
    // placing a child there would.
    grid().skipCell();
    EXPECT_EQ(grid().getCursorColumn(), 0);
    EXPECT_EQ(grid().getCursorRow(), 1);
    // From column 0 of row 1, four columns on is column 4, which wraps to 4 % 3 = 1 and carries
    // one row.
    grid().moveBy(4, 0);
    EXPECT_EQ(grid().getCursorColumn(), 1);
    EXPECT_EQ(grid().getCursorRow(), 2) << "four columns on carries one row";
    grid().setCellSize(0, 50);
    EXPECT_EQ(grid().getCellWidth(), 100) << "a 0 leaves the width";
    EXPECT_EQ(grid().getCellHeight(), 50);
}

// A disabled grid leaves the child at the rectangle it was made with and does not use up a cell,
// so the cursor still stands at column 0.
TEST_F(GridLayoutTest, ADisabledGridPlacesNothing)
{
    grid().setEnabled(false);
    const CView* view = add();
    EXPECT_EQ(view->getViewSize(), CRect(0, 0, 40, 20));
    EXPECT_EQ(grid().getCursorColumn(), 0);
}

// Table ---------------------------------------------------------------------------------------------------

TEST(TableLayoutTest, TheCellGrowsForEachChildAndStepsRight)
{
    const SharedPointer<TableContainer> container(new TableContainer(CRect(0, 0, 500, 100)), true);
    auto& table = container->getStrategy();
    table.setAdvanceRight(true);
    table.setSpacing(5, 0);
    table.setMinHeight(30);
    CView* a = viewOf(40, 20);
    CView* b = viewOf(20, 10);
    container->addView(a);
    container->addView(b);
    // The empty cell grows to a's width of 40 and to the minimum height of 30, and a is centred in
    // it: (30 - 20) / 2 = 5 from the top.
    EXPECT_EQ(a->getViewSize(), CRect(0, 5, 40, 25)) << "the cell took a's width and the minimum height";
    // After a the cell steps right by its width and the spacing, to 40 + 5 = 45, still 40 wide.
    // The narrower b does not shrink it, so b sits at 45 + (40 - 20) / 2 = 55.
    EXPECT_EQ(b->getViewSize(), CRect(55, 10, 75, 20)) << "the cell keeps its size when it only grows";

    // From here the cell also shrinks to a smaller child. It stands at 85 + 5 = 90 after b,
    // becomes 10 wide for c and steps to 100 + 5 = 105. Its height stays at 30, because fitting
    // does not go below the minimum.
    table.setFitToEachView(true);
    CView* c = viewOf(10, 10);
    container->addView(c);
    EXPECT_EQ(table.getCell(), CRect(105, 0, 115, 30)) << "fitted to c, then stepped right";
}

TEST(TableLayoutTest, SteppingDownReturnsToTheMinimumSize)
{
    const SharedPointer<TableContainer> container(new TableContainer(CRect(0, 0, 500, 500)), true);
    auto& table = container->getStrategy();
    table.setAdvanceDown(true);
    table.setSpacing(0, 4);
    table.setMinWidth(10);
    container->addView(viewOf(30, 20));
    // The child stretched the cell to 30 x 20, so the step down leads to 20 + 4 = 24. There the
    // cell falls back to its minimum, 10 wide and, as no minimum height was set, 0 high.
    EXPECT_EQ(table.getCell(), CRect(0, 24, 10, 24));
}

class TableSkinTest : public ToolkitTest::SkinTest
{
};

TEST_F(TableSkinTest, TheSkinPlacesTheCellAndSetsItsRules)
{
    writeSkin("table.properties",
              "io.rates.position = [10, 20]\nio.rates.hspace = 3\nio.rates.expandCells = true\n"
              "io.rates.minWidth = 50\nio.rates.minHeight = 12\n");
    useSkin();
    const SharedPointer<TableContainer> container(new TableContainer(CRect(0, 0, 500, 500)), true);
    auto& table = container->getStrategy();
    // The strategy's name and the name passed to loadProperties together form the key prefix
    // io.rates, so the name has to be set before loading.
    table.setName("io");
    table.loadProperties("rates", 5);
    // The offset of 5 is added to the skin's x only: 10 + 5 = 15, while y stays 20. The minimum of
    // 50 x 12 gives the far corner (65, 32).
    EXPECT_EQ(table.getCell(), CRect(15, 20, 65, 32)) << "moved right by the offset, at the minimum size";
    table.setAdvanceRight(true);
    container->addView(viewOf(10, 10));
    // The 10 x 10 child fits in the 50 wide cell, so the cell keeps its width and steps from its
    // right edge: 65 + 3 = 68.
    EXPECT_EQ(table.getCell().left, 68) << "the skin's horizontal spacing";
}

// Constraints ------------------------------------------------------------------------------------------------

// A constraint container inside a frame, as in an editor: only attached children tell
// their container of their size changes.
class ConstraintLayoutTest : public testing::Test
{
protected:
    ConstraintLayoutTest()
    {
        // The frame takes over a reference to what is added to it. One more is taken for it here,
        // so that the frame and the fixture's pointer can each release their own.
        container->remember();
        frame->addView(container.get());
    }
    // This runs before the members are destroyed, so the frame lets go of the container first and
    // the fixture's pointer drops the last reference afterwards.
    ~ConstraintLayoutTest() override { frame->forget(); }

    ConstraintLayoutStrategy& constraints() { return container->getStrategy(); }
    CView* add(const CRect& size)
    {
        auto* view = new CView(size);
        EXPECT_TRUE(container->addView(view));
        return view;
    }

    CFrame* frame = new CFrame(CRect(0, 0, 600, 400), nullptr);
    SharedPointer<ConstraintContainer> container{new ConstraintContainer(CRect(0, 0, 600, 400)), true};
};

TEST_F(ConstraintLayoutTest, DependentsFollowAMoveTransitively)
{
    CView* b = add(CRect(10, 10, 60, 30));
    CView* a = add(CRect(0, 0, 40, 20));
    CView* c = add(CRect(0, 0, 30, 30));
    // The arguments read as view, reference, kind, value: a is placed by b. Adding a constraint
    // just records it, and positions change in a relayout or when a reference changes size or
    // place.
    constraints().addConstraint(a, b, ConstraintLayoutStrategy::RightOf, 5);
    constraints().addConstraint(c, a, ConstraintLayoutStrategy::Below, 0);
    constraints().addConstraint(c, a, ConstraintLayoutStrategy::AlignLeft, 0);
    EXPECT_EQ(a->getViewSize(), CRect(0, 0, 40, 20)) << "nothing moves before a relayout";

    // No relayout is called here: the attached view tells its container of the change. a goes to
    // 150 + 5 = 155, and that move in turn places c. RightOf sets x alone, so a keeps its top of 0
    // and c lands at y 20.
    b->setViewSize(CRect(100, 50, 150, 70));
    EXPECT_EQ(a->getViewSize(), CRect(155, 0, 195, 20)) << "right of b by 5";
    EXPECT_EQ(c->getViewSize(), CRect(155, 20, 185, 50)) << "below a and aligned with it";
}

// A cycle has to end by itself. Starting from b, a goes to b's right edge, 10, and b then goes to
// a's new right edge, 20. The first constraint is already marked as visited, so the pass stops
// there instead of pushing both views on for ever.
TEST_F(ConstraintLayoutTest, TwoConstraintsOnEachOtherAreAppliedOncePerPass)
{
    CView* a = add(CRect(0, 0, 10, 10));
    CView* b = add(CRect(0, 0, 10, 10));
    constraints().addConstraint(a, b, ConstraintLayoutStrategy::RightOf, 0);
    constraints().addConstraint(b, a, ConstraintLayoutStrategy::RightOf, 0);
    EXPECT_TRUE(constraints().relayout(b));
    EXPECT_EQ(a->getViewSize(), CRect(10, 0, 20, 10));
    EXPECT_EQ(b->getViewSize(), CRect(20, 0, 30, 10));
    // The enabled flag doubles as the visit mark during a pass. One left cleared would make later
    // passes skip that constraint.
    for (const auto& constraint : constraints().getConstraints())
        EXPECT_TRUE(constraint.enabled) << "every visit mark is cleared after the pass";
}

TEST_F(ConstraintLayoutTest, ADetachedReferenceCountsAsZeroSizedUntilItIsBack)
{
    CView* b = add(CRect(100, 100, 150, 140));
    CView* a = add(CRect(0, 0, 20, 20));
    constraints().addConstraint(a, b, ConstraintLayoutStrategy::RightOf, 0);
    // This relayout is needed because adding the constraint moved nothing yet.
    constraints().relayout(b);
    ASSERT_EQ(a->getViewSize().left, 150);

    // With false the view outlives its removal, so its constraints are kept for its return. The
    // removal itself places a again, at 100 + 0 = 100, without a relayout call.
    ASSERT_TRUE(container->removeView(b, false)) << "the container's reference passes to the test";
    EXPECT_TRUE(constraints().isDetached(b)) << "still alive: only detached";
    EXPECT_EQ(a->getViewSize().left, 100) << "the reference's width counts as 0";

    // Adding the view back returns the reference to the container, so the test has nothing to
    // release.
    container->addView(b);
    EXPECT_FALSE(constraints().isDetached(b));
    EXPECT_EQ(a->getViewSize().left, 150) << "back to the normal placement";
}

TEST_F(ConstraintLayoutTest, AViewRemovedForGoodTakesItsConstraintsAlong)
{
    CView* b = add(CRect(100, 100, 150, 140));
    CView* a = add(CRect(0, 0, 20, 20));
    constraints().addConstraint(a, b, ConstraintLayoutStrategy::RightOf, 0);
    // With true the container's reference is given up, so b must not be used after this line. The
    // constraint holds a pointer to b and has to go with it. No relayout ever ran, which leaves a
    // at 0.
    container->removeView(b, true);
    EXPECT_TRUE(constraints().getConstraints().empty());
    EXPECT_EQ(a->getViewSize().left, 0);
}

TEST_F(ConstraintLayoutTest, AnUnknownKindMovesNothingAndIsNoChange)
{
    CView* b = add(CRect(100, 100, 150, 140));
    CView* a = add(CRect(1, 2, 21, 22));
    CView* c = add(CRect(0, 0, 5, 5));
    constraints().addConstraint(a, b, 17, 0);
    // This constraint is the probe: if a counted as changed, c would be aligned with it and move
    // from left 0 to left 1.
    constraints().addConstraint(c, a, ConstraintLayoutStrategy::AlignLeft, 0);
    constraints().relayout(b);
    EXPECT_EQ(a->getViewSize(), CRect(1, 2, 21, 22));
    EXPECT_EQ(c->getViewSize(), CRect(0, 0, 5, 5)) << "a did not change, so its dependents were not placed";
}

TEST_F(ConstraintLayoutTest, AutoChainMakesARowAndNewLinesAnchorToTheLineStart)
{
    // With auto chaining each child added after the first gets a constraint to an earlier one,
    // using the kind and spacing set at that moment. Later changes of the kind therefore affect
    // the next children only.
    constraints().setAutoChain(true);
    constraints().setChainKind(ConstraintLayoutStrategy::RightOf);
    constraints().setSpacing(4, 6);
    CView* first = add(CRect(10, 10, 30, 20));
    CView* second = add(CRect(0, 0, 20, 10));
    CView* third = add(CRect(0, 0, 20, 10));
    EXPECT_EQ(first->getViewSize(), CRect(10, 10, 30, 20)) << "the first child gets no constraint";
    // The spacing goes between neighbours: 30 + 4 = 34 for the second and 54 + 4 = 58 for the
    // third. Their tops stay 0, since RightOf does not align rows.
    EXPECT_EQ(second->getViewSize(), CRect(34, 0, 54, 10));
    EXPECT_EQ(third->getViewSize(), CRect(58, 0, 78, 10));
    EXPECT_EQ(constraints().getConstraints().size(), 2u);

    constraints().setChainKind(ConstraintLayoutStrategy::Below);
    CView* line = add(CRect(0, 0, 20, 10));
    EXPECT_EQ(line->getViewSize(), CRect(0, 16, 20, 26)) << "below the previous child, starting a line";
    constraints().setChainKind(ConstraintLayoutStrategy::RightOf);
    add(CRect(0, 0, 20, 10));
    // The request makes the next child anchor to the view that started the line, not to the one
    // added last. That view ends at 26, so 26 + 6 = 32; below the last child, which ends at 10,
    // the top would be 16.
    constraints().requestNewLine();
    constraints().setChainKind(ConstraintLayoutStrategy::Below);
    CView* next = add(CRect(0, 0, 20, 10));
    EXPECT_EQ(next->getViewSize().top, 32) << "anchored to the line's first child";
}

// Removing the last child takes away both its constraint and the chain's anchor. The chain does
// not fall back to the first child, although that one is still there, so the new child stays
// unconstrained.
TEST_F(ConstraintLayoutTest, AChainNeverAnchorsToAViewThatIsGone)
{
    constraints().setAutoChain(true);
    add(CRect(0, 0, 10, 10));
    CView* last = add(CRect(0, 0, 10, 10));
    container->removeView(last, true);
    add(CRect(0, 0, 10, 10));
    EXPECT_TRUE(constraints().getConstraints().empty()) << "the next child starts a new chain";
}

TEST_F(ConstraintLayoutTest, ADisabledStrategyPlacesNothing)
{
    constraints().setAutoChain(true);
    constraints().setEnabled(false);
    add(CRect(0, 0, 10, 10));
    CView* second = add(CRect(0, 0, 10, 10));
    EXPECT_TRUE(constraints().getConstraints().empty());
    EXPECT_EQ(second->getViewSize(), CRect(0, 0, 10, 10));
    // Relayout on a disabled strategy still reports success; having nothing to do is not an error.
    EXPECT_TRUE(constraints().relayout(second));
}

// Clearing the container has to reset the chain's anchors as well as the constraints, or the next
// child would be tied to a view that no longer exists.
TEST_F(ConstraintLayoutTest, RemovingAllChildrenEmptiesTheConstraints)
{
    constraints().setAutoChain(true);
    add(CRect(0, 0, 10, 10));
    add(CRect(0, 0, 10, 10));
    container->removeAll();
    EXPECT_TRUE(constraints().getConstraints().empty());
    CView* fresh = add(CRect(3, 3, 13, 13));
    EXPECT_EQ(fresh->getViewSize(), CRect(3, 3, 13, 13)) << "no chain survives";
}

struct KindCase
{
    int32_t kind;
    // An extra distance whose sign depends on the kind: it is added for RightOf, for instance, but
    // pulls inward for AlignRight and AlignBottom. Centred ignores it.
    double value;
    CRect expected;
};

class ConstraintKindTest : public testing::TestWithParam<KindCase>
{
};

// The view (0, 0)-(20, 10) placed against the reference (100, 50)-(140, 80), spacings 3 and 7.
TEST_P(ConstraintKindTest, EachKindSetsItsEdges)
{
    // This container is in no frame, so it hears of no size changes and the relayout is called by
    // hand.
    const SharedPointer<ConstraintContainer> container(new ConstraintContainer(CRect(0, 0, 600, 400)), true);
    auto* reference = new CView(CRect(100, 50, 140, 80));
    auto* view = new CView(CRect(0, 0, 20, 10));
    container->addView(reference);
    container->addView(view);
    container->getStrategy().setSpacing(3, 7);
    container->getStrategy().addConstraint(view, reference, GetParam().kind, GetParam().value);
    container->getStrategy().relayout(reference);
    EXPECT_EQ(view->getViewSize(), GetParam().expected) << "kind " << GetParam().kind;
}

// RightOf, Below, LeftOf and Above include the spacing: RightOf gives 140 + 3 + 2 = 145 and LeftOf
// puts the right edge at 100 - 3 + 2 = 99. The Align kinds leave it out and keep the size, as in
// 140 - 2 = 138 for AlignRight. The kinds from RightToLeft on move one edge and leave the other
// three, so a rectangle may end up inverted, like left 142 with right 20.
INSTANTIATE_TEST_SUITE_P(Kinds, ConstraintKindTest,
                         testing::Values(KindCase{ConstraintLayoutStrategy::RightOf, 2, CRect(145, 0, 165, 10)},
                                         KindCase{ConstraintLayoutStrategy::Below, 2, CRect(0, 89, 20, 99)},
                                         KindCase{ConstraintLayoutStrategy::LeftOf, 2, CRect(79, 0, 99, 10)},
                                         KindCase{ConstraintLayoutStrategy::Above, 2, CRect(0, 35, 20, 45)},
                                         KindCase{ConstraintLayoutStrategy::AlignLeft, 2, CRect(102, 0, 122, 10)},
                                         KindCase{ConstraintLayoutStrategy::AlignRight, 2, CRect(118, 0, 138, 10)},
                                         KindCase{ConstraintLayoutStrategy::AlignTop, 2, CRect(0, 52, 20, 62)},
                                         KindCase{ConstraintLayoutStrategy::AlignBottom, 2, CRect(0, 68, 20, 78)},
                                         KindCase{ConstraintLayoutStrategy::Centred, 99, CRect(110, 60, 130, 70)},
                                         KindCase{ConstraintLayoutStrategy::RightToLeft, 2, CRect(0, 0, 102, 10)},
                                         KindCase{ConstraintLayoutStrategy::LeftToRight, 2, CRect(142, 0, 20, 10)},
                                         KindCase{ConstraintLayoutStrategy::BottomToTop, 2, CRect(0, 0, 20, 48)},
                                         KindCase{ConstraintLayoutStrategy::TopToBottom, 2, CRect(0, 82, 20, 10)},
                                         KindCase{ConstraintLayoutStrategy::ExtendRight, 2, CRect(0, 0, 142, 10)},
                                         KindCase{ConstraintLayoutStrategy::ExtendBottom, 2, CRect(0, 0, 20, 82)},
                                         KindCase{ConstraintLayoutStrategy::ExtendLeft, 2, CRect(22, 0, 20, 10)},
                                         KindCase{ConstraintLayoutStrategy::ExtendTop, 2, CRect(0, 12, 20, 10)}));

// The container itself can be the reference for its own child, and its resize then starts the
// relayout. The right edge moves to 300, so the 20 wide view begins at 280.
TEST_F(ConstraintLayoutTest, AViewTiedToTheContainerFollowsItsResize)
{
    CView* corner = add(CRect(0, 0, 20, 20));
    constraints().addConstraint(corner, container.get(), ConstraintLayoutStrategy::AlignRight, 0);
    container->setViewSize(CRect(0, 0, 300, 200));
    EXPECT_EQ(corner->getViewSize(), CRect(280, 0, 300, 20));
}

} // namespace
