// The product's alert window as the engine reaches it through Tamber::alert and
// Tamber::alertEx: what the JUCE sink asks of the window system for each request.

#include "platform/Alert.h"
#include "platform/AudioThread.h"
#include "platform/UiThread.h"
#include "platform/gui/JuceAlertSink.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Platform::Gui::JuceAlertSink;
using Look = JuceAlertSink::Look;

// Installs a JUCE sink whose windows are answered by the test: every request is kept
// and the button with the given label is chosen (the first when none has it). The
// test's thread is JUCE's message thread and the engine's UI thread, as a host's is
// once it drives the plug-in's editor.
class AlertSinkTest : public testing::Test
{
protected:
    // The sink goes in as a pointer to a fixture member, so it is valid only while this test
    // object lives. TearDown therefore has to run its half before the fixture goes.
    void SetUp() override
    {
        Platform::UiThread::setCurrent();
        Platform::setAlertSink(&sink);
    }
    void TearDown() override
    {
        // Null goes in before the fixture is destroyed; a pointer left here would dangle as soon
        // as the member sink is gone.
        Platform::setAlertSink(nullptr);
        Platform::UiThread::reset();
    }

    std::vector<JuceAlertSink::WindowRequest> requests;
    // Read when a window is asked for, not when the sink is built, so a test may change it between
    // two alerts.
    juce::String answer = "OK";
    // The lambda reaches requests and answer through this. Both are declared above the sink, so
    // they exist before it and outlive it.
    JuceAlertSink sink{[this](const JuceAlertSink::WindowRequest& request) {
        requests.push_back(request);
        // indexOf gives -1 for a label that is not there; max turns that into 0, the first button.
        // With the answer "Cancel" and only "OK" shown, the window answers 0.
        return std::max(0, request.buttons.indexOf(answer));
    }};
};

// The chosen index becomes a yes or no: "Cancel" sits at index 1 and alert answers true, "OK" at
// index 0 and it answers false.
TEST_F(AlertSinkTest, ACautionWithCancelIsAWarningAndCancelAnswersTrue)
{
    answer = "Cancel";
    EXPECT_TRUE(Tamber::alert("Overwrite", "The preset exists. Overwrite it?", 1, true));

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].look, Look::warning);
    EXPECT_EQ(requests[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(requests[0].title, "Overwrite");
    EXPECT_EQ(requests[0].message, "The preset exists. Overwrite it?");
    EXPECT_EQ(requests[0].buttons, juce::StringArray({"OK", "Cancel"}));

    answer = "OK";
    EXPECT_FALSE(Tamber::alert("Overwrite", "The preset exists. Overwrite it?", 1, true)) << "OK goes on";
}

// With one button the only answer is index 0, so the result is false however the window is closed
// by the fixture.
TEST_F(AlertSinkTest, AnInformationWithoutCancelShowsOkOnly)
{
    EXPECT_FALSE(Tamber::alert("Zentra Engine", "Missing file", 0, false));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].look, Look::information);
    EXPECT_EQ(requests[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(requests[0].buttons, juce::StringArray({"OK"}));
}

// Levels 0, 1 and 2 each have a look of their own and other values fall back to information. The
// parameter is unsigned, so -1 arrives as a very large number and takes the same path as 7.
TEST_F(AlertSinkTest, AlertExLevelsChooseTheLook)
{
    struct Case
    {
        unsigned level;
        Look look;
        const char* why;
    };
    const Case cases[] = {
        {0, Look::information, "a note"},
        {1, Look::warning, "a caution"},
        {2, Look::error, "a stop alert"},
        {7, Look::information, "unknown levels are notes"},
        {static_cast<unsigned>(-1), Look::information, "a negative level from a script is a note"},
    };
    for (const Case& c : cases)
    {
        // Dropped for each case, so that the count of one and requests[0] speak of this level
        // alone.
        requests.clear();
        Tamber::alertEx("Title", "Message", c.level, {"Yes", "No"});
        ASSERT_EQ(requests.size(), 1u) << c.why;
        EXPECT_EQ(requests[0].look, c.look) << c.why;
    }
}

// The answer is a zero-based index into the caller's list. "Third" is at 2 both there and in the
// shortened list, because the cut takes labels from the end only.
TEST_F(AlertSinkTest, AlertExShowsAtMostThreeButtonsAndAnswersTheChosenOne)
{
    answer = "Third";
    EXPECT_EQ(Tamber::alertEx("Title", "Message", 2, {"First", "Second", "Third", "Fourth"}), 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].buttons, juce::StringArray({"First", "Second", "Third"}));
    EXPECT_EQ(requests[0].look, Look::error);
}

// 0xE9 alone is the first byte of a three-byte UTF-8 sequence, so a decoder that trusted it would
// take the following "se" with it. Only that one byte may be replaced; in UTF-8 the replacement
// character is EF BF BD, which the expected text spells out.
TEST_F(AlertSinkTest, TextsAreUtf8AndStrayBytesDoNotSwallowTheRest)
{
    Tamber::alert("Caf\xC3\xA9", "/home/user/Pr\xE9sets/a.zntp is missing");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, juce::String(juce::CharPointer_UTF8("Caf\xC3\xA9")));
    EXPECT_EQ(requests[0].message,
              juce::String(juce::CharPointer_UTF8("/home/user/Pr\xEF\xBF\xBDsets/a.zntp is missing")))
        << "the Latin-1 byte becomes U+FFFD; the letters after it stay";
}

TEST_F(AlertSinkTest, WhereAHostTakesNoWindowTheAlertIsToldOnceAndTheDefaultAnswers)
{
    struct Case
    {
        const char* why;
        // Each case sets up its condition, calls ask while it holds, and undoes it before
        // returning.
        std::function<void(const std::function<void()>&)> around;
    };
    const Case cases[] = {
        {"an instance being made holds its alerts",
         [](const auto& ask) {
             // The hold works by its lifetime, so it needs a name: an unnamed temporary would end
             // before ask runs.
             const Platform::AlertHold hold;
             ask();
         }},
        {"holds nest",
         [](const auto& ask) {
             const Platform::AlertHold outer;
             const Platform::AlertHold inner;
             ask();
         }},
        {"a thread that is not the engine's UI thread (a plug-in's own message thread) opens none",
         [](const auto& ask) {
             Platform::UiThread::reset();
             ask();
             // Marks the thread again, so that a case placed after this one would not be refused
             // for the wrong reason.
             Platform::UiThread::setCurrent();
         }},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        requests.clear();
        // A window would now choose "Cancel" and make alert answer true. The false expected below
        // can thus come only from the default.
        answer = "Cancel";
        // A text of its own per case: the process tells each text once.
        const std::string message = "data.zntz is missing (" + std::to_string(++round) + ")";
        testing::internal::CaptureStderr();
        c.around([&] {
            EXPECT_FALSE(Tamber::alert("Zentra Engine", message, 1, true)) << c.why << ": the default button, at once";
            // The same text as the alert just before, through the other entry point. The single
            // line expected on standard error shows that both share the record of what was told.
            EXPECT_EQ(Tamber::alertEx("Zentra Engine", message, 0, {"Yes", "No"}), 0) << c.why;
        });
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(requests.empty()) << c.why << ": no window";
        EXPECT_EQ(told, "[Zentra Engine] " + message + "\n") << c.why << ": on standard error, once";
    }
}

// The outer log is offered the folder message twice, before and after the inner hold, and keeps it
// once. The inner log gets the script error twice and keeps it once. Neither sees the other's
// text, and a line is the title, a colon and the message.
TEST_F(AlertSinkTest, AHoldsLogKeepsEachMessageOnceForTheEditorAndTheInnermostHoldKeepsThem)
{
    Platform::AlertLog outerLog;
    Platform::AlertLog innerLog;
    testing::internal::CaptureStderr();
    {
        const Platform::AlertHold outer(&outerLog);
        Tamber::alert("Zentra Engine", "Folder /data/data.zntz is missing");
        {
            const Platform::AlertHold inner(&innerLog);
            Tamber::alert("Script Error", "ReferenceError: identifier 'main' undefined");
            Tamber::alert("Script Error", "ReferenceError: identifier 'main' undefined");
        }
        // The inner hold ended with its block, so this alert goes to the outer log again.
        Tamber::alert("Zentra Engine", "Folder /data/data.zntz is missing");
    }
    // The text is not looked at, but the call is needed to end the capture and give standard error
    // back.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(outerLog.lines(), std::vector<std::string>{"Zentra Engine: Folder /data/data.zntz is missing"});
    EXPECT_EQ(innerLog.lines(), std::vector<std::string>{"Script Error: ReferenceError: identifier 'main' undefined"});
    EXPECT_TRUE(requests.empty());

    // The same text as under the hold, on purpose: having been logged does not keep it from
    // getting a window later.
    Tamber::alert("Zentra Engine", "Folder /data/data.zntz is missing");
    EXPECT_EQ(requests.size(), 1u) << "once the hold is gone the UI thread may open its window again";
}

// SetUp marked this very thread as the UI thread, so the test also shows that the audio scope
// takes precedence over that mark.
TEST_F(AlertSinkTest, TheAudioThreadIsRefusedWithoutAllocating)
{
    // The texts and the button list are built before the scope and the counter, so their own
    // allocations are not counted. They are long so that a copy made on the way would have to
    // allocate and show up.
    const std::string title = "A title longer than a short string";
    const std::string message = "A message longer than a short string";
    const std::vector<std::string> buttons{"A", "B"};
    Platform::AudioThread::Scope audio;
    TestSupport::AllocationCounter counter;
    EXPECT_FALSE(Tamber::alert(title, message, 1, true));
    EXPECT_EQ(Tamber::alertEx(title, message, 2, buttons), 0);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(requests.empty()) << "nothing is shown";
}

} // namespace
