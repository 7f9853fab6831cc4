// Parameters, programs and state chunks of the VST face, seen from a host.

#include "VstPluginTestHost.h"

#include "framework/json/ZlibStream.h"
#include "tests/support/NestedJson.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace VstTest;

// The face hands out a pointer to its own buffer and returns the length. The bytes are copied at
// once and by length: a compressed chunk may contain zero bytes, and a later call may replace the
// buffer.
std::string chunkOf(AEffect* record)
{
    void* data = nullptr;
    const auto size = dispatch(record, effGetChunk, 0, 0, &data);
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The length travels in the value argument, without a terminator. The answer tells what happened:
// 0 when the text was dealt with on the UI thread, 1 when it was only published for a later tick.
intptr_t setChunk(AEffect* record, const std::string& text)
{
    return dispatch(record, effSetChunk, 0, static_cast<intptr_t>(text.size()), const_cast<char*>(text.data()));
}

/** The same, from a thread that is not the UI thread. */
intptr_t setChunkFromHostThread(AEffect* record, const std::string& text)
{
    // Starts at -1, which is neither of the two answers. The join makes the result readable here
    // without further locking.
    intptr_t answer = -1;
    std::thread([&] { answer = setChunk(record, text); }).join();
    return answer;
}

const std::string placeholder = R"({"isDummy":true, "unused":"----------------------------------------"})";

TEST_F(VstFixture, WithoutEngineStateTheHostGetsTheSixtyNineBytePlaceholder)
{
    ASSERT_EQ(placeholder.size(), 69u);
    struct Case
    {
        bool withEngine;
        bool emptyState;
        const char* why;
    };
    // The emptyState of the first row has no effect, as there is no engine to set it on.
    for (const Case& c : {Case{false, false, "no engine"}, Case{true, true, "an engine whose state text is {}"}})
    {
        EffectSetup setup;
        setup.withEngine = c.withEngine;
        AEffect* record = open(setup);
        if (c.withEngine)
            engine()->emptyState = c.emptyState;
        EXPECT_EQ(chunkOf(record), placeholder) << c.why;
        closeEffect();
    }
}

TEST_F(VstFixture, ThePlaceholderAndTextsUnderThreeBytesLoadTheDefaultState)
{
    AEffect* record = open();
    // The lengths are 69, 2, 1 and 0 bytes, so "{}" is the longest text that counts as too short
    // to be a state.
    for (const std::string& text : {placeholder, std::string("{}"), std::string("x"), std::string()})
    {
        engine()->stateValue = "changed";
        const int loads = face()->defaultStateLoads;
        EXPECT_EQ(setChunk(record, text), 0) << '"' << text << '"';
        EXPECT_EQ(face()->defaultStateLoads, loads + 1) << '"' << text << '"';
        EXPECT_EQ(engine()->stateValue, "default");
    }
    // The default state is loaded by a route of its own: none of the four texts was handed to the
    // engine as a state.
    EXPECT_EQ(engine()->setStateCalls, 0);
}

TEST_F(VstFixture, AChunkRoundTripsPlainAndCompressed)
{
    for (const bool compressed : {false, true})
    {
        EffectSetup setup;
        setup.description =
            std::string(R"({"name":"Test","numOutputs":2,"useCompression":)") + (compressed ? "true" : "false") + "}";
        AEffect* record = open(setup);
        engine()->stateValue = "a saved sound";
        const std::string chunk = chunkOf(record);
        // A zlib stream with the usual 32 KB window begins with the byte 0x78, which is 'x'; plain
        // JSON begins with its brace.
        EXPECT_EQ(chunk.front(), compressed ? 'x' : '{') << chunk;

        // Changed in between, so the expectation below can only hold if the chunk was really
        // loaded.
        engine()->stateValue = "something else";
        EXPECT_EQ(setChunk(record, chunk), 0);
        EXPECT_EQ(engine()->stateValue, "a saved sound") << (compressed ? "compressed" : "plain");
        closeEffect();
    }
}

TEST_F(VstFixture, AChunkSetOffTheUiThreadIsAppliedWithNoEditorOpen)
{
    AEffect* record = open();
    const std::string first = R"({"value":"first"})";
    const std::string second = R"({"value":"second"})";

    // There is one place for a waiting text, not a queue: the second publication replaces the
    // first before any tick has seen it, so the engine is set once.
    EXPECT_EQ(setChunkFromHostThread(record, first), 1);
    EXPECT_EQ(setChunkFromHostThread(record, second), 1);
    EXPECT_EQ(engine()->stateValue, "initial") << "only published so far";
    // Saving must not depend on the tick: a host that sets a state and reads it back at once would
    // otherwise save the engine's old one.
    EXPECT_EQ(chunkOf(record), second) << "while it waits the host gets back the state it set";

    tick();
    EXPECT_EQ(engine()->stateValue, "second");
    EXPECT_EQ(engine()->setStateCalls, 1) << "the first text was replaced, never applied";
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 1) << "the host re-reads what changed";
    tick(3);
    EXPECT_EQ(engine()->setStateCalls, 1);
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 1);
}

TEST_F(VstFixture, AChunkSetOnTheUiThreadAppliesThePendingTextFirstThenItsOwn)
{
    AEffect* record = open();
    setChunkFromHostThread(record, R"({"value":"pending"})");
    // The waiting text is older, so it has to go first. Left for the next tick, it would overwrite
    // "direct" with the state the host set before.
    EXPECT_EQ(setChunk(record, R"({"value":"direct"})"), 0);
    EXPECT_EQ(engine()->setStateCalls, 2);
    EXPECT_EQ(engine()->stateValue, "direct");
    tick();
    EXPECT_EQ(engine()->setStateCalls, 2) << "nothing was left pending";
}

TEST_F(VstFixture, AChunkPublishedWhileAnotherIsAppliedWaitsForTheNextTick)
{
    AEffect* record = open();
    std::thread writer;
    std::atomic<bool> writerStarted{false};
    bool spawned = false;
    engine()->onSetState = [&] {
        // The hook runs again for the second text. Without this guard it would start another
        // writer, which would publish once more and not be joined.
        if (spawned)
            return;
        spawned = true;
        // The host's thread publishes a newer text while the UI thread is busy with
        // this one; it must wait for the UI thread to leave before freeing anything.
        writer = std::thread([&] {
            writerStarted = true;
            EXPECT_EQ(setChunk(record, R"({"value":"newer"})"), 1);
        });
        // Waits until the writer runs, and the sleep then gives it time to get into setChunk while
        // this apply is still going on. That overlap is made likely, not certain; the expectations
        // hold either way.
        while (!writerStarted)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };

    setChunkFromHostThread(record, R"({"value":"earlier"})");
    tick();
    // Joined after the tick and not inside the hook: the writer may be waiting for the UI thread
    // to leave the apply, and joining there would make each wait for the other.
    writer.join();
    EXPECT_EQ(engine()->stateValue, "earlier");
    tick();
    EXPECT_EQ(engine()->stateValue, "newer");
    EXPECT_EQ(engine()->setStateCalls, 2);
}

TEST_F(VstFixture, DeeplyNestedChunksAreRefusedAndTheEngineKeepsItsState)
{
    using TestSupport::nestedJson;
    AEffect* record = open();
    engine()->stateValue = "kept";
    for (const std::size_t depth : {std::size_t{50000}, std::size_t{300000}})
    {
        const std::string plain = nestedJson(depth);
        // The compressed form is tried as well because a small chunk can unpack into a very deep
        // text, so the limit has to hold for what comes out.
        const auto compressed = Tamber::Zlib::compress(plain);
        ASSERT_TRUE(compressed.has_value());
        for (const std::string& chunk : {plain, *compressed})
        {
            SCOPED_TRACE(std::to_string(depth) + (chunk == plain ? " plain" : " compressed"));
            EXPECT_EQ(setChunk(record, chunk), 0);
            // The answer is 1 even for a text that will be refused: off the UI thread it is only
            // published, and the refusal happens in the tick.
            EXPECT_EQ(setChunkFromHostThread(record, chunk), 1);
            tick();
            EXPECT_EQ(engine()->stateValue, "kept");
            EXPECT_EQ(engine()->setStateCalls, 0);
            // A refused chunk is not treated like the placeholder: it must not reset the sound to
            // the default state.
            EXPECT_EQ(face()->defaultStateLoads, 0);
        }
    }
    EXPECT_NE(chunkOf(record).find("kept"), std::string::npos);

    // The whole chunk counts: its top object is the first of the hundred levels.
    EXPECT_EQ(setChunk(record, R"({"value":"too deep","nest":)" + nestedJson(100) + "}"), 0);
    EXPECT_EQ(engine()->stateValue, "kept");
    EXPECT_EQ(setChunk(record, R"({"value":"hundred levels","nest":)" + nestedJson(99) + "}"), 0);
    EXPECT_EQ(engine()->stateValue, "hundred levels");
}

TEST_F(VstFixture, WithoutAnEngineAStateIsKeptAsItCameAndAnythingElseLeavesItAlone)
{
    // The data a state was saved with is missing: the host's state stays the host's, and
    // goes back to it as it came. The rows are given in turn, each onto what the ones
    // before left.
    EffectSetup setup;
    setup.withEngine = false;
    AEffect* record = open(setup);
    const std::string state = R"({"value":"saved where the data was"})";
    const std::string compressed = *Tamber::Zlib::compress(state);
    struct Case
    {
        const char* given;
        std::string text;
        std::string keptSince; ///< what the host gets back afterwards
    };
    // Rows that are no state expect the text of the first row, the last one worth keeping. The
    // compressed state is given back as the compressed bytes, not unpacked, and the placeholder
    // replaces what was kept like any other object.
    const Case cases[] = {
        {"a state", state, state},
        {"a text that is no JSON", "not a saved state {\"path\": [", state},
        {"a JSON array", "[1, 2, 3]", state},
        {"a state cut short", state.substr(0, state.size() / 2), state},
        {"a compressed state", compressed, compressed},
        {"the placeholder of an instance without state", placeholder, placeholder},
    };
    for (const bool fromHostThread : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.given) + (fromHostThread ? ", from a host thread" : ""));
            if (fromHostThread)
            {
                setChunkFromHostThread(record, c.text);
                tick();
            }
            else
            {
                setChunk(record, c.text);
            }
            // Compared inside EXPECT_TRUE, so a failure does not print the texts, some of which
            // are binary. The second read shows that handing a state out does not use it up.
            EXPECT_TRUE(chunkOf(record) == c.keptSince);
            EXPECT_TRUE(chunkOf(record) == c.keptSince) << "read twice";
        }

    // A state over the bounds on what a state may build was a document up to them.
    std::string large = R"({"values":[0)";
    // Every value takes at least its slot in the array: this many take more than the bound.
    for (std::size_t i = 0; i < Tamber::maxJsonTreeBytes / sizeof(picojson::value); ++i)
        large += ",0";
    // The leading 0 makes one element more than the rounded-down quotient, enough to pass the
    // bound. With a bound of 100 bytes and slots of 16, six more zeros give seven elements, or 112
    // bytes.
    large += "]}";
    setChunk(record, large);
    EXPECT_TRUE(chunkOf(record) == large);
}

TEST_F(VstFixture, AStateTheEngineDeclinesIsGivenBackUntilTheEngineTakesAnother)
{
    AEffect* record = open();
    engine()->stateValue = "playing";
    // Valid JSON within all limits, but without the "value" the test engine knows, so it is the
    // engine that turns it down and not the parser.
    const std::string declined = R"({"later":"a state of a later version"})";
    setChunk(record, declined);
    EXPECT_EQ(engine()->stateValue, "playing") << "the engine plays on as it was";
    EXPECT_EQ(chunkOf(record), declined);
    ASSERT_EQ(alerts.count(), 1u) << "an engine that declines in silence is not left silent";
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(alerts.alerts().back().message.rfind("This preset could not be loaded.", 0), 0u);

    engine()->stateValue = "edited";
    EXPECT_NE(chunkOf(record).find("edited"), std::string::npos) << "once the engine changes, its own state goes out";
    // Goes back to the very state in which the text was declined. Comparing states alone would now
    // bring the declined text back, so it must have been discarded when the change was noticed.
    engine()->stateValue = "playing";
    EXPECT_NE(chunkOf(record).find("playing"), std::string::npos) << "and the kept one is gone";

    // Declined once more so that a text is being kept when the engine accepts the next one; the
    // accepted state has to replace it.
    setChunk(record, declined);
    setChunk(record, R"({"value":"taken"})");
    EXPECT_EQ(engine()->stateValue, "taken");
    EXPECT_NE(chunkOf(record).find("taken"), std::string::npos);
}

TEST_F(VstFixture, AfterCloseChunksAreRefusedButStillHandedOut)
{
    AEffect* record = open();
    // Calls onClose directly and not through effClose, so the record still exists and can be asked
    // afterwards.
    face()->onClose();
    EXPECT_EQ(setChunk(record, R"({"value":"late"})"), 0);
    // Before the close this thread would be answered with 1; now nothing is published, as no later
    // tick should apply it.
    EXPECT_EQ(setChunkFromHostThread(record, R"({"value":"late"})"), 0);
    EXPECT_EQ(engine()->stateValue, "initial");
    EXPECT_NE(chunkOf(record).find("initial"), std::string::npos);
}

TEST_F(VstFixture, UnderTheAaxWrapperChunksWithinTenMillisecondsAreServedFromTheLastOne)
{
    for (const bool aax : {true, false})
    {
        // The vendor is set before the effect opens, so the face can already ask for it during its
        // construction.
        host.vendor = aax ? "VST2AAX" : "Other";
        AEffect* record = open();
        // Counted from here, because opening may have read the state as well.
        const int before = engine()->getStateCalls;
        chunkOf(record);
        engine()->stateValue = "changed";
        const std::string second = chunkOf(record);
        EXPECT_EQ(engine()->getStateCalls - before, aax ? 1 : 2) << host.vendor;
        // Under the wrapper the second chunk must be the stale one, without "changed"; for another
        // host it must be fresh. The second read follows at once, well within the ten
        // milliseconds.
        EXPECT_EQ(second.find("changed") != std::string::npos, !aax) << host.vendor;
        closeEffect();
    }
}

TEST_F(VstFixture, StateFilesReportWhatReallyHappened)
{
    AEffect* record = open();
    (void)record;
    const std::string saved = folder.file("state.json");
    engine()->stateValue = "on disk";
    EXPECT_TRUE(face()->saveStateFile(saved));
    EXPECT_NE(folder.read("state.json").find("on disk"), std::string::npos);

    // The folder "missing" is not created, so opening the file for writing fails.
    const std::string unwritable = (folder.path() / "missing" / "state.json").string();
    EXPECT_FALSE(face()->saveStateFile(unwritable)) << "a file that could not be written is no success";

    engine()->stateValue = "current";
    EXPECT_FALSE(face()->loadStateFile((folder.path() / "nothing.json").string()));
    EXPECT_EQ(engine()->stateValue, "current") << "an unreadable file keeps the current state";
    EXPECT_EQ(face()->defaultStateLoads, 0);

    EXPECT_TRUE(face()->loadStateFile(saved));
    EXPECT_EQ(engine()->stateValue, "on disk");

    // Reading nothing and failing to read are kept apart: this file opens and yields zero bytes,
    // which counts as success and loads the default, while the absent file above returned false
    // and changed nothing.
    folder.write("empty.json", "");
    EXPECT_TRUE(face()->loadStateFile(folder.file("empty.json")));
    EXPECT_EQ(face()->defaultStateLoads, 1) << "a readable empty file is the default state";
}

TEST_F(VstFixture, TheHubsStateFileAndDataFolderEventsReachTheFace)
{
    open();
    Tamber::LocalEvents* hub = face()->getEvents();
    engine()->stateValue = "through the hub";
    // The event is handled before fire returns, so the state can be changed in the next line
    // without altering what was saved.
    hub->saveStateFile.fire(folder.file("hub.json"));
    engine()->stateValue = "other";
    hub->loadStateFile.fire(folder.file("hub.json"));
    EXPECT_EQ(engine()->stateValue, "through the hub");

    std::string dataFolder;
    // The string is passed by reference and the listener fills it in, which is how an event
    // without a return value gives an answer.
    hub->requestDataFolder.fire(dataFolder);
    EXPECT_EQ(dataFolder, folder.path().string());
}

TEST_F(VstFixture, ParameterEditsReachTheEngineAndOnlyAutomatableOnesTheHost)
{
    AEffect* record = open();
    Tamber::VstPlugin* plugin = face();
    (void)record;
    struct Case
    {
        int32_t index;
        bool answer;
        bool hostTold;
        const char* why;
    };
    // The engine has four parameters, 0 to 3, so 4 is the first index past the end.
    const Case cases[] = {
        {1, true, true, "automatable: the host's answer"},
        {2, true, false, "not automatable: true without telling the host"},
        {4, false, false, "outside the list"},
        {-1, false, false, "outside the list"},
    };
    for (const Case& c : cases)
    {
        host.edits.clear();
        engine()->engineEdits.clear();
        EXPECT_EQ(plugin->beginEdit(c.index), c.answer) << c.why;
        EXPECT_EQ(plugin->endEdit(c.index), c.answer) << c.why;
        EXPECT_EQ(host.edits.size(), c.hostTold ? 2u : 0u) << c.why;
        // One entry for the begin and one for the end. The engine is told about each parameter in
        // the list; whether the host hears of it as well depends on automation.
        EXPECT_EQ(engine()->engineEdits.size(), c.answer ? 2u : 0u) << c.why;
    }

    host.automations.clear();
    plugin->setParameterAutomated(1, 0.5f);
    plugin->setParameterAutomated(2, 0.25f);
    EXPECT_FLOAT_EQ(plugin->getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(plugin->getParameter(2), 0.25f) << "set, but the host is not told";
    ASSERT_EQ(host.automations.size(), 1u);
    EXPECT_EQ(host.automations[0].first, 1);

    // The two calls differ in the last argument and together take the count from one to two,
    // although parameter 2 is not automatable: this route does not apply the filter of
    // setParameterAutomated.
    plugin->automateHostParameter(2, 0.1f, true);
    plugin->automateHostParameter(2, 0.1f, false);
    EXPECT_EQ(host.automations.size(), 2u);
}

TEST_F(VstFixture, ParameterWritesAfterCloseAndOutsideTheEngineAreIgnored)
{
    AEffect* record = open();
    record->setParameter(record, 7, 0.5f);
    EXPECT_FLOAT_EQ(record->getParameter(record, 7), 0.0f);
    face()->onClose();
    record->setParameter(record, 0, 0.5f);
    EXPECT_FLOAT_EQ(record->getParameter(record, 0), 0.0f);
}

TEST_F(VstFixture, TheParameterDisplayIsThePercentageInThreeDigits)
{
    AEffect* record = open();
    struct Case
    {
        float value;
        const char* text;
    };
    // The percentage is cut off, not rounded: 0.056 is 5.6 percent and shows as 005.
    for (const Case& c : {Case{0.5f, "050"}, Case{0.0f, "000"}, Case{1.0f, "100"}, Case{0.056f, "005"}})
    {
        record->setParameter(record, 0, c.value);
        char text[kVstMaxParamStrLen] = {};
        dispatch(record, effGetParamDisplay, 0, 0, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(VstFixture, TheOneProgramIsNamedByTheEngineWithinTheAbisLength)
{
    AEffect* record = open();
    char name[64] = "long name to be replaced by the engine's name";
    dispatch(record, effSetProgramName, 0, 0, name);
    EXPECT_EQ(engine()->getProgramName(), name);

    engine()->setProgramName("A name longer than twenty-three bytes");
    char text[64];
    // Filled with a marker to show how far the face writes: the name is cut to kVstMaxProgNameLen
    // - 1 characters, its terminator takes the last place of the host's buffer, and the byte after
    // it must still be '#'.
    std::memset(text, '#', sizeof text);
    dispatch(record, effGetProgramName, 0, 0, text);
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(kVstMaxProgNameLen - 1));
    EXPECT_EQ(text[kVstMaxProgNameLen], '#') << "nothing written past the ABI's buffer";

    std::memset(text, '#', sizeof text);
    EXPECT_EQ(dispatch(record, effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_EQ(std::string(text, 5), "A nam");
    std::strcpy(text, "untouched");
    // There is one program, so index 1 is refused and the caller's text stays as it was.
    EXPECT_EQ(dispatch(record, effGetProgramNameIndexed, 1, 0, text), 0);
    EXPECT_STREQ(text, "untouched");
}

TEST_F(VstFixture, WithoutAnEngineTheOneProgramHasTheNameOfOneNoStateNamed)
{
    EffectSetup setup;
    setup.withEngine = false;
    AEffect* record = open(setup);
    char text[kVstMaxProgNameLen] = {};
    dispatch(record, effGetProgramName, 0, 0, text);
    EXPECT_STREQ(text, "Default");
    // Cleared so that the second "Default" must come from the indexed call and cannot be left over
    // from the first.
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(dispatch(record, effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_STREQ(text, "Default");
}

} // namespace
