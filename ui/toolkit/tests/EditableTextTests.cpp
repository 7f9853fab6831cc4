// In-place text fields on the frame with a test window: filtering while typing,
// Return commits once, Escape, clicks elsewhere and a second field commit nothing,
// the owner's end, and the static filters.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/toolkit/text/EditableText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VSTGUI;

// An owner that keeps every report of its field.
class RecordingOwner : public Tamber::EditableText
{
public:
    // The rectangle is in the coordinates of the view's container, which starts at (50, 60). On
    // the frame the field therefore lies at 10 + 50 = 60 and 20 + 60 = 80.
    CRect getEditRect() override { return CRect(10, 20, 110, 40); }
    void textEntered(const std::string& text, bool committed) override { reports.emplace_back(text, committed); }
    void editorClosed() override
    {
        ++closed;
        // The override only adds the count; the base still has to do its own part of the closing.
        EditableText::editorClosed();
    }
    void editorOpened() override { ++opened; }
    void setupEditor(MyTextEdit* editor) override { editor->setBackColor(kBlackCColor); }
    CHoriTxtAlign getEditAlignment() override { return kRightText; }
    // The result says whether the text was changed. With digitsOnly off, keepDigits isn't called
    // at all and the text stays as typed.
    bool filterText(std::string& text) override { return digitsOnly && keepDigits(text); }

    bool digitsOnly = false;
    std::vector<std::pair<std::string, bool>> reports;
    int opened = 0;
    int closed = 0;
};

class EditableTextTest : public testing::Test
{
protected:
    EditableTextTest()
        : frame(new CFrame(CRect(0, 0, 400, 300), nullptr)), window(GuiTest::FakePlatformFrame::openOn(*frame))
    {
        auto* group = new CViewContainer(CRect(50, 60, 250, 160));
        view = new CView(CRect(10, 20, 110, 40));
        // The view sits inside a group with an offset, so a field placed without converting to
        // frame coordinates would land in the wrong place.
        group->addView(view);
        frame->addView(group);
    }
    ~EditableTextTest() override { frame->forget(); }

    // Valid only while a field is open; once it has closed, openTextEdit is null and must be
    // checked directly.
    GuiTest::FakeTextEdit& field() { return *window->openTextEdit; }

    CFrame* frame;
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window;
    CView* view;
};

TEST_F(EditableTextTest, TheFieldSitsOnTheFrameOverTheViewWithTheOwnersLookAndFocus)
{
    RecordingOwner owner;
    owner.beginEdit(view, "abc");
    ASSERT_NE(owner.getEditor(), nullptr);
    ASSERT_NE(window->openTextEdit, nullptr);
    EXPECT_EQ(owner.getEditor()->getParentView(), frame);
    EXPECT_EQ(frame->getFocusView(), owner.getEditor());
    EXPECT_EQ(field().place, CRect(60, 80, 160, 100));
    EXPECT_EQ(field().getText(), "abc");
    EXPECT_EQ(owner.getEditor()->getHoriAlign(), kRightText);
    EXPECT_EQ(owner.getEditor()->getBackColor(), kBlackCColor);
    EXPECT_EQ(owner.opened, 1);
}

TEST_F(EditableTextTest, TypingIntoADigitsFieldKeepsTheDigitsAndReportsThemUncommitted)
{
    RecordingOwner owner;
    owner.digitsOnly = true;
    owner.beginEdit(view, "");
    // The filter takes out the letter and the shortened text goes back into the field. The owner
    // hears of the filtered text, not the typed one; how many reports the typing makes is left
    // open.
    field().type("12a");
    EXPECT_EQ(field().getText(), "12");
    ASSERT_FALSE(owner.reports.empty());
    EXPECT_EQ(owner.reports.back(), std::make_pair(std::string("12"), false));
}

TEST_F(EditableTextTest, ReturnReportsTheTextOnceCommittedAndClosesTheField)
{
    RecordingOwner owner;
    owner.beginEdit(view, "");
    field().type("hi");
    // Clears the reports made while typing. What remains must be exactly one committed report, so
    // closing the field after Return may not add a second.
    owner.reports.clear();
    field().pressReturn();
    EXPECT_EQ(owner.reports, (std::vector<std::pair<std::string, bool>>{{"hi", true}}));
    EXPECT_EQ(owner.getEditor(), nullptr);
    EXPECT_EQ(window->openTextEdit, nullptr);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    // Only the group is left on the frame: the field has been removed, not just hidden.
    EXPECT_EQ(frame->getNbViews(), 1);
    EXPECT_EQ(owner.closed, 1);
}

TEST_F(EditableTextTest, EscapeAndAClickElsewhereCloseTheFieldWithoutACommit)
{
    for (const bool escape : {true, false})
    {
        RecordingOwner owner;
        owner.beginEdit(view, "old");
        field().type("x");
        if (escape)
            field().pressEscape();
        else
            field().clickElsewhere();
        // Typing may have reported text, so the list need not be empty, but no report in it may be
        // committed.
        for (const auto& report : owner.reports)
            EXPECT_FALSE(report.second);
        EXPECT_EQ(owner.getEditor(), nullptr);
        EXPECT_EQ(owner.closed, 1);
    }
}

TEST_F(EditableTextTest, FocusGoingToAnotherViewClosesTheFieldWithoutACommit)
{
    RecordingOwner owner;
    owner.beginEdit(view, "a");
    // The view has to want the focus, or the frame could not hand it over and the field would have
    // no reason to close.
    view->setWantsFocus(true);
    frame->setFocusView(view);
    EXPECT_EQ(owner.getEditor(), nullptr);
    EXPECT_EQ(owner.closed, 1);
    // Nothing was typed, so a report here could only come from the closing.
    EXPECT_TRUE(owner.reports.empty());
    // The closing field must not clear or take back the focus that has just gone to the other
    // view.
    EXPECT_EQ(frame->getFocusView(), view);
}

TEST_F(EditableTextTest, ASecondBeginEditClosesTheFirstFieldWithoutCommitAndOpensANewOne)
{
    RecordingOwner owner;
    owner.beginEdit(view, "first");
    field().type("x");
    // Marks the field as if Return had been pressed. Replacing it must still not commit, so
    // opening a new field can't pass on the old one's text.
    owner.getEditor()->setReturnPressed(true);
    owner.reports.clear();
    owner.beginEdit(view, "second");
    EXPECT_TRUE(owner.reports.empty());
    // Only the first field has closed; the second is open, in a platform field newly made for it.
    EXPECT_EQ(owner.closed, 1);
    ASSERT_NE(owner.getEditor(), nullptr);
    EXPECT_EQ(field().getText(), "second");
    EXPECT_EQ(window->textEditsMade, 2);
}

TEST_F(EditableTextTest, AnOwnerThatEndsWithAnOpenFieldIsNeverCalledAgain)
{
    auto owner = std::make_unique<RecordingOwner>();
    owner->beginEdit(view, "x");
    // Destroying the owner must also take its field off the frame, because a field left open would
    // report to an object that no longer exists.
    owner.reset();
    EXPECT_EQ(window->openTextEdit, nullptr);
    EXPECT_EQ(frame->getNbViews(), 1);
}

TEST_F(EditableTextTest, AViewOutsideAFrameOpensNothing)
{
    RecordingOwner owner;
    CView* loose = new CView(CRect(0, 0, 5, 5));
    owner.beginEdit(loose, "x");
    EXPECT_EQ(owner.getEditor(), nullptr);
    // The view was never given to a container, so the test has to release it itself.
    loose->forget();
}

TEST(TextFilters, EachFilterKeepsItsCharactersInOrderAndReportsAChange)
{
    // The path filter keeps the slash, which the file name filter removes. A filter returns true
    // only if it took something out: \"15\" comes back unchanged with false.
    const struct
    {
        bool (*filter)(std::string&);
        const char* input;
        const char* output;
        bool changed;
    } cases[] = {
        {&Tamber::EditableText::removeInvalidPathCharacters, "a:b/c", "ab/c", true},
        {&Tamber::EditableText::removeInvalidFileNameCharacters, "a:b/c", "abc", true},
        {&Tamber::EditableText::removeInvalidFileNameCharacters, "a\\*?\"<>b", "ab", true},
        {&Tamber::EditableText::keepDigits, "12a", "12", true},
        {&Tamber::EditableText::keepNumber, "x1.5y", "1.5", true},
        {&Tamber::EditableText::keepNumber, "15", "15", false},
    };
    for (const auto& c : cases)
    {
        std::string text = c.input;
        EXPECT_EQ(c.filter(text), c.changed) << c.input;
        EXPECT_EQ(text, c.output);
    }
    std::string text = "banana";
    // The second argument lists the characters to remove, and each occurrence goes: both n's leave
    // \"banana\", the rest keeps its order.
    EXPECT_TRUE(Tamber::EditableText::removeCharacters(text, "n"));
    EXPECT_EQ(text, "baaa");
}

} // namespace
