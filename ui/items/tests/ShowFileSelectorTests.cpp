// The root's "showFileSelector" through a fake window's file dialog: the types read in
// (description, extension) pairs, the three styles, the start path, the chosen paths,
// and an empty answer when cancelled, for an unknown style or without a window.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using namespace VSTGUI;
using RunResult = CNewFileSelector::RunResult;

// Puts the root into a frame whose platform window is a fake. A test queues the dialog's outcome
// with answer(), runs the script call, then reads from dialogRequests what the dialog was asked
// for.
class ShowFileSelectorTest : public ScriptedUiTest
{
protected:
    ShowFileSelectorTest()
    {
        makeRoot();
        frame->addView(root);
    }
    // The root must leave the frame before the frame goes. Passing false keeps the reference that
    // makeRoot took, which the base destructor gives back in dropRoot. The parent check covers a
    // test that has already removed the root.
    ~ShowFileSelectorTest() override
    {
        if (root != nullptr && root->getParentView() == frame.get())
            frame->removeView(root, false);
    }

    // Call this before the script runs, because the dialog's outcome has to be waiting when
    // showFileSelector asks for it.
    void answer(RunResult result, std::vector<std::string> paths = {})
    {
        window->dialogAnswers.push_back({result, std::move(paths)});
    }

    // Declared before window, whose initializer opens the fake on this frame.
    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 200, 100), nullptr), true};
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window = GuiTest::FakePlatformFrame::openOn(*frame);
};

TEST_F(ShowFileSelectorTest, TypesAreReadInPairsAndAnOddLastTextIsIgnored)
{
    // types is a script array literal pasted into the call. Extensions lose their leading dot, so
    // '.wav' is offered as "wav", while an empty extension still makes a pair.
    const struct
    {
        const char* types;
        std::vector<std::string> descriptions;
        std::vector<std::string> extensions;
    } cases[] = {
        {"['Audio', '.wav', 'Text']", {"Audio"}, {"wav"}},
        {"['Audio']", {}, {}},
        {"[]", {}, {}},
        {"['Wave', '.wav', 'AIFF', '.aif']", {"Wave", "AIFF"}, {"wav", "aif"}},
        {"['No extension', '']", {"No extension"}, {""}},
    };
    for (const auto& c : cases)
    {
        // Requests pile up from case to case, so without this index 0 would still be the first
        // case's request.
        window->dialogRequests.clear();
        // A cancelled dialog still records its request, so the types can be checked although the
        // script gets an empty array.
        answer(RunResult::cancelled);
        EXPECT_EQ(run(std::string("window.showFileSelector('Open', '', 0, ") + c.types + ", false).length"), "0")
            << c.types << ": cancelled";
        ASSERT_EQ(window->dialogRequests.size(), 1u) << c.types;
        const std::vector<CFileExtension>& offered = window->dialogRequests[0].extensions;
        ASSERT_EQ(offered.size(), c.extensions.size()) << c.types;
        for (std::size_t i = 0; i < offered.size(); ++i)
        {
            EXPECT_EQ(offered[i].description, c.descriptions[i]) << c.types;
            EXPECT_EQ(offered[i].extension, c.extensions[i]) << c.types;
        }
    }
}

TEST_F(ShowFileSelectorTest, EachStyleAsksItsDialogAndAnswersTheChosenPathsInOrder)
{
    // Style 0 returns the paths as chosen, neither sorted nor changed in case. Style 1 adds the
    // extension of the offered type to a name without one, so /t/take1 becomes /t/take1.wav. Style
    // 2 leaves the path alone although a type is offered.
    const struct
    {
        int style;
        bool multiple;
        std::vector<std::string> chosen;
        const char* expected;
    } cases[] = {
        {0, true, {"/m/b.wav", "/m/a.WAV"}, "/m/b.wav|/m/a.WAV"},
        {1, false, {"/t/take1"}, "/t/take1.wav"},
        {2, false, {"/samples"}, "/samples"},
    };
    for (const auto& c : cases)
    {
        window->dialogRequests.clear();
        answer(RunResult::chosen, c.chosen);
        // Joining with '|' makes one string of the array, so a single comparison covers the
        // number, order and text of the paths.
        const std::string call = "window.showFileSelector('Pick', '/start/here.wav', " + std::to_string(c.style) +
                                 ", ['Wave', '.wav'], " + (c.multiple ? "true" : "false") + ").join('|')";
        EXPECT_EQ(run(call), c.expected) << "style " << c.style;
        ASSERT_EQ(window->dialogRequests.size(), 1u);
        const GuiTest::FakeDialogRequest& request = window->dialogRequests[0];
        EXPECT_EQ(request.style, c.style);
        EXPECT_EQ(request.multiple, c.multiple);
        EXPECT_EQ(request.title, "Pick");
        // The start path is split at its last slash: "/start" is the directory and "here.wav" the
        // suggested name, in all three styles.
        EXPECT_EQ(request.initialDirectory, "/start");
        EXPECT_EQ(request.defaultSaveName, "here.wav");
    }
}

TEST_F(ShowFileSelectorTest, AnUnknownStyleOrARootWithoutWindowOpensNothing)
{
    // A chosen path is waiting, so a dialog opened by mistake would return one path and not the
    // expected 0. Styles 3 and -1 lie just outside the range 0 to 2.
    answer(RunResult::chosen, {"/m/a.wav"});
    EXPECT_EQ(run("window.showFileSelector('Pick', '', 3, ['Wave', '.wav'], false).length"), "0");
    EXPECT_EQ(run("window.showFileSelector('Pick', '', -1, ['Wave', '.wav'], false).length"), "0");
    EXPECT_TRUE(window->dialogRequests.empty());

    frame->removeView(root, false);
    EXPECT_EQ(run("window.showFileSelector('Pick', '', 0, ['Wave', '.wav'], false).length"), "0");
    EXPECT_TRUE(window->dialogRequests.empty());
}

} // namespace
