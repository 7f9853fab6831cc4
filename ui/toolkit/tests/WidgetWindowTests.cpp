// The JUCE side of the toolkit's widgets on a virtual X display: a pop-up menu chosen
// with the keyboard answers the chosen entry, and a native text field commits on
// Return and cancels when it loses the focus.

#include "platform/gui/CFrame.h"
#include "platform/gui/JuceTextEdit.h"
#include "ui/toolkit/menus/Menu.h"
#include "ui/toolkit/text/EditableText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VSTGUI;

// Presses keys in the first modal window that comes up (the menu's).
class ModalKeys final : private juce::Timer
{
public:
    // Must exist before the menu opens: popup returns only once a choice is made, so the keys have
    // to come from a timer that fires inside the menu's own event loop.
    explicit ModalKeys(std::vector<juce::KeyPress> keys) : keys_(std::move(keys)) { startTimer(20); }
    ~ModalKeys() override { stopTimer(); }

private:
    void timerCallback() override
    {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent();
        // No modal window yet, so the timer keeps running and looks again 20 ms later.
        if (modal == nullptr)
            return;
        // Stops before the first key goes out, so the sequence is sent once even if handling a key
        // lets timers run.
        stopTimer();
        for (const juce::KeyPress& key : keys_)
            modal->keyPressed(key);
    }

    std::vector<juce::KeyPress> keys_;
};

// Keeps the reports in order of arrival. It leaves filterText alone, so typed text arrives
// unchanged.
class RecordingOwner : public Tamber::EditableText
{
public:
    CRect getEditRect() override { return CRect(10, 10, 150, 30); }
    void textEntered(const std::string& text, bool committed) override { reports.emplace_back(text, committed); }
    void setupEditor(MyTextEdit*) override {}
    CHoriTxtAlign getEditAlignment() override { return kLeftText; }

    std::vector<std::pair<std::string, bool>> reports;
};

class WidgetWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here bypasses the test body, but TearDown still runs, with frame still null.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        host.setBounds(0, 0, 300, 200);
        // getPeer returns null until the component is on the desktop, and the frame needs the
        // peer's native handle to open.
        host.addToDesktop(0);
        host.setVisible(true);
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        view = new CView(CRect(10, 10, 150, 30));
        frame->addView(view);
        ASSERT_TRUE(frame->open(host.getPeer()->getNativeHandle()));
    }
    void TearDown() override
    {
        if (frame != nullptr)
            frame->close();
    }

    // Runs the message loop for 150 ms so that queued focus changes and other pending messages are
    // delivered before the checks.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(150); }

    // Returns null when no field opened or the native field isn't the JUCE one. The pointer
    // belongs to the field, so it must not be used after the field closes.
    juce::TextEditor* openField(RecordingOwner& owner)
    {
        owner.beginEdit(view, "");
        if (owner.getEditor() == nullptr)
            return nullptr;
        auto* field = dynamic_cast<Platform::Gui::JuceTextEdit*>(owner.getEditor()->getPlatformTextEdit());
        return field != nullptr ? &field->editor() : nullptr;
    }

    juce::Component host;
    CFrame* frame = nullptr;
    CView* view = nullptr;
};

TEST_F(WidgetWindowTest, APopUpMenuChosenWithTheKeyboardAnswersTheChosenEntry)
{
    Tamber::TreeStructure tree;
    tree.addEntries({"zero", "one", "two"});
    // The first Down highlights "zero", the second "one", and Return chooses it: index 1, counting
    // from zero.
    ModalKeys keys({juce::KeyPress(juce::KeyPress::downKey), juce::KeyPress(juce::KeyPress::downKey),
                    juce::KeyPress(juce::KeyPress::returnKey)});
    Tamber::Menu menu;
    EXPECT_EQ(menu.popup(frame, CPoint(20, 20), tree, -1), 1);
}

TEST_F(WidgetWindowTest, ATextFieldCommitsOnReturn)
{
    RecordingOwner owner;
    juce::TextEditor* field = openField(owner);
    ASSERT_NE(field, nullptr);
    // The window system's focus changes arrive later than the keys typed now.
    field->insertTextAtCaret("42");
    field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    pump();
    // Typing is also reported, as uncommitted text, so the commit is looked for in the last report
    // only.
    ASSERT_FALSE(owner.reports.empty());
    EXPECT_EQ(owner.reports.back(), std::make_pair(std::string("42"), true));
    EXPECT_EQ(owner.getEditor(), nullptr);
}

TEST_F(WidgetWindowTest, ATextFieldThatLosesTheFocusCommitsNothing)
{
    RecordingOwner owner;
    juce::TextEditor* field = openField(owner);
    ASSERT_NE(field, nullptr);
    field->insertTextAtCaret("7");
    field->giveAwayKeyboardFocus();
    pump();
    EXPECT_EQ(owner.getEditor(), nullptr);
    // An uncommitted report such as ("7", false) is allowed here, so the flag is checked and not
    // the number of reports.
    for (const auto& report : owner.reports)
        EXPECT_FALSE(report.second);
}

} // namespace
