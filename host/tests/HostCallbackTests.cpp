/*
 * Plays the engine's side of the VST2 interface: the tests send audioMaster opcodes to the host
 * callback and check the answer, or what reaches the JUCE listeners of the instance. The callback
 * first answers from general defaults, while the engine's entry runs, and from the instance's own
 * state once that exists. Display updates take two steps: audioMasterUpdateDisplay leaves one
 * pending and audioMasterIdle delivers it. A newly added listener holds delivery back until a
 * later host call, which is why tests that expect an update call prepareToPlay after addListener.
 */
#include "host/tests/HostTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace HostTest {
namespace {

using HostCallbackTest = HostAdapterTest;

// One row of a question table. The text is set for audioMasterCanDo and null for the other
// opcodes, and the reason is printed when the answer differs.
struct Question
{
    const char* reason;
    int32_t opcode;
    intptr_t value;
    const char* text;
    intptr_t expected;
};

// The callback takes a mutable pointer, so the constant text needs the cast. Index and float
// argument are zero, as none of the tabled questions depends on them.
intptr_t ask(audioMasterCallback host, AEffect* effect, const Question& question)
{
    return host(effect, question.opcode, 0, question.value, const_cast<char*>(question.text), 0.0f);
}

// The engine's entry runs inside create(), before there is an instance to ask. The creation
// arguments, 256 and 48000, differ from the expected 512 and 44100 on purpose: an answer taken
// from them would fail.
TEST_F(HostCallbackTest, BeforeTheInstanceExistsTheGeneralTableAnswers)
{
    const Question questions[] = {
        {"the creator's rate is not known yet", audioMasterGetSampleRate, 0, nullptr, 44100},
        {"nor its block size", audioMasterGetBlockSize, 0, nullptr, 512},
        {"ABI version", audioMasterVersion, 0, nullptr, 2400},
        {"automation counts as on", audioMasterGetAutomationState, 0, nullptr, 1},
        {"no time info yet", audioMasterGetTime, 0, nullptr, 0},
        {"vendor version", audioMasterGetVendorVersion, 0, nullptr, 257},
        {"a capability the host has", audioMasterCanDo, 0, "sizeWindow", 1},
        {"capabilities are case-sensitive", audioMasterCanDo, 0, "SizeWindow", 0},
        {"anything else", audioMasterIOChanged, 0, nullptr, 0},
    };
    // Answers are collected during the entry call and compared afterwards. The size check comes
    // first because it guards the indexing, and it fails if the entry never ran or ran twice.
    std::vector<intptr_t> answers;
    engine.onEntry = [&](audioMasterCallback host) {
        for (const Question& question : questions)
            answers.push_back(ask(host, &engine.effect, question));
    };

    auto instance = create(256, 48000.0);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(answers.size(), std::size(questions));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], questions[i].expected) << questions[i].reason;
}

TEST_F(HostCallbackTest, TheInstanceAnswersWithItsOwnState)
{
    auto instance = create(256, 48000.0);
    ASSERT_NE(instance, nullptr);

    // The same callback now answers 48000 and 256 although prepareToPlay has not run, so the
    // creation arguments themselves must be what it reports.
    const Question questions[] = {
        {"the creation rate before prepareToPlay", audioMasterGetSampleRate, 0, nullptr, 48000},
        {"the creation block size", audioMasterGetBlockSize, 0, nullptr, 256},
        {"ABI version", audioMasterVersion, 0, nullptr, 2400},
        {"automation state is no longer claimed", audioMasterGetAutomationState, 0, nullptr, 0},
        {"a capability the host has", audioMasterCanDo, 0, "sendVstTimeInfo", 1},
        {"one it has not", audioMasterCanDo, 0, "offline", 0},
        {"a realtime host", audioMasterGetCurrentProcessLevel, 0, nullptr, 0},
    };
    for (const Question& question : questions)
        EXPECT_EQ(ask(engine.host, &engine.effect, question), question.expected) << question.reason;

    // The fraction tells truncation from rounding, which would give 48001.
    instance->setRateAndBufferSizeDetails(48000.7, 128);
    EXPECT_EQ(engine.callHost(audioMasterGetSampleRate), 48000) << "the rate is truncated";
    instance->setNonRealtime(true);
    EXPECT_EQ(engine.callHost(audioMasterGetCurrentProcessLevel), kVstProcessLevelOffline);
}

TEST_F(HostCallbackTest, PinConnectionFollowsTheProcessorsChannelCount)
{
    auto instance = create();
    // 0 means connected.
    EXPECT_EQ(engine.callHost(audioMasterPinConnected, 1, 0), 0);
    // Pins count from 0, so with two channels pin 1 is the last connected one and pin 2 the first
    // beyond. The last argument picks the direction, and both directions are checked.
    EXPECT_EQ(engine.callHost(audioMasterPinConnected, 2, 0), 1);
    EXPECT_EQ(engine.callHost(audioMasterPinConnected, 1, 1), 0);
    EXPECT_EQ(engine.callHost(audioMasterPinConnected, 2, 1), 1);
}

// An application object whose name is 81 bytes long; the host reports its name.
struct LongNamedApplication : juce::JUCEApplication
{
    // Nine repeats of nine characters. A cut at 62 keeps six whole repeats (54) and eight
    // characters of the seventh, ending just before its hyphen.
    const juce::String getApplicationName() override { return juce::String::repeatedString("Hostname-", 9); }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String&) override {}
    void shutdown() override {}
};

TEST_F(HostCallbackTest, TheHostNameIsCutTo62BytesInA63ByteBuffer)
{
    auto instance = create();
    // Larger than the 63 bytes the host may use, so a write that runs too far lands in memory the
    // test can inspect.
    char buffer[80];

    // The non-zero fill means the terminator has to come from the host; a buffer of zeros would
    // hide a missing one.
    std::memset(buffer, 0x7F, sizeof(buffer));
    EXPECT_EQ(engine.callHost(audioMasterGetProductString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Juce VST Host");

    {
        // The process counts as a standalone application while one exists.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        // The inner scope ends this object's life before createInstance is cleared below.
        LongNamedApplication application;
        std::memset(buffer, 0x7F, sizeof(buffer));
        EXPECT_EQ(engine.callHost(audioMasterGetVendorString, 0, 0, buffer), 1);
        EXPECT_EQ(std::strlen(buffer), 62u);
        EXPECT_EQ(std::string(buffer), application.getApplicationName().toStdString().substr(0, 62));
        // Bytes 0 to 61 hold the text and byte 62 the terminator, so byte 63 must still have its
        // fill value.
        EXPECT_EQ(buffer[63], 0x7F) << "nothing written past the 63-byte buffer";
    }
    // This is process-wide state: left set, it would make later tests in the same program run as a
    // standalone application.
    juce::JUCEApplicationBase::createInstance = nullptr;
}

// Turns listener calls into plain lists and counters. Nothing here is locked, so the notifications
// must arrive on the thread that reads them.
class ListenerRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A display update counts only when both flags come in one call. The state flag is tested
        // separately, so a single call can raise both counters.
        if (details.programChanged && details.parameterInfoChanged)
            ++displayUpdates;
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        // Begins and ends share one list, so a comparison also checks how they interleave.
        gestures.push_back("begin " + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gestures.push_back("end " + std::to_string(index));
    }

    std::vector<std::pair<int, float>> changes;
    std::vector<std::string> gestures;
    int displayUpdates = 0;
    int stateChanges = 0;
};

TEST_F(HostCallbackTest, AutomationAndGesturesReachTheHostWithoutCallingTheEngineBack)
{
    auto instance = create();
    ListenerRecorder listener;
    instance->addListener(&listener);
    // Cleared after the set-up, so any call counted later comes from the automation below.
    engine.setParameterCalls = 0;

    engine.callHost(audioMasterBeginEdit, 1);
    engine.callHost(audioMasterAutomate, 1, 0, nullptr, 0.75f);
    engine.callHost(audioMasterEndEdit, 1);
    // Indexes without a parameter object are ignored.
    engine.callHost(audioMasterAutomate, 3, 0, nullptr, 0.5f);
    engine.callHost(audioMasterBeginEdit, -1);

    EXPECT_THAT(listener.changes, testing::ElementsAre(std::make_pair(1, 0.75f)));
    EXPECT_THAT(listener.gestures, testing::ElementsAre("begin 1", "end 1"));
    // Passing the engine's own automation back to it would show up here as a call.
    EXPECT_EQ(engine.setParameterCalls, 0);
    instance->removeListener(&listener);
}

TEST_F(HostCallbackTest, IdleRequestedInsideADispatcherCallWaitsForTheCallToReturn)
{
    auto instance = create();
    ListenerRecorder listener;
    instance->addListener(&listener);
    instance->prepareToPlay(44100.0, 64);
    engine.callHost(audioMasterUpdateDisplay);

    // Starts at -1 so that a hook that never ran cannot pass for the expected 0.
    int updatesSeenInsideTheCall = -1;
    // getCurrentProgram dispatches effGetProgram, so the idle request is made while that call is
    // still on the stack. Other opcodes pass through untouched.
    engine.onDispatch = [&](int32_t opcode) {
        if (opcode != effGetProgram)
            return;
        engine.callHost(audioMasterIdle);
        updatesSeenInsideTheCall = listener.displayUpdates;
    };
    instance->getCurrentProgram();
    // Removed before the next idle, which has to run outside any hook.
    engine.onDispatch = nullptr;
    EXPECT_EQ(updatesSeenInsideTheCall, 0) << "no idle work inside a dispatcher call";

    // Outside a dispatcher call the idle work delivers the pending display update at once.
    engine.callHost(audioMasterIdle);
    EXPECT_EQ(listener.displayUpdates, 1);
    instance->removeListener(&listener);
}

TEST_F(HostCallbackTest, DisplayUpdatesWaitUntilTheHostHasSetUpANewListener)
{
    // A host's controller joins, then fills its own lists on the host's thread: an update
    // delivered meanwhile would read them half built. Any later host call ends the wait.
    struct Case
    {
        const char* call;
        std::function<void(juce::ZNTVSTPluginInstance&)> afterSetUp;
    };
    const Case cases[] = {
        {"prepare", [](juce::ZNTVSTPluginInstance& i) { i.prepareToPlay(44100.0, 64); }},
        {"state",
         [](juce::ZNTVSTPluginInstance& i) {
             juce::MemoryBlock state;
             i.getStateInformation(state);
         }},
    };
    for (const Case& c : cases)
    {
        auto instance = create();
        ListenerRecorder listener;
        instance->addListener(&listener);
        // Two requests are made while the listener is still being set up, to show that they merge
        // into one delivery.
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(listener.displayUpdates, 0) << c.call;
        // Ends the wait for the new listener; the idle that follows then delivers what was held.
        c.afterSetUp(*instance);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(listener.displayUpdates, 1) << c.call << ": the held updates arrive as one";
        // No host call comes between this update and its idle, so the wait must not have started
        // again.
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(listener.displayUpdates, 2) << c.call << ": later ones go at once";
        instance->removeListener(&listener);
    }
}

// Each case changes values in its own way, then asks for a display update. The instance must
// compare the engine's values with those the host already knows and report just the differences,
// each as begin, value, end.
TEST_F(HostCallbackTest, ADisplayUpdateTellsTheHostAsEditsTheValuesOnlyTheEngineChanged)
{
    // A load inside the engine (its editor's preset chooser, a script) changes its values
    // without the host asking, and its display update is all the host hears of it. What
    // the host set, was told or read back after its own load is no news to it.
    using Change = std::pair<int, float>;
    struct Case
    {
        const char* what;
        std::function<void(RecordingEngine&, juce::ZNTVSTPluginInstance&)> before;
        std::vector<Change> told;
        std::vector<std::string> gestures;
        int stateChanges;
    };
    const Case cases[] = {
        {"a load inside the engine",
         [](RecordingEngine& e, juce::ZNTVSTPluginInstance&) {
             // Written straight into the engine's array, so the instance gets no notice. Parameter
             // 1 stays as it was and must be absent from what the host is told.
             e.parameters[0] = 0.25f;
             e.parameters[2] = 0.75f;
         },
         {{0, 0.25f}, {2, 0.75f}},
         {"begin 0", "end 0", "begin 2", "end 2"},
         1},
        {"nothing changed", [](RecordingEngine&, juce::ZNTVSTPluginInstance&) {}, {}, {}, 0},
        {"a value within float rounding of the host's",
         [](RecordingEngine& e, juce::ZNTVSTPluginInstance&) { e.parameters[1] = std::nextafter(0.0f, 1.0f); },
         {},
         {},
         0},
        {"the host's own write",
         [](RecordingEngine&, juce::ZNTVSTPluginInstance& i) { i.getParameters()[1]->setValue(0.5f); },
         {},
         {},
         0},
        {"a value the engine told the host itself",
         [](RecordingEngine& e, juce::ZNTVSTPluginInstance&) {
             e.parameters[1] = 0.5f;
             // The single expected change is this automation call itself, without a gesture. The
             // display update must not repeat it.
             e.callHost(audioMasterAutomate, 1, 0, nullptr, 0.5f);
         },
         {{1, 0.5f}},
         {},
         0},
        {"the host's own load, which changed a value",
         [](RecordingEngine& e, juce::ZNTVSTPluginInstance& i) {
             // The chunk flag and a non-empty chunk let the instance save a state, which is then
             // handed back to it as valid input.
             e.effect.flags |= effFlagsProgramChunks;
             e.chunk = {'{', '}'};
             juce::MemoryBlock state;
             i.getStateInformation(state);
             // Installed after the save, so the value changes during the load, while effSetChunk
             // is being dispatched. The expected lists are empty because the host's own load
             // counts as known to it.
             e.onDispatch = [&e](int32_t opcode) {
                 if (opcode == effSetChunk)
                     e.parameters[1] = 0.5f;
             };
             i.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
             e.onDispatch = nullptr;
         },
         {},
         {},
         0},
        {"a program the host chose, which changed a value",
         [](RecordingEngine& e, juce::ZNTVSTPluginInstance& i) {
             // Makes program 1 a valid choice. In contrast to a state load, a value changed by a
             // program switch is told to the host, with gestures and a state change.
             e.effect.numPrograms = 2;
             e.onDispatch = [&e](int32_t opcode) {
                 if (opcode == effSetProgram)
                     e.parameters[2] = 1.0f;
             };
             i.setCurrentProgram(1);
             e.onDispatch = nullptr;
         },
         {{2, 1.0f}},
         {"begin 2", "end 2"},
         1},
    };
    for (const Case& c : cases)
    {
        // Hides the fixture's engine, so each case starts from fresh values and no flags or hooks
        // carry over. It is declared before the instance because the instance must be destroyed
        // first.
        RecordingEngine engine;
        auto instance = hostFor(engine);
        ListenerRecorder listener;
        instance->addListener(&listener);
        // Ends the new listener's wait before the case runs; otherwise the idle below would
        // deliver nothing.
        instance->prepareToPlay(44100.0, 64);

        c.before(engine, *instance);
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(listener.changes, c.told) << c.what;
        EXPECT_EQ(listener.gestures, c.gestures) << c.what;
        EXPECT_EQ(listener.stateChanges, c.stateChanges) << c.what << ": the host hears that the state changed";
        // The display update itself arrives in each case, including those with no changed value.
        EXPECT_EQ(listener.displayUpdates, 1) << c.what;

        // A second round with nothing altered in between: values already told must now count as
        // known.
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(listener.changes, c.told) << c.what << ": told once";
        instance->removeListener(&listener);
    }
}

TEST_F(HostCallbackTest, AHostWriteThatComesWhileTheEngineIsToldToTheHostEndsAsTheHostsValue)
{
    // The host writes while the instance tells it what a load inside the engine changed:
    // just before the value goes out (at the gesture's start), or as it goes out (the
    // host hearing the value is the moment its own automation writes). The host's write
    // is newer and must be the value both the host and the engine end with.
    struct Case
    {
        const char* when;
        bool atGestureStart;
        std::vector<std::pair<int, float>> told;
    };
    // In the first case the host's write comes before 0.55 is sent, so the outdated value is
    // dropped and nothing is told. In the second, 0.55 is already on its way when the host writes
    // 0.123, so 0.123 is told afterwards to leave the host with the newer value.
    const Case cases[] = {
        {"before the value goes out", true, {}},
        {"as the value goes out", false, {{1, 0.55f}, {1, 0.123f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        // A host that writes Comp Threshold at the chosen moment, once.
        struct WritingHost : ListenerRecorder
        {
            void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index) override
            {
                // Recorded before writing, so the lists keep the order in which the host heard
                // things, even if the write causes another notification.
                ListenerRecorder::audioProcessorParameterChangeGestureBegin(processor, index);
                if (atGestureStart)
                    write(processor, index);
            }
            void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value) override
            {
                ListenerRecorder::audioProcessorParameterChanged(processor, index, value);
                if (!atGestureStart)
                    write(processor, index);
            }
            void write(juce::AudioProcessor* processor, int index)
            {
                // The flag is set before the write, so a notification caused by it returns here.
                // It also stops the 0.123 told back in the second case from starting another
                // write.
                if (std::exchange(written, true))
                    return;
                // setValue passes the value to the engine without notifying listeners, as a host's
                // automation does.
                processor->getParameters()[index]->setValue(0.123f);
            }
            bool atGestureStart = false;
            bool written = false;
        };
        RecordingEngine engine;
        auto instance = hostFor(engine);
        WritingHost host;
        host.atGestureStart = c.atGestureStart;
        instance->addListener(&host);
        instance->prepareToPlay(44100.0, 64);

        engine.parameters[1] = 0.55f;
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(host.changes, c.told);
        // Exact comparison is right here: the same float literal was written, with no arithmetic
        // on the way.
        EXPECT_EQ(engine.parameters[1], 0.123f) << "the engine keeps the host's write";
        EXPECT_EQ(instance->getParameters()[1]->getValue(), 0.123f);

        // Another look must find the host and the engine in agreement, with no late report of
        // either value.
        engine.callHost(audioMasterUpdateDisplay);
        engine.callHost(audioMasterIdle);
        EXPECT_EQ(host.changes, c.told) << "nothing more is news to the host";
        instance->removeListener(&host);
    }
}

TEST_F(HostCallbackTest, WantMidiTurnsMidiInputOnForGood)
{
    auto instance = create();
    EXPECT_FALSE(instance->acceptsMidi());
    engine.callHost(audioMasterWantMidi);
    EXPECT_TRUE(instance->acceptsMidi());
    // Preparing again after the request shows that the setting is kept and not worked out anew.
    instance->prepareToPlay(44100.0, 64);
    EXPECT_TRUE(instance->acceptsMidi());
}

} // namespace
} // namespace HostTest
