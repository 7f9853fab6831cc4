// The file selector over a test dialog: the types it offers, the paths it keeps,
// the extension added to save names, start paths, retries after a failure, and the
// VST 2 file-type record.

#include "platform/Alert.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/toolkit/files/FileSelector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using RunResult = CNewFileSelector::RunResult;

// An alert sink that answers from a list and keeps what it was shown.
class AnsweringAlerts final : public Platform::AlertSink
{
public:
    // Answers are used from the front, one for each alert. With none left it gives 1, the answer
    // that declines a retry, so an unexpected alert cannot keep a failing dialog going.
    int show(const Platform::AlertRequest& request) override
    {
        shown.push_back(request);
        const int answer = answers.empty() ? 1 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    std::vector<int> answers;
    std::vector<Platform::AlertRequest> shown;
};

// Joins a frame, a fake platform window whose dialogs take prepared answers, and an alert sink, so
// that a selector runs without any real dialog.
class FileSelectorTest : public testing::Test
{
protected:
    FileSelectorTest()
        : frame(new CFrame(CRect(0, 0, 100, 100), nullptr)), window(GuiTest::FakePlatformFrame::openOn(*frame))
    {
        // The sink is global to the process and this one is a member, so the destructor has to
        // take it out again before the member is gone.
        Platform::setAlertSink(&alerts);
    }
    ~FileSelectorTest() override
    {
        Platform::setAlertSink(nullptr);
        // Gives back the reference that came with creating the frame.
        frame->forget();
    }

    // Queues the outcome of one dialog; a test that expects a retry has to queue two.
    void answer(RunResult result, std::vector<std::string> paths = {})
    {
        window->dialogAnswers.push_back({result, std::move(paths)});
    }

    // Must stay declared before window: members are initialised in this order, and window is
    // opened on this frame.
    CFrame* frame;
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window;
    AnsweringAlerts alerts;
};

TEST_F(FileSelectorTest, OpenKeepsPathsOfTheTypesIgnoringCaseAndAnswersTrueEvenWhenOneIsDropped)
{
    Tamber::FileSelector selector(frame, Tamber::FileSelector::openFile, ".wav", "Wave", true);
    selector.addFileType(".aif", "AIFF");
    answer(RunResult::chosen, {"/m/Song.WAV", "/m/song.mp3", "/m/b.aif"});
    // The result tells that the user chose something, not that every path was kept: song.mp3 is
    // dropped and the answer is still true.
    EXPECT_TRUE(selector.run("Open"));
    EXPECT_EQ(selector.getResults(), (std::vector<std::string>{"/m/Song.WAV", "/m/b.aif"}));
    ASSERT_EQ(window->dialogRequests.size(), 1u);
    const GuiTest::FakeDialogRequest& request = window->dialogRequests[0];
    EXPECT_EQ(request.title, "Open");
    EXPECT_TRUE(request.multiple);
    ASSERT_EQ(request.extensions.size(), 2u);
    EXPECT_EQ(request.extensions[0].description, "Wave");
    // The dialog gets the extension without its dot, although the type was given with one.
    EXPECT_EQ(request.extensions[0].extension, "wav");
    EXPECT_EQ(request.extensions[1].extension, "aif");
}

TEST_F(FileSelectorTest, SaveAddsTheFirstTypesExtensionToANameWithoutIt)
{
    Tamber::FileSelector selector(frame, Tamber::FileSelector::saveFile, ".wav", "Wave", false);
    answer(RunResult::chosen, {"/t/take1", "/t/take1.wav"});
    EXPECT_TRUE(selector.run("Save"));
    // The first name gains the extension and the second already has it, so both end as the same
    // path and neither is doubled to ".wav.wav".
    EXPECT_EQ(selector.getResults(), (std::vector<std::string>{"/t/take1.wav", "/t/take1.wav"}));
}

TEST_F(FileSelectorTest, SaveAddsNoExtensionThatIsNotPlainSoATypeCannotLeadThePathElsewhere)
{
    Tamber::FileSelector selector(frame, Tamber::FileSelector::saveFile, "./../x", "Odd", false);
    answer(RunResult::chosen, {"/t/take1"});
    EXPECT_TRUE(selector.run("Save"));
    // The chosen path is dropped altogether, not kept without an extension, and run still answers
    // true.
    EXPECT_TRUE(selector.getResults().empty());
}

TEST_F(FileSelectorTest, WithoutTypesOpenAndSaveKeepEveryChosenPath)
{
    for (const int32_t kind : {Tamber::FileSelector::openFile, Tamber::FileSelector::saveFile})
    {
        // An empty type list switches off both the filter for opening and the added extension for
        // saving: "take" stays "take".
        Tamber::FileSelector selector(frame, kind, std::vector<const VstFileType*>{}, true);
        answer(RunResult::chosen, {"/a/notes.txt", "/a/take"});
        EXPECT_TRUE(selector.run("Any"));
        EXPECT_EQ(selector.getResults(), (std::vector<std::string>{"/a/notes.txt", "/a/take"})) << "kind " << kind;
    }
}

TEST_F(FileSelectorTest, FolderModeKeepsEveryPath)
{
    // The type is given only to show that it has no effect on folders; even a path ending in .mp3
    // passes.
    Tamber::FileSelector selector(frame, Tamber::FileSelector::chooseFolder, ".wav", "Wave", false);
    answer(RunResult::chosen, {"/a/b", "/c/d.mp3"});
    EXPECT_TRUE(selector.run("Folder"));
    EXPECT_EQ(selector.getResults(), (std::vector<std::string>{"/a/b", "/c/d.mp3"}));
}

TEST_F(FileSelectorTest, AStartFileProposesItsNameInItsFolderAndAStartFolderIsUsedAsItIs)
{
    Tamber::FileSelector selector(frame, Tamber::FileSelector::saveFile, ".wav", "Wave", false);
    // Both dialogs are cancelled, because only the requests they received matter here.
    answer(RunResult::cancelled);
    answer(RunResult::cancelled);
    EXPECT_FALSE(selector.run("t", "/a/b/c.wav"));
    EXPECT_FALSE(selector.run("t", "/a/b/"));
    ASSERT_EQ(window->dialogRequests.size(), 2u);
    // The start path is split at its last slash: "/a/b/c.wav" gives the folder "/a/b" and the
    // proposed name "c.wav".
    EXPECT_EQ(window->dialogRequests[0].initialDirectory, "/a/b");
    EXPECT_EQ(window->dialogRequests[0].defaultSaveName, "c.wav");
    // A path that ends in a slash has no name to propose and is passed on with the slash.
    EXPECT_EQ(window->dialogRequests[1].initialDirectory, "/a/b/");
    EXPECT_EQ(window->dialogRequests[1].defaultSaveName, "");
    EXPECT_TRUE(selector.getResults().empty());
}

TEST_F(FileSelectorTest, AFailureAsksToRetryAndOkRunsTheDialogAgain)
{
    Tamber::FileSelector selector(frame, Tamber::FileSelector::openFile, ".wav", "Wave", false);
    answer(RunResult::failed);
    answer(RunResult::chosen, {"/x.wav"});
    // 0 is the answer that retries and 1 the one that gives up.
    alerts.answers = {0};
    EXPECT_TRUE(selector.run("Open"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Error opening file selector");
    EXPECT_EQ(alerts.shown[0].message, "An error occured while opening a file selector. Retry ?");
    EXPECT_EQ(alerts.shown[0].buttons.size(), 2u);
    // One request for the failed attempt and one for the retry.
    EXPECT_EQ(window->dialogRequests.size(), 2u);
    // Each attempt offers the types once.
    EXPECT_EQ(window->dialogRequests[1].extensions.size(), 1u);
    EXPECT_EQ(selector.getResults(), (std::vector<std::string>{"/x.wav"}));
}

TEST_F(FileSelectorTest, CancellingTheRetryEndsWithoutAResult)
{
    Tamber::FileSelector selector(frame, Tamber::FileSelector::openFile, ".wav", "Wave", false);
    answer(RunResult::failed);
    alerts.answers = {1};
    EXPECT_FALSE(selector.run("Open"));
    // The dialog is not run a second time once the retry is declined.
    EXPECT_EQ(window->dialogRequests.size(), 1u);
}

TEST_F(FileSelectorTest, AFrameWithoutDialogsAnswersFalseAndShowsNothing)
{
    // Having no dialogs at all differs from a dialog that fails: there is nothing to retry, so no
    // question is asked.
    window->hasFileDialogs = false;
    Tamber::FileSelector selector(frame, Tamber::FileSelector::openFile, ".wav", "Wave", false);
    EXPECT_FALSE(selector.run("Open"));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(FileSelectorTest, CallerTypesAreComparedByTheirDosType)
{
    const VstFileType wave = Tamber::FileSelector::makeFileType(".wav", "Wave");
    // The selector is given a pointer to the caller's type, which is declared first and therefore
    // outlives it.
    Tamber::FileSelector selector(frame, Tamber::FileSelector::openFile, {&wave}, false);
    EXPECT_TRUE(selector.hasKnownExtension("a.WaV"));
    // A dot is needed before the extension, so a bare "wav" is not taken for one.
    EXPECT_FALSE(selector.hasKnownExtension("wav"));
    // The whole extension has to match; starting with "wav" is not enough.
    EXPECT_FALSE(selector.hasKnownExtension("a.wave"));
}

TEST(VstFileTypeTest, TheExtensionConstructorFillsTheFieldsCutToFit)
{
    const VstFileType type = Tamber::FileSelector::makeFileType(".wav", std::string(200, 'd'));
    // 200 characters are cut to 127, which leaves room for the closing zero in a field of 128.
    EXPECT_EQ(std::strlen(type.name), 127u);
    // The Mac field keeps the dot, while the others drop it.
    EXPECT_STREQ(type.macType, ".wav");
    EXPECT_STREQ(type.dosType, "wav");
    EXPECT_STREQ(type.unixType, "wav");
    EXPECT_STREQ(type.mimeType1, "wav");
    EXPECT_STREQ(type.mimeType2, "wav");
    const VstFileType longType = Tamber::FileSelector::makeFileType(".abcdefghij", "x");
    // Both fields hold seven characters and a closing zero. The dot takes one of the seven here,
    // so this field ends at "f" and the DOS type at "g".
    EXPECT_STREQ(longType.macType, ".abcdef");
    EXPECT_STREQ(longType.dosType, "abcdefg");
}

} // namespace
