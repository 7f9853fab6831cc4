// Panels, the modal obscurer and the overlayed containers drawn into a recording
// context: rounded panels, centring, the obscurer's colour, polygons, borders and
// overlays under or over the children, and clicks that no child takes.

#include "platform/gui/CFrame.h"
#include "platform/gui/RecordingDrawContext.h"
#include "ui/toolkit/panels/ModalObscurer.h"
#include "ui/toolkit/panels/NamedContainer.h"
#include "ui/toolkit/panels/Panel.h"
#include "ui/toolkit/tests/DrawnRecords.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
using Platform::Gui::RecordingDrawContext;
using Kind = RecordingDrawContext::Record::Kind;
using ToolkitTest::drawn;
using ToolkitTest::kindsOf;

constexpr char settingsText[] = "Settings";
// Panel takes the address of this pointer as its template argument, so the pointer has to be a
// named object with static storage; a string literal cannot stand there. The text is also the
// prefix of the keys in the skins below, as in Settings.radius.
constexpr const char* SettingsName = settingsText;
constexpr char groupText[] = "Group";
constexpr const char* GroupName = groupText;

using SettingsPanel = Tamber::Panel<&SettingsName>;
using Group = Tamber::NamedContainer<&GroupName>;

class PanelTest : public ToolkitTest::SkinTest
{
protected:
    // Call it before building the view under test, because useSkin only reaches stores made
    // afterwards. A second skin within one test needs the teardown registry run in between, as the
    // overlay test does.
    void skinOf(const std::string& text)
    {
        writeSkin("look.properties", text);
        useSkin();
    }
};

TEST_F(PanelTest, ARoundedPanelFillsAndOutlinesInsideItsBorder)
{
    skinOf(
        "Settings.radius = 8\nSettings.borderWidth = 2\nSettings.backgroundColor = #202020\n"
        "Settings.borderColor = #ffffff\n");
    const SharedPointer<SettingsPanel> panel(new SettingsPanel(CRect(0, 0, 100, 50)), true);
    const auto records = drawn(*panel);
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::roundRect, Kind::roundRect}));
    // Each edge moves in by the whole border width, not by half of it: 0 + 2 on the left and top,
    // 100 - 2 and 50 - 2 on the right and bottom.
    EXPECT_EQ(records[0].rect, CRect(2, 2, 98, 48));
    EXPECT_EQ(records[0].style, kDrawFilled);
    EXPECT_EQ(records[0].fillColor, (CColor{32, 32, 32, 255}));
    EXPECT_EQ(records[1].style, kDrawStroked);
    EXPECT_EQ(records[1].lineWidth, 2.0);
    EXPECT_EQ(records[1].radius, 8.0);
    EXPECT_EQ(records[1].frameColor, kWhiteCColor);
}

TEST_F(PanelTest, ATransparentRoundedPanelOnlyOutlinesAndABorderlessOneOnlyFills)
{
    // There is no borderColor key here; the width of 2 is enough for the outline to be drawn.
    skinOf("Settings.radius = 8\nSettings.borderWidth = 2\nSettings.backgroundColor = none\n");
    const SharedPointer<SettingsPanel> outline(new SettingsPanel(CRect(0, 0, 100, 50)), true);
    auto records = drawn(*outline);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].style, kDrawStroked);
    EXPECT_EQ(records[0].frameColor, Tamber::GuiProperties::missingColor) << "a border colour the skin lacks";

    // The setters show on the next draw, so the same panel serves for the opposite case. With a
    // width of 0 nothing is inset and the fill covers the full 100 by 50.
    outline->setBorderWidth(0);
    outline->setBackgroundColor(kRedCColor);
    records = drawn(*outline);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].style, kDrawFilled);
    EXPECT_EQ(records[0].rect, CRect(0, 0, 100, 50));
}

TEST_F(PanelTest, APanelShownModallyIsCentredInTheFrame)
{
    skinOf("Settings.backgroundColor = #000000\n");
    CFrame* frame = new CFrame(CRect(0, 0, 1000, 600), nullptr);
    auto* panel = new SettingsPanel(CRect(0, 0, 300, 201));
    // Going modal is what centres the panel: (1000 - 300) / 2 gives 350, and (600 - 201) / 2 =
    // 199.5 is cut to 199. The size is kept, so the bottom lies at 199 + 201 = 400.
    ASSERT_TRUE(frame->setModalView(panel));
    EXPECT_EQ(panel->getViewSize(), CRect(350, 199, 650, 400)) << "int(349.5) and int(199.5)";
    // The mouseable area has to move along with the view, or clicks would still be matched against
    // the old rectangle.
    EXPECT_EQ(panel->getMouseableArea(), panel->getViewSize());
    frame->forget();
}

TEST_F(PanelTest, APanelAddedPlainlyStaysWhereItIs)
{
    CFrame* frame = new CFrame(CRect(0, 0, 1000, 600), nullptr);
    auto* panel = new Tamber::AbstractPanel(CRect(5, 6, 105, 106));
    frame->addView(panel);
    // Centring would have moved this panel to (450, 250), from (1000 - 100) / 2 and (600 - 100) /
    // 2.
    EXPECT_EQ(panel->getViewSize(), CRect(5, 6, 105, 106));
    // The frame has owned the panel since addView, so releasing the frame is the only release
    // needed.
    frame->forget();
}

struct ObscurerCase
{
    const char* reason;
    // Becomes the whole of look.properties; an empty text still gives a skin folder, only one
    // without keys.
    const char* skin;
    CColor expected;
};

class ObscurerColourTest : public PanelTest, public testing::WithParamInterface<ObscurerCase>
{
};

TEST_P(ObscurerColourTest, TheObscurerFillsItselfWithTheSkinsColour)
{
    skinOf(GetParam().skin);
    const SharedPointer<Tamber::ModalObscurer> obscurer(new Tamber::ModalObscurer(CRect(0, 0, 800, 600)), true);
    const auto records = drawn(*obscurer);
    ASSERT_EQ(kindsOf(records), std::vector<Kind>{Kind::rect});
    EXPECT_EQ(records[0].rect, CRect(0, 0, 800, 600));
    EXPECT_EQ(records[0].fillColor, GetParam().expected) << GetParam().reason;
    // A draw has to leave the view clean, or it would go on counting as in need of a repaint.
    EXPECT_FALSE(obscurer->isDirty());
}

// Colours are written as red, green, blue, alpha, so the last pair of #00000080 is an alpha of
// 0x80 = 128. In the third case ModalBackground has no colour of its own and the lookup goes on to
// Dim.color, where 10 and 40 in hex give 16 and 64.
INSTANTIATE_TEST_SUITE_P(
    Skins, ObscurerColourTest,
    testing::Values(ObscurerCase{"no colour and no template is magenta", "", CColor{255, 0, 255, 255}},
                    ObscurerCase{"the skin's colour", "ModalBackground.color = #00000080\n", CColor{0, 0, 0, 128}},
                    ObscurerCase{"the template's colour", "ModalBackground.template = Dim\nDim.color = #10101040\n",
                                 CColor{16, 16, 16, 64}}));

TEST_F(PanelTest, TheObscurersColourIsReadOnceForTheProcess)
{
    skinOf("ModalBackground.color = #00000080\n");
    const SharedPointer<Tamber::ModalObscurer> obscurer(new Tamber::ModalObscurer(CRect(0, 0, 10, 10)), true);
    // This first draw makes sure the colour has been read before the store changes on the next
    // line.
    drawn(*obscurer);
    Tamber::GuiProperties::getInstance()->loadString("ModalBackground.color = #ffffff\n");
    // The store now says white, yet the colour read earlier is still used. A live change of the
    // skin therefore does not reach the obscurer.
    EXPECT_EQ(drawn(*obscurer)[0].fillColor, (CColor{0, 0, 0, 128}));
}

// Named containers --------------------------------------------------------------------------------------

class GroupTest : public PanelTest
{
protected:
    // The container is 100 by 50 and starts at (10, 10), not at the origin, so the expected
    // rectangles and points show whether the offset was applied.
    SharedPointer<Group> group(const std::string& skin)
    {
        skinOf(skin);
        return SharedPointer<Group>(new Group(CRect(10, 10, 110, 60)), true);
    }
};

TEST_F(GroupTest, AShapeOfThreePointsIsATriangleInTheBackgroundColour)
{
    const auto container = group(
        "Group.backgroundColor = #336699\nGroup.border = 1\nGroup.borderColor = #ffffff\n"
        "Group.solidColorPolygon.npoints = 3\nGroup.solidColorPolygon.point1 = [0, 0]\n"
        "Group.solidColorPolygon.point2 = [100, 0]\nGroup.solidColorPolygon.point3 = [50, 50]\n");
    // With a valid shape the polygon is the only thing drawn: the border settings of this skin add
    // no record, and the white borderColor does not appear as the frame colour either.
    const auto records = drawn(*container);
    ASSERT_EQ(kindsOf(records), std::vector<Kind>{Kind::polygon});
    EXPECT_EQ(records[0].style, kDrawFilledAndStroked);
    EXPECT_EQ(records[0].fillColor, (CColor{0x33, 0x66, 0x99, 255}));
    EXPECT_EQ(records[0].frameColor, (CColor{0x33, 0x66, 0x99, 255}));
    // The skin's points count from the container's corner, so (10, 10) is added to each: (50, 50)
    // becomes (60, 60).
    EXPECT_EQ(records[0].points, (std::vector<CPoint>{CPoint(10, 10), CPoint(110, 10), CPoint(60, 60)}))
        << "in the container's coordinates";
}

TEST_F(GroupTest, AShapeOfOnePointIsIgnored)
{
    const auto container = group(
        "Group.backgroundColor = #336699\nGroup.border = 1\nGroup.borderColor = #ffffff\n"
        "Group.solidColorPolygon.npoints = 1\nGroup.solidColorPolygon.point1 = [5, 5]\n");
    const auto records = drawn(*container);
    // Only the last record is looked at, since the background may be painted before the border.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, Kind::rect) << "the border around the rectangle";
    EXPECT_EQ(records.back().rect, CRect(10, 10, 110, 60));
    EXPECT_EQ(records.back().frameColor, kWhiteCColor);
    EXPECT_EQ(records.back().style, kDrawStroked);
}

TEST_F(GroupTest, AHugePointCountFromTheSkinIsBounded)
{
    // None of the points is given, so the size of the shape comes from npoints alone. Without a
    // bound the skin could ask for two billion points; the count is cut to maxShapePoints instead.
    const auto container = group("Group.solidColorPolygon.npoints = 2000000000\n");
    ASSERT_NE(container->getShape(), nullptr);
    EXPECT_EQ(container->getShape()->size(), static_cast<std::size_t>(Group::maxShapePoints));
}

TEST_F(GroupTest, TheBorderGoesOverTheChildrenWhenTheSkinSaysSo)
{
    const auto container = group(
        "Group.backgroundColor = #336699\nGroup.border = 1\nGroup.borderOverChilds = true\n"
        "Group.borderColor = #ffffff\n");
    // The container takes over the new child, which is why the test never releases it.
    container->addView(new CViewContainer(CRect(0, 0, 20, 20)));
    static_cast<CViewContainer*>(container->getView(0))->setBackgroundColor(kRedCColor);
    const auto records = drawn(*container);
    // At least the background, the child and the border have to be there, which also keeps the
    // index size() - 2 below in range.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.back().frameColor, kWhiteCColor) << "the border is drawn last";
    EXPECT_EQ(records[records.size() - 2].fillColor, kRedCColor) << "right after the child";
}

TEST_F(GroupTest, TheOverlayLiesOverOrUnderTheChildren)
{
    writeSkin("overlay.png", ToolkitTest::pngBytes(100, 50, juce::Colours::white));
    auto container = group("Group.overlayBitmap = overlay.png\n");
    auto* child = new CViewContainer(CRect(0, 0, 20, 20));
    child->setBackgroundColor(kRedCColor);
    container->addView(child);
    auto records = drawn(*container);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, Kind::bitmap) << "over the children by default";

    // Drops the store that read the first skin. Without it the rewritten look.properties would not
    // be read, since the existing store would go on serving the old keys.
    Tamber::IExecutionner::executeAll(nullptr);
    container = group("Group.overlayBitmap = overlay.png\nGroup.overlayOverChilds = false\n");
    child = new CViewContainer(CRect(0, 0, 20, 20));
    child->setBackgroundColor(kRedCColor);
    container->addView(child);
    records = drawn(*container);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().fillColor, kRedCColor) << "the child is drawn over the overlay";
    // The bitmap is the very first record, so nothing is painted below the overlay here.
    EXPECT_EQ(kindsOf(records).front(), Kind::bitmap);
}

TEST_F(GroupTest, HoverSwitchesToTheHoverLook)
{
    auto container = group("Group.backgroundColor = #000000\nGroup.backgroundColor.hover = #ffffff80\n");
    EXPECT_EQ(container->getBackgroundColor(), kBlackCColor);
    EXPECT_FALSE(container->getTransparency()) << "an opaque colour";
    CPoint where(1, 1);
    container->onMouseEntered(where, 0);
    EXPECT_EQ(container->getBackgroundColor(), (CColor{255, 255, 255, 128}));
    // The flag follows the alpha of the current colour: at 128 of 255 whatever lies behind shows
    // through, so the view may no longer claim to be opaque.
    EXPECT_TRUE(container->getTransparency());
    container->onMouseExited(where, 0);
    EXPECT_EQ(container->getBackgroundColor(), kBlackCColor);
}

TEST_F(GroupTest, AClickOnAnEmptyPartIsTakenWithoutMovesOrRelease)
{
    auto container = group("");
    CPoint where(50, 50);
    EXPECT_EQ(container->onMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // No child took the click, so none may be remembered as the receiver of later moves or of the
    // release.
    EXPECT_EQ(container->getMouseDownView(), nullptr);
}

} // namespace
