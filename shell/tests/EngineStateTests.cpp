// State chunks, presets by name and the preset-changed handler of the engine.

#include "shell/tests/EngineTestSupport.h"

#include "framework/config/Configuration.h"

#include <thread>

namespace {

using namespace EngineTests;

const std::string placeholder = Tamber::VstPlugin::placeholderState;

std::string stateWithProgram(const std::string& name)
{
    return presetWithGain(name);
}

TEST_F(EngineFixture, AChunkBeforeAnyInstrumentOrStateIsThePlaceholder)
{
    makeEngine(false);
    EXPECT_EQ(chunk(), placeholder) << "no instrument yet";
    EXPECT_EQ(placeholder.size(), 69u);
    closeEngine();

    makeEngine(true, false);
    ASSERT_NE(instrument(), nullptr);
    EXPECT_FALSE(instrument()->hasState());
    EXPECT_EQ(chunk(), placeholder) << "a fresh instrument has nothing to save";
}

TEST_F(EngineFixture, ThePlaceholderAndTextsUnderThreeBytesLoadTheInitialTemplate)
{
    makeEngine();
    for (const std::string& text : {placeholder, std::string(), std::string("{}"), std::string("x")})
    {
        instrument()->setProgramName("changed");
        if (text.empty())
            dispatch(record, effSetChunk, 0, 0, nullptr);
        else
            setChunk(text);
        EXPECT_EQ(instrument()->getProgramName(), "Init") << '"' << text << '"';
    }
}

TEST_F(EngineFixture, AChunkRoundTripsThroughTheInstrument)
{
    makeEngine();
    instrument()->setProgramName("Saved");
    const std::string saved = chunk();
    ASSERT_NE(saved, placeholder);

    setChunk(stateWithProgram("Other"));
    EXPECT_EQ(instrument()->getProgramName(), "Other");
    setChunk(saved);
    EXPECT_EQ(instrument()->getProgramName(), "Saved");
    EXPECT_NE(engine->getModule("Gain"), nullptr);
}

TEST_F(EngineFixture, AChunkRoundTripBringsBackTheHostParametersAndTheirModules)
{
    makeEngine();
    record->setParameter(record, MixParameter, 0.2f);
    const std::string saved = chunk();

    record->setParameter(record, MixParameter, 0.7f);
    ASSERT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.7f);
    setChunk(saved);
    EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.2f) << "the module's value came back";
    EXPECT_FLOAT_EQ(engine->getParameter(MixParameter), 0.2f) << "the host value follows the module";
    EXPECT_FLOAT_EQ(engine->getParameter(LevelParameter), 0.2f) << "so does every parameter on the same target";
}

TEST_F(EngineFixture, ChunksSetOffTheUiThreadApplyOnlyTheLastOneAtTheNextTick)
{
    makeEngine();
    const std::string first = stateWithProgram("First");
    const std::string second = stateWithProgram("Second");
    intptr_t answers[2] = {};
    std::thread([&] {
        answers[0] = setChunk(first);
        answers[1] = setChunk(second);
    }).join();
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    EXPECT_EQ(instrument()->getProgramName(), "Init") << "only published so far";
    EXPECT_EQ(chunk(), second) << "while it waits the host gets back what it set";

    const auto loads = instrument()->getStateLoadCounter();
    tickFace();
    EXPECT_EQ(instrument()->getProgramName(), "Second");
    EXPECT_EQ(instrument()->getStateLoadCounter(), loads + 1) << "the first text was replaced, never applied";
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
    EXPECT_NE(chunk(), second) << "once applied the chunk is the instrument's state again";
}

TEST_F(EngineFixture, AChunkOnTheUiThreadOrTheDefaultStateDropsAWaitingOne)
{
    makeEngine();
    std::thread([&] { setChunk(stateWithProgram("Stale")); }).join();
    setChunk(stateWithProgram("Newer"));
    tickFace(2);
    EXPECT_EQ(instrument()->getProgramName(), "Newer") << "the older waiting state never comes back";

    std::thread([&] { setChunk(stateWithProgram("Stale")); }).join();
    engine->loadDefaultState();
    tickFace(2);
    EXPECT_EQ(instrument()->getProgramName(), "Init");
}

TEST_F(EngineFixture, APresetLoadedByNameIsNamedAfterItsFileAndAnnouncedOnce)
{
    makeEngine();
    run("var changes = 0; plugin.whenPresetChanged = function () { ++changes; };");
    int before = 0;
    int changed = 0;
    std::string nameWhenChanged;
    auto beforeLoad = engine->getPluginEvents()->beforePresetLoad.subscribe([&] { ++before; });
    auto presetChanged = engine->getPluginEvents()->presetChanged.subscribe([&] {
        ++changed;
        nameWhenChanged = instrument()->getProgramName();
    });

    engine->loadPreset("Folder/Lead.zntp", engine->getProject()->getMainExpansion(), false);
    EXPECT_EQ(instrument()->getProgramName(), "Lead");
    EXPECT_EQ(before, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(nameWhenChanged, "Lead") << "listeners hear of it after it has its name";
    EXPECT_EQ(run("changes"), "1");
    EXPECT_FALSE(instrument()->isProcessingSuspended()) << "the script call paused processing only while it ran";
}

TEST_F(EngineFixture, AFailingPresetScriptLeavesProcessingRunning)
{
    makeEngine();
    run("plugin.whenPresetChanged = function () { throw new Error('no'); };");
    const std::size_t before = alerts.count();
    engine->loadPreset("Init.zntp", engine->getProject()->getMainExpansion(), false);
    EXPECT_FALSE(instrument()->isProcessingSuspended());
    EXPECT_EQ(alerts.count(), before) << "the optional callback fails silently";
}

TEST_F(EngineFixture, AQuickSlotKeepsTheProgramAndItsStateInTheConfiguration)
{
    makeEngine();
    Tamber::Configuration* configuration = engine->getConfiguration();
    ASSERT_NE(configuration, nullptr);
    instrument()->setProgramName("Quick");
    engine->getPluginEvents()->quickSlotSave.fire("Slot A");
    EXPECT_EQ(configuration->getString("Slot A"), "Quick");
    EXPECT_NE(configuration->getString("Slot A.state").find("@ZntInstrument"), std::string::npos);

    instrument()->setProgramName("Elsewhere");
    engine->getPluginEvents()->quickSlotLoad.fire("Slot A");
    EXPECT_EQ(instrument()->getProgramName(), "Slot A");
}

} // namespace
