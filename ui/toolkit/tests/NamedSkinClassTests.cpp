// Controls bound to skin classes: the template lookup, the per-variant records read
// once for the process, text boxes placing and colouring their text, bitmap boxes
// sized by their strip, and painting that reads no skin text.

#include "framework/singletons/Executionner.h"
#include "platform/gui/RecordingDrawContext.h"
#include "ui/toolkit/controls/IBorderDrawer.h"
#include "ui/toolkit/named/BitmapBox.h"
#include "ui/toolkit/named/TextVectorBox.h"
#include "ui/toolkit/named/VectorBox.h"
#include "ui/toolkit/tests/DrawnRecords.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
using Platform::Gui::RecordingDrawContext;
using Kind = RecordingDrawContext::Record::Kind;
using ToolkitTest::drawn;
using ToolkitTest::kindsOf;

constexpr char knobText[] = "Knob";
// The box templates take the address of the name pointer as their argument, so it must be an
// object with static storage; a string literal could not be passed directly.
constexpr const char* KnobName = knobText;

using DragLook = Tamber::VectorBox<&DragBoxName>;
using DragText = Tamber::TextVectorBox<&DragBoxName>;
using KnobBox = Tamber::BitmapBox<&KnobName>;

/** The record of the text the view draws (a copy; an empty record when it draws none). */
RecordingDrawContext::Record textOf(CView& view);

// The result points into the vector passed in, or is null when no record has that kind, so the
// vector has to be kept in a variable for as long as the result is used.
const RecordingDrawContext::Record* firstOf(const std::vector<RecordingDrawContext::Record>& records, Kind kind)
{
    for (const auto& record : records)
        if (record.kind == kind)
            return &record;
    return nullptr;
}

RecordingDrawContext::Record textOf(CView& view)
{
    const auto records = drawn(view);
    const auto* text = firstOf(records, Kind::string);
    // The records are local to this function, so the match is copied out before they are
    // destroyed.
    return text != nullptr ? *text : RecordingDrawContext::Record{};
}

class NamedSkinClassTest : public ToolkitTest::SkinTest
{
protected:
    /** A skin of one property file, made the store's. */
    void skinOf(const std::string& text)
    {
        writeSkin("look.properties", text);
        useSkin();
    }

    // The box is released on return, but the record it hands out belongs to the whole process and
    // stays valid until the teardown registry runs. The result is null for a variant the box does
    // not have.
    static const Tamber::AbstractVectorBox::IProperties* look(const char* variant)
    {
        const SharedPointer<DragLook> box(new DragLook(CRect(0, 0, 10, 10), nullptr, -1), true);
        return box->getProperties(variant);
    }
};

TEST_F(NamedSkinClassTest, AClassTakesItsTemplatesValueUnlessItHasItsOwn)
{
    // DragBox has no radius and takes 4 from Label. The lookup goes one step only, so the border
    // width stays at its default of 1 instead of the 7 that Base would give.
    skinOf("DragBox.template = Label\nLabel.radius = 4\nLabel.template = Base\nBase.borderWidth = 7\n");
    EXPECT_EQ(look(Tamber::VARIANT_NONE)->radius, 4) << "from the template";
    EXPECT_EQ(look(Tamber::VARIANT_NONE)->borderWidth, 1.0) << "the template's own template is not followed";

    // The first half has already read the record for this class. Without the teardown the second
    // skin would go unseen and the radius would still be 4.
    Tamber::IExecutionner::executeAll(nullptr);
    skinOf("DragBox.template = Label\nLabel.radius = 4\nDragBox.radius = 2\n");
    EXPECT_EQ(look(Tamber::VARIANT_NONE)->radius, 2) << "its own value wins";
}

TEST_F(NamedSkinClassTest, AVariantRecordNeverFallsBackToThePlainKey)
{
    skinOf("DragBox.borderColor = #ff0000\nDragBox.backgroundColor.hover = #00ff00\n");
    EXPECT_EQ(look(Tamber::VARIANT_NONE)->borderColor, (CColor{255, 0, 0, 255}));
    // The plain key sets red, but the hover record looks for its own key alone and falls back to
    // the default, transparent. A skin therefore has to repeat each value a variant should keep.
    EXPECT_EQ(look(Tamber::VARIANT_HOVER)->borderColor, kTransparentCColor);
    EXPECT_EQ(look(Tamber::VARIANT_HOVER)->backgroundColor, (CColor{0, 255, 0, 255}));
    EXPECT_EQ(look(Tamber::VARIANT_SELECTED), nullptr) << "a vector box has no selected look";
}

TEST_F(NamedSkinClassTest, TheLookRecordHasItsDefaults)
{
    // One key is set so that the other values show their defaults. The border colour is chosen
    // because the foreground follows it: #102030 is (16, 32, 48).
    skinOf("DragBox.borderColor = #102030\n");
    const auto* record = look(Tamber::VARIANT_NONE);
    EXPECT_EQ(record->backgroundColor, kTransparentCColor);
    EXPECT_EQ(record->borderWidth, 1.0);
    EXPECT_EQ(record->borderSides, 15);
    EXPECT_EQ(record->radius, 0);
    EXPECT_EQ(record->foregroundColor, (CColor{16, 32, 48, 255})) << "the foreground defaults to the border colour";
    ASSERT_NE(record->font.get(), nullptr);
    EXPECT_EQ(record->font->getName(), "arial");
    EXPECT_EQ(record->backgroundBitmap.get(), nullptr);
}

TEST_F(NamedSkinClassTest, ARecordIsReadOnceUntilTheTeardownRegistryRuns)
{
    skinOf("DragBox.radius = 3\n");
    const auto* first = look(Tamber::VARIANT_NONE);
    EXPECT_EQ(first->radius, 3);
    // This changes the live store after the record was read, which the record does not notice.
    Tamber::GuiProperties::getInstance()->loadString("DragBox.radius = 9\n");
    EXPECT_EQ(look(Tamber::VARIANT_NONE), first) << "every box of the class shares the record";
    EXPECT_EQ(look(Tamber::VARIANT_NONE)->radius, 3) << "skin changes do not reach a record already read";
    Tamber::IExecutionner::executeAll(nullptr);
    // The teardown drops the record and also the store with its added text. The new store reads
    // the skin file again, where the radius is still 3.
    EXPECT_EQ(look(Tamber::VARIANT_NONE)->radius, 3) << "a fresh store from the same skin";
}

TEST_F(NamedSkinClassTest, BorderRecordsReadTheLetterFormOfTheMask)
{
    // The letters t and b set one bit each and give 5. Without a mask of its own the hover record
    // has all sides, 15, and without a border width of its own it has 0, not the plain record's 2.
    skinOf("DragBox.border = 2\nDragBox.borderMask = tb\nDragBox.borderColor.hover = #0000ff\n");
    const auto& plain =
        *Tamber::Singleton<Tamber::IBorderDrawer::BorderProperties<&DragBoxName, &Tamber::VARIANT_NONE>>::getInstance();
    const auto& hover = *Tamber::Singleton<
        Tamber::IBorderDrawer::BorderProperties<&DragBoxName, &Tamber::VARIANT_HOVER>>::getInstance();
    EXPECT_EQ(plain.borderWidth, 2);
    EXPECT_EQ(plain.sides, 5);
    EXPECT_EQ(plain.borderColor, kTransparentCColor);
    EXPECT_EQ(hover.borderWidth, 0);
    EXPECT_EQ(hover.sides, 15);
    EXPECT_EQ(hover.borderColor, (CColor{0, 0, 255, 255}));
}

TEST_F(NamedSkinClassTest, TheTextRectangleIsMovedByThePositionAndInsetByThePadding)
{
    skinOf("DragBox.textPosition = [5, 3]\nDragBox.horizontalPadding = 4\nDragBox.foregroundColor = #0a141e\n");
    const SharedPointer<DragText> box(new DragText(CRect(0, 0, 100, 20), nullptr, -1), true);
    box->setText("Cutoff");
    const auto records = drawn(*box);
    const auto* text = firstOf(records, Kind::string);
    ASSERT_NE(text, nullptr);
    // The position moves only the left and top edges, and the padding then insets both sides: 0 +
    // 5 + 4 = 9 on the left and 100 - 4 = 96 on the right. The bottom stays at 20.
    EXPECT_EQ(text->rect, CRect(9, 3, 96, 20));
    EXPECT_EQ(text->text, "Cutoff");
    EXPECT_EQ(text->align, kCenterText);
}

TEST_F(NamedSkinClassTest, TheTextOpacityReplacesTheAlphaOfAVisibleTextColour)
{
    // The last two digits give the colour an alpha of 128, yet the text is drawn with 255: the
    // box's opacity, full by default, replaces the skin's alpha and is not multiplied with it.
    skinOf("DragBox.foregroundColor = #0a141e80\n");
    const SharedPointer<DragText> box(new DragText(CRect(0, 0, 100, 20), nullptr, -1), true);
    box->setText("Mix");
    EXPECT_EQ(textOf(*box).fontColor, (CColor{10, 20, 30, 255}));
    box->setTextOpacity(64);
    EXPECT_EQ(textOf(*box).fontColor, (CColor{10, 20, 30, 64}));
}

// The exception to the replacement: a colour with alpha 0 is left alone. Otherwise full opacity
// would turn text hidden by the skin visible.
TEST_F(NamedSkinClassTest, ATransparentTextColourStaysInvisible)
{
    skinOf("DragBox.foregroundColor = none\n");
    const SharedPointer<DragText> box(new DragText(CRect(0, 0, 100, 20), nullptr, -1), true);
    box->setText("Mix");
    EXPECT_EQ(textOf(*box).fontColor.alpha, 0);
}

TEST_F(NamedSkinClassTest, ASelectedBoxUnderThePointerUsesTheSelectedHoverLook)
{
    // Each state has its own grey level, so the colour drawn tells which record was used. The
    // alignment is given for one state alone, to show that it is read per variant as well.
    skinOf(
        "DragBox.foregroundColor = #010101\nDragBox.foregroundColor.hover = #020202\n"
        "DragBox.foregroundColor.selected = #030303\nDragBox.foregroundColor.selected.hover = #040404\n"
        "DragBox.align.selected.hover = right\n");
    const SharedPointer<DragText> box(new DragText(CRect(0, 0, 100, 20), nullptr, -1), true);
    box->setText("On");
    CPoint where(5, 5);
    box->onMouseEntered(where, 0);
    box->setValue(1.0f);
    EXPECT_EQ(box->getVariant(), Tamber::VARIANT_SELECTED_HOVER);
    const auto text = textOf(*box);
    EXPECT_EQ(text.fontColor, (CColor{4, 4, 4, 255}));
    EXPECT_EQ(text.align, kRightText);

    // Selected means the full value of 1; anything just below, like 0.999, already counts as not
    // selected, and the hover look is back.
    box->setValue(0.999f);
    EXPECT_EQ(box->getVariant(), Tamber::VARIANT_HOVER);
    EXPECT_EQ(textOf(*box).fontColor, (CColor{2, 2, 2, 255}));
    box->onMouseExited(where, 0);
    box->setValue(1.0f);
    EXPECT_EQ(textOf(*box).fontColor, (CColor{3, 3, 3, 255}));
}

TEST_F(NamedSkinClassTest, ATextBoxStartsWithItsClassesTextAndPaintsTheBoxUnderIt)
{
    skinOf("DragBox.text = Drop here\nDragBox.backgroundColor = #ffffff\nDragBox.foregroundColor = #000000\n");
    const SharedPointer<DragText> box(new DragText(CRect(0, 0, 100, 20), nullptr, -1), true);
    EXPECT_EQ(box->getText(), "Drop here");
    const auto records = drawn(*box);
    ASSERT_EQ(records.size(), 2u);
    // The order matters: the background rectangle comes first, or it would cover the text.
    EXPECT_EQ(records[0].kind, Kind::rect);
    EXPECT_EQ(records[1].kind, Kind::string);
    EXPECT_TRUE(box->isTypeOf("TextVectorBox<DragBox>"));
    EXPECT_TRUE(box->isTypeOf("VectorBox"));
    EXPECT_TRUE(box->isTypeOf("CControl"));
    EXPECT_FALSE(box->isTypeOf("AbstractVectorBox")) << "the abstract bases are not named";
}

TEST_F(NamedSkinClassTest, ABitmapBoxIsOneFrameOfItsStripAtItsPosition)
{
    // The image has to be written before skinOf, which puts the skin into use. The strip holds
    // three frames of 40 x 40, and the box is as large as one of them: (10, 20) to (10 + 40, 20 +
    // 40).
    writeSkin("knob.png",
              ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::green, juce::Colours::blue}));
    skinOf("Knob.backgroundBitmap = knob.png\nKnob.position = [10, 20]\nKnob.hasHover = false\n");
    const SharedPointer<KnobBox> box(new KnobBox(3, nullptr, -1), true);
    EXPECT_EQ(box->getViewSize(), CRect(10, 20, 50, 60));
    EXPECT_EQ(box->getFrameCount(), 3);
    EXPECT_FALSE(box->getHasHover());
    EXPECT_TRUE(box->isTypeOf("BitmapBox<Knob>"));
}

TEST_F(NamedSkinClassTest, ABitmapBoxWithoutABitmapIsOnePixel)
{
    // The position is written in the AxB form here, in place of the bracketed list used above.
    // With no bitmap to give a size, the box is 1 x 1 from that point and draws nothing.
    skinOf("Knob.position = 2x3\n");
    const SharedPointer<KnobBox> box(new KnobBox(3, nullptr, -1), true);
    EXPECT_EQ(box->getViewSize(), CRect(2, 3, 3, 4));
    EXPECT_TRUE(drawn(*box).empty());
}

TEST_F(NamedSkinClassTest, AfterTheFirstPaintPaintingLooksUpNoSkinValue)
{
    writeSkin("knob.png", ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::green}));
    skinOf(
        "DragBox.backgroundColor = #ffffff\nDragBox.border = 1\nKnob.backgroundBitmap = knob.png\n"
        "DragBox.font = arial-14\n");
    const SharedPointer<DragText> text(new DragText(CRect(0, 0, 100, 20), nullptr, -1), true);
    const SharedPointer<KnobBox> knob(new KnobBox(2, nullptr, -1), true);
    text->setText("Gain");
    CPoint where(1, 1);
    // The first pass lets each look that is painted read its record; the second goes through
    // exactly the same states and must find all of them ready. A state added to one pass alone
    // would read its record late and break the count.
    for (int pass = 0; pass < 2; ++pass)
    {
        drawn(*text);
        drawn(*knob);
        text->onMouseEntered(where, 0);
        knob->onMouseEntered(where, 0);
        text->setValue(1.0f);
        drawn(*text);
        drawn(*knob);
        text->onMouseExited(where, 0);
        knob->onMouseExited(where, 0);
        text->setValue(0.0f);
        // Counting starts after the first pass, so the lookups made while building the boxes and
        // filling the records are left out.
        if (pass == 0)
            Tamber::GuiProperties::resetLookupCount();
    }
    EXPECT_EQ(Tamber::GuiProperties::lookupCount(), 0u);
}

} // namespace
