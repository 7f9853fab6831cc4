// Construction, dispatcher and lifecycle of the VST face, seen from a host.

#include "VstPluginTestHost.h"

#include "engine/face/vst/UiScale.h"
#include "framework/singletons/Executionner.h"
#include "platform/Display.h"
#include "platform/UiThread.h"

#include <thread>

namespace {

using namespace VstTest;

// Extra members go after the defaults, with a comma only when there are some. A key given again
// therefore appears twice: describe of "numOutputs":3 holds numOutputs 2 and then 3, and the pin
// test relies on the later one counting.
std::string describe(const std::string& extraMembers)
{
    return R"({"name":"Test","numInputs":2,"numOutputs":2)" + (extraMembers.empty() ? "" : "," + extraMembers) + "}";
}

TEST_F(VstFixture, TheRecordCarriesTheDescriptionsIdentityChannelsAndFlags)
{
    struct Case
    {
        const char* members;
        int32_t uniqueId;
        bool noTail;
        const char* why;
    };
    // The id packs the characters' ASCII codes from the high byte down: a, b, c, d are 0x61, 0x62,
    // 0x63, 0x64, hence 0x61626364.
    const Case cases[] = {
        {R"("vstid":"abcd","tailSize":0)", 0x61626364, true, "four characters, first one in the high byte"},
        {R"("vstid":"abc","tailSize":1)", 0, true, "fewer than four characters give no id; a tail under 2 is none"},
        {R"("vstid":"abcdef","tailSize":2)", 0x61626364, false, "only the first four count; a tail of 2 is kept"},
    };
    for (const Case& c : cases)
    {
        EffectSetup setup;
        setup.description = describe(c.members);
        AEffect* record = open(setup);
        EXPECT_EQ(record->magic, kEffectMagic) << c.why;
        EXPECT_EQ(record->uniqueID, c.uniqueId) << c.why;
        EXPECT_EQ((record->flags & effFlagsNoSoundInStop) != 0, c.noTail) << c.why;
        EXPECT_NE(record->flags & effFlagsProgramChunks, 0) << c.why;
        EXPECT_NE(record->flags & effFlagsCanReplacing, 0) << c.why;
        EXPECT_EQ(record->flags & effFlagsCanDoubleReplacing, 0) << "double processing is not announced";
        EXPECT_NE(record->flags & effFlagsIsSynth, 0) << "the description's default";
        EXPECT_EQ(record->numInputs, 2);
        EXPECT_EQ(record->numOutputs, 2);
        EXPECT_EQ(record->numPrograms, 1);
        EXPECT_EQ(record->numParams, 4);
        closeEffect();
    }
}

TEST_F(VstFixture, TheUiScaleIsTheLargestListedScaleThatFitsTheDisplayAndIsStored)
{
    // The provider is process-wide, not part of the fixture, so the test fixes the display here
    // for a predictable walk and puts the empty provider back at its end; otherwise later tests
    // would measure against this display.
    Platform::setMainDisplaySizeProvider([] { return Platform::DisplaySize{1920, 1080}; });
    EffectSetup setup;
    setup.description = describe(R"("editorWidth":800,"editorHeight":600,"uiScales":[1,1.5,2],)"
                                 R"("uiScalesFolders":["","@1.5x","@2x"])");
    open(setup);

    // 2 × 600 is not below 1080, so the walk stops at 1.5.
    EXPECT_FLOAT_EQ(Tamber::getUiScale(), 1.5f);
    EXPECT_EQ(Tamber::getUiScaleFolder(), "@1.5x");
    // The chosen scale is stored as text with six decimals next to its folder, the same two keys a
    // later start reads back before it looks at the description's list.
    const std::string config = folder.read("config.json");
    EXPECT_NE(config.find(R"("scaling":"1.500000")"), std::string::npos) << config;
    EXPECT_NE(config.find(R"("scalingFolder":"@1.5x")"), std::string::npos) << config;
    Platform::setMainDisplaySizeProvider({});
}

TEST_F(VstFixture, TheUiScaleListIsWalkedAsWrittenAndStopsAtTheFirstMisfit)
{
    struct Case
    {
        const char* lists;
        float scale;
        const char* folderName;
        const char* why;
    };
    // With an editor 600 high, the first row begins at 1200, which does not fit, and 1 is not
    // tried after it. In the second row 750 fits and 1800 does not, so the walk ends there
    // although 900 would have fitted.
    const Case cases[] = {
        {R"("uiScales":[2,1],"uiScalesFolders":["a","b"])", 1.0f, "", "the first entry does not fit: the default"},
        {R"("uiScales":[1.25,3,1.5],"uiScalesFolders":["a","b","c"])", 1.25f, "a",
         "entries after a misfit are not tried"},
        {R"("uiScales":[1,1.5],"uiScalesFolders":["a"])", 1.0f, "", "lists of different lengths are ignored"},
    };
    for (const Case& c : cases)
    {
        // Each case needs a data folder of its own: a scale stored by one case would win over the
        // list of the next.
        TestSupport::TemporaryFolder data;
        EffectSetup setup;
        setup.dataFolder = data.path().string();
        setup.description = describe(std::string(R"("editorWidth":800,"editorHeight":600,)") + c.lists);
        open(setup);
        EXPECT_FLOAT_EQ(Tamber::getUiScale(), c.scale) << c.why;
        EXPECT_EQ(Tamber::getUiScaleFolder(), c.folderName) << c.why;
        closeEffect();
    }
}

TEST_F(VstFixture, AStoredScalingWinsOverTheDescriptionsList)
{
    // The text changes from 2.0 to 2.000000 over the start, which shows that the stored value was
    // parsed and written again, not just left in the file.
    folder.write("config.json", R"({"scaling":"2.0","scalingFolder":"big"})");
    EffectSetup setup;
    setup.description = describe(R"("uiScales":[1,1.5],"uiScalesFolders":["","@1.5x"])");
    open(setup);

    EXPECT_FLOAT_EQ(Tamber::getUiScale(), 2.0f);
    EXPECT_EQ(Tamber::getUiScaleFolder(), "big");
    EXPECT_NE(folder.read("config.json").find(R"("scaling":"2.000000")"), std::string::npos);
}

TEST_F(VstFixture, AScalingThatIsNoNumberChoosesAutomatically)
{
    // Both stored members fall together: once the scaling cannot be read as a number, the folder
    // "big" is dropped too, so scale and folder still come from the same list entry.
    folder.write("config.json", R"({"scaling":"large","scalingFolder":"big"})");
    EffectSetup setup;
    setup.description = describe(R"("uiScales":[1.5],"uiScalesFolders":["@1.5x"])");
    open(setup);

    EXPECT_FLOAT_EQ(Tamber::getUiScale(), 1.5f);
    EXPECT_EQ(Tamber::getUiScaleFolder(), "@1.5x");
}

TEST_F(VstFixture, CanDoAnswersOnlyForWholeEntriesOfTheDescriptionsList)
{
    EffectSetup setup;
    setup.description = describe(R"("canDo":["bypass","receiveVstMidiEvent",""])");
    AEffect* record = open(setup);

    struct Case
    {
        const char* text;
        intptr_t answer;
    };
    // "receiveVst" is the start of a listed entry, so a plain substring search would wrongly
    // accept it. The empty text is answered with 1 because the list itself holds an empty entry.
    const Case cases[] = {{"bypass", 1}, {"receiveVstMidiEvent", 1}, {"receiveVst", 0}, {"MPE", 0}, {"", 1}};
    for (const Case& c : cases)
    {
        // The dispatcher takes a pointer to mutable memory, so the literal is copied into a string
        // first.
        std::string text = c.text;
        EXPECT_EQ(dispatch(record, effCanDo, 0, 0, text.data()), c.answer) << '"' << c.text << '"';
    }
}

TEST_F(VstFixture, PinPropertiesNameThePinsAndMarkTheFirstOfEachPairStereo)
{
    EffectSetup setup;
    setup.description = describe(R"("numOutputs":3)");
    AEffect* record = open(setup);

    struct Case
    {
        int32_t opcode;
        int32_t pin;
        intptr_t answer;
        const char* label;
        int32_t flags;
    };
    // Pins count from 0 and labels from 1. The stereo mark goes by even index alone: output 2
    // carries it although, with three outputs, it has no partner. Indexes at the count or below
    // zero are refused.
    const Case cases[] = {
        {effGetInputProperties, 0, 1, "In1", kVstPinIsActive | kVstPinIsStereo},
        {effGetInputProperties, 1, 1, "In2", kVstPinIsActive},
        {effGetInputProperties, 2, 0, "untouched", 77},
        {effGetOutputProperties, 1, 1, "Out2", kVstPinIsActive},
        {effGetOutputProperties, 2, 1, "Out3", kVstPinIsActive | kVstPinIsStereo},
        {effGetOutputProperties, 3, 0, "untouched", 77},
        {effGetOutputProperties, -1, 0, "untouched", 77},
    };
    for (const Case& c : cases)
    {
        VstPinProperties properties{};
        // The label and the 77 are markers: a refused pin must leave the host's struct exactly as
        // it was, while an accepted one overwrites both.
        std::strcpy(properties.label, "untouched");
        properties.flags = 77;
        EXPECT_EQ(dispatch(record, c.opcode, c.pin, 0, &properties), c.answer) << c.pin;
        EXPECT_STREQ(properties.label, c.label) << c.pin;
        EXPECT_EQ(properties.flags, c.flags) << c.pin;
    }
}

TEST_F(VstFixture, TheMouseWheelCallReachesTheEditorAndNothingElseDoes)
{
    AEffect* record = open();
    // Index and value must both match for the call to be passed on. The two calls below that get
    // one of them wrong answer 0, and the single "wheel" in the journal shows that they did not
    // reach the editor.
    const int32_t wheelIndex = vstFourCharCode('s', 't', 'C', 'A');
    const intptr_t wheelValue = vstFourCharCode('W', 'h', 'e', 'e');
    EXPECT_EQ(dispatch(record, effVendorSpecific, wheelIndex, wheelValue, nullptr, 2.0f), 0) << "no editor";

    std::vector<std::string> journal;
    face()->installEditor(new TestEditor(journal));
    EXPECT_EQ(dispatch(record, effVendorSpecific, wheelIndex, wheelValue, nullptr, 2.0f), 20);
    EXPECT_EQ(dispatch(record, effVendorSpecific, wheelIndex, 0, nullptr, 2.0f), 0);
    EXPECT_EQ(dispatch(record, effVendorSpecific, 0, wheelValue, nullptr, 2.0f), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"wheel"}));
}

TEST_F(VstFixture, OpeningTheEditorOpensItOnceAndClosingTellsItBeforeItCloses)
{
    AEffect* record = open();
    std::vector<std::string> journal;
    face()->installEditor(new TestEditor(journal));

    int window = 0;
    // The editor is told "opened" after its own open has returned, and the host receives the
    // answer of open, not of the notification.
    EXPECT_EQ(dispatch(record, effEditOpen, 0, 0, &window), 1);
    // The SDK's own handling would open the editor a second time.
    EXPECT_EQ(journal, (std::vector<std::string>{"open", "opened"}));

    journal.clear();
    // The order is reversed on the way out: the editor hears "closed" while it is still open and
    // can let go of what it uses, and then close runs.
    dispatch(record, effEditClose);
    EXPECT_EQ(journal, (std::vector<std::string>{"closed", "close"}));
}

TEST_F(VstFixture, AnEditorThatFailsToOpenIsStillToldAndTheAnswerIsItsOwn)
{
    AEffect* record = open();
    std::vector<std::string> journal;
    // The second argument makes the test editor's open fail. The notification comes all the same,
    // so an editor cannot take "opened" as proof that it has a window.
    face()->installEditor(new TestEditor(journal, false));
    int window = 0;
    EXPECT_EQ(dispatch(record, effEditOpen, 0, 0, &window), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"open", "opened"}));
}

TEST_F(VstFixture, IdleWithoutAnEditorRunsOnceAndDropsItself)
{
    AEffect* record = open();
    int idles = 0;
    auto subscription = face()->getEvents()->idle.subscribe([&] { ++idles; });

    // Opening answers 0 as there is no editor, yet the idle call has been registered by then. It
    // fires the hub's event on the first tick and, finding no editor, is not kept for the next
    // three.
    EXPECT_EQ(dispatch(record, effEditOpen), 0);
    tick();
    EXPECT_EQ(idles, 1);
    tick(3);
    EXPECT_EQ(idles, 1) << "the idle call answered false and was dropped";
}

TEST_F(VstFixture, IdleWithAnEditorRunsEveryTickAndReportsMidiActivityChanges)
{
    AEffect* record = open();
    std::vector<std::string> journal;
    face()->installEditor(new TestEditor(journal));
    std::vector<bool> activity;
    auto subscription = face()->getEvents()->midiActivityChanged.subscribe([&](bool& on) { activity.push_back(on); });

    dispatch(record, effEditOpen);
    // Drops the entries of the opening, so that the journal below holds idle calls alone.
    journal.clear();
    tick(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"idle", "idle"}));
    EXPECT_TRUE(activity.empty()) << "no MIDI, no change to report";

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    // Status 0x90 is a note-on for the first channel. It does not fit a signed char, hence the
    // cast.
    note.midiData[0] = static_cast<char>(0x90);
    VstEvents list{};
    list.numEvents = 1;
    // The list holds pointers to the general event type; the receiver goes by the type field set
    // above to know that a MIDI event lies behind it.
    list.events[0] = reinterpret_cast<VstEvent*>(&note);
    dispatch(record, effProcessEvents, 0, 0, &list);
    // Activity is compared from tick to tick: the first one sees the note and reports true, the
    // second finds nothing new and reports false. Ticks without a change report nothing.
    tick();
    tick();
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));

    dispatch(record, effEditClose);
    journal.clear();
    tick(2);
    EXPECT_TRUE(journal.empty()) << "closing the editor ends the idle call";
}

TEST_F(VstFixture, SuspendAndResumeReachTheEngineAndTheEditorAndGateTheUiQueue)
{
    AEffect* record = open();
    std::vector<std::string> journal;
    face()->installEditor(new TestEditor(journal));
    TestEngine* processor = engine();
    // Construction may already have suspended the engine, so later calls are counted from here and
    // not from zero.
    const int suspendsAtStart = processor->suspendCalls;

    int runs = 0;
    // Posts from a thread other than the UI thread, so the call has to go through the queue.
    // Joining straight away ensures that it is queued before the next tick, and the counter is
    // touched by the UI thread alone.
    auto post = [&] {
        std::thread([&] {
            face()->getEvents()->postToUiThread([](void* count, void*) { ++*static_cast<int*>(count); }, &runs,
                                                nullptr);
        }).join();
    };

    post();
    tick(2);
    EXPECT_EQ(runs, 0) << "constructed suspended: the UI queue waits";

    dispatch(record, effMainsChanged, 0, 1);
    EXPECT_EQ(processor->resumeCalls, 1);
    EXPECT_EQ(host.count(audioMasterWantMidi), 1);
    tick();
    EXPECT_EQ(runs, 1);

    dispatch(record, effMainsChanged, 0, 0);
    EXPECT_EQ(processor->suspendCalls, suspendsAtStart + 1);
    // Posted after the suspend, this call stays in the queue: two ticks later the count is still
    // 1, from the call that the resume let through.
    post();
    tick(2);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"resumed", "suspended"}));
}

TEST_F(VstFixture, RateBlockSizeAndOversamplingReachTheEngineScaled)
{
    EffectSetup setup;
    setup.description = describe(R"("numDecimators":7,"initialDelay":64)");
    AEffect* record = open(setup);
    TestEngine* processor = engine();

    // Each stage doubles the rate, so four stages make a factor of 16 and the engine starts at
    // 44100 × 16 = 705600 Hz.
    EXPECT_EQ(face()->getOversampling(), 4) << "seven stages asked, four exist";
    EXPECT_FLOAT_EQ(processor->sampleRates.back(), 44100.0f * 16.0f);
    EXPECT_EQ(record->initialDelay, 64);

    dispatch(record, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_FLOAT_EQ(processor->sampleRates.back(), 48000.0f * 16.0f);
    const std::size_t rateChanges = processor->sampleRates.size();
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(processor->sampleRates.size(), rateChanges) << "the same rate changes nothing";

    dispatch(record, effSetBlockSize, 0, 512);
    EXPECT_EQ(processor->blockSizes.back(), 512 * 16);

    // Without stages the factor is 1, and the engine gets the host's 48000 Hz and 512 frames again
    // at once. The face must therefore remember the host's own values, as the scaled ones (768000
    // and 8192) are all the engine was given.
    face()->setOversampling(0);
    EXPECT_FLOAT_EQ(processor->sampleRates.back(), 48000.0f);
    EXPECT_EQ(processor->blockSizes.back(), 512);
    EXPECT_FLOAT_EQ(processor->getSampleRate(), 48000.0f) << "what modules read";
}

TEST_F(VstFixture, TheHostsParameterWritesPassOnlyForAutomatableParameters)
{
    AEffect* record = open();
    // Both writes go through the host's entry point, where the one to parameter 2 is dropped
    // without any answer to the host. An edit from the plugin's own side does not pass this
    // filter.
    record->setParameter(record, 0, 0.25f);
    record->setParameter(record, 2, 0.75f);
    EXPECT_FLOAT_EQ(record->getParameter(record, 0), 0.25f);
    EXPECT_FLOAT_EQ(record->getParameter(record, 2), 0.0f) << "parameter 2 is not automatable";
    EXPECT_EQ(dispatch(record, effCanBeAutomated, 2), 0);
    EXPECT_EQ(dispatch(record, effCanBeAutomated, 1), 1);
}

TEST_F(VstFixture, TheHostReadsNamesAndSizesFromTheDescription)
{
    EffectSetup setup;
    setup.description = describe(R"("vendorName":"Lumenwave","productName":"Vantor FX","vendorVersion":7,)"
                                 R"("tailSize":44100,"pluginCategory":1)");
    AEffect* record = open(setup);

    char text[256] = {};
    EXPECT_EQ(dispatch(record, effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "Test");
    EXPECT_EQ(dispatch(record, effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Lumenwave");
    EXPECT_EQ(dispatch(record, effGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Vantor FX");
    dispatch(record, effGetParamName, 1, 0, text);
    EXPECT_STREQ(text, "Tone");
    EXPECT_EQ(dispatch(record, effGetVendorVersion), 7);
    EXPECT_EQ(dispatch(record, effGetPlugCategory), 1);
    EXPECT_EQ(dispatch(record, effGetTailSize), 44100);
    // The description's tail of 44100 samples is one second at 44100 Hz. At 88200 Hz the same
    // second takes 88200 samples, so the answer has to be worked out from the current rate.
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 88200.0f);
    EXPECT_EQ(dispatch(record, effGetTailSize), 88200) << "the tail lasts as long at any rate";
}

TEST_F(VstFixture, ClosingFiresTheEventsStillQueuedForTheUiThread)
{
    AEffect* record = open();
    std::vector<float> tempos;
    // The hub goes with the effect: the listener leaves as soon as it has heard.
    decltype(face()->getEvents()->tempoChanged)::ScopedCallbackID subscription;
    // Assigned in a second step because the listener captures the subscription itself in order to
    // end it from inside the call.
    subscription = face()->getEvents()->tempoChanged.subscribe([&](float& bpm) {
        tempos.push_back(bpm);
        subscription.unsubscribe();
    });

    std::thread([&] { face()->setHostTempo(133.0f); }).join();
    EXPECT_TRUE(tempos.empty()) << "posted from another thread: waits for the UI thread";
    dispatch(record, effClose);
    // The record is gone after effClose, so the fixture's pointer is cleared to keep anything
    // later from using it.
    effect = nullptr;
    EXPECT_EQ(tempos, (std::vector<float>{133.0f}));
}

TEST_F(VstFixture, ADescriptionWithoutANameGivesAFaceThatAnswersButProcessesNothing)
{
    EffectSetup setup;
    setup.description = R"({"vstid":"abcd","numInputs":2,"numOutputs":2})";
    AEffect* record = open(setup);

    EXPECT_EQ(record->uniqueID, vstFourCharCode('N', 'o', 'E', 'f')) << "the record is left as the SDK made it";
    EXPECT_EQ(dispatch(record, effIdentify), kEffectIdentify);
    dispatch(record, effSetBlockSize, 0, 4);
    // The outputs start at 1, so a zero afterwards shows that the face wrote silence and did not
    // merely return. The inputs are null, which this path must not read.
    float left[4] = {1, 1, 1, 1}, right[4] = {1, 1, 1, 1};
    float* outputs[2] = {left, right};
    record->processReplacing(record, nullptr, outputs, 4);
    EXPECT_EQ(engine()->processCalls, 0);
    EXPECT_FLOAT_EQ(left[0], 0.0f);
}

// A singleton made while instances live, to see when the teardown runs.
struct Probe
{
};

// Uses no fixture because it needs two instances at once and has to control itself which one
// closes last.
TEST(VstPluginInstances, DestroyingTheLastInstanceTearsDownTheSingletonsAndTheFirstDoesNot)
{
    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
    FakeHost host;
    EffectSetup setup;
    setup.dataFolder = folder.path().string();

    AEffect* first = createEffect(setup);
    AEffect* second = createEffect(setup);
    Tamber::Singleton<Probe>::getInstance();

    dispatch(first, effClose);
    // The lookup must be the one that does not create: getInstance would make a fresh Probe and
    // hide that the old one had been torn down.
    EXPECT_NE(Tamber::Singleton<Probe>::getInstanceIfExists(), nullptr);
    dispatch(second, effClose);
    EXPECT_EQ(Tamber::Singleton<Probe>::getInstanceIfExists(), nullptr);
}

TEST(VstPluginInstances, TheNewestInstancesThreadIsTheUiThread)
{
    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
    FakeHost host;
    EffectSetup setup;
    setup.dataFolder = folder.path().string();

    AEffect* first = createEffect(setup);
    EXPECT_TRUE(Platform::UiThread::isCurrent());
    AEffect* second = nullptr;
    // Creating an instance makes the calling thread the UI thread, so the role moves to this
    // short-lived thread and away from the test's own.
    std::thread([&] { second = createEffect(setup); }).join();
    EXPECT_FALSE(Platform::UiThread::isCurrent());

    dispatch(second, effClose);
    dispatch(first, effClose);
    // The role outlives both instances, so the test takes it back for whatever runs next in this
    // process.
    Platform::UiThread::setCurrent();
}

} // namespace
