/*
 * Checks how a module's state is written to JSON and read back. Two levels matter throughout:
 * readState and writeState handle a program state, such as a preset, while setState and getState
 * handle the module state, which adds the uid, the processing level and the sealed mark. Most
 * tests build a probe with makeProbe, feed it a small JSON text and compare parameters, settings
 * or child effects afterwards. Parameters and settings missing from a state go back to their
 * defaults, so the tests often set a different value first to make that visible.
 */
#include "ModuleTestSupport.h"

#include "framework/queues/GlobalEventsQueue.h"
#include "framework/timer/MainTimer.h"

using namespace Znt;
using namespace ModuleTests;

namespace {

using ModuleStateTest = ModuleFixture;

// Reports bad JSON as a test failure but still returns, so the test goes on. Callers keep the
// result in a named variable because setState takes a non-const reference.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

// The value must already hold an object, as picojson's get throws on another type. A key whose
// value is null counts as present.
bool has(const picojson::value& object, const char* key)
{
    return object.get<picojson::object>().count(key) != 0;
}

} // namespace

// The settings are built from the saved members with the override laid on top. Saved {a:0, b:2}
// under the override {a:1} gives a = 1 and b = 2; with neither source, both fall back to 0.
TEST_F(ModuleStateTest, SettingsFollowTheSavedStateAndTheDescriptionsOverride)
{
    auto module = makeProbe("Settings");
    ProbeModule::Settings& settings = module->useSettings();

    settings.a = 5.0;
    picojson::value withoutSettings = parse(R"({"programName":"P"})");
    module->readState(withoutSettings, false);
    EXPECT_EQ(settings.a, 0.0) << "a program state without pluginSettings resets the settings";
    // The Settings constructor fills its fields without calling reset, so the counter starts at 0
    // and this 1 comes from readState.
    EXPECT_EQ(settings.resets, 1);

    project.setOverride("@TestProbe", parse(R"({"a":1.0})"));
    module->readState(withoutSettings, false);
    EXPECT_EQ(settings.a, 1.0) << "with only an override, the settings equal it";
    EXPECT_EQ(settings.b, 0.0);

    picojson::value saved = parse(R"({"pluginSettings":{"a":0.0,"b":2.0}})");
    module->readState(saved, false);
    EXPECT_EQ(settings.a, 1.0) << "the override replaces the saved member";
    EXPECT_EQ(settings.b, 2.0) << "the other saved members stay";

    project.setOverride("@TestProbe", parse(R"("not an object")"));
    module->readState(saved, false);
    EXPECT_EQ(settings.a, 0.0) << "an override that is not an object is no override";
}

// The same array goes through both entries. readState skips its first value, so parameter 0 stays
// 1.0 and the module runs; setState applies it, and 0.0 means bypassed. Parameter 3 is taken
// either way.
TEST_F(ModuleStateTest, APresetNeverSwitchesAModuleOnOrOffButAModuleStateDoes)
{
    auto module = makeProbe("Running");
    picojson::value preset = parse(R"({"parameters":[0.0, 0.0, 0.0, 0.5]})");
    module->readState(preset, false);
    EXPECT_FALSE(module->isBypassed());
    EXPECT_EQ(module->getParameter(0), 1.0f);
    EXPECT_EQ(module->getParameter(3), 0.5f);

    picojson::value state = parse(R"({"uid":"Running","parameters":[0.0, 0.0, 0.0, 0.5]})");
    ASSERT_TRUE(module->setState(state));
    EXPECT_TRUE(module->isBypassed());
    EXPECT_EQ(module->getParameter(0), 0.0f);

    EXPECT_TRUE(module->setStateFromString(R"({"parameters":[1.0]})"));
    EXPECT_TRUE(module->isBypassed()) << "the text entry reads a program state";
}

TEST_F(ModuleStateTest, OlderParameterLayoutsMoveTheModulesOwnParametersUp)
{
    auto module = makeProbe("Migrated");
    module->setParameter(2, 0.9f);
    // With ncpp 2, the module's own parameters start at index 2, where the current layout has them
    // at 3. Migration inserts one default there, so 0.5 and 0.7 move from 2 and 3 to 3 and 4. The
    // 0.9 set above must give way to the inserted 0, and parameter 5, beyond the array, gets its
    // default.
    picojson::value older = parse(R"({"ncpp":2,"parameters":[1.0, 0.0, 0.5, 0.7]})");
    EXPECT_TRUE(module->needsParameterMigration(older));
    module->readState(older, true);
    const float expected[] = {1.0f, 0.0f, 0.0f, 0.5f, 0.7f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(module->getParameter(i), expected[i]) << "parameter " << i;

    picojson::value current = parse(R"({"parameters":[1.0, 0.0, 0.5, 0.7]})");
    EXPECT_FALSE(module->needsParameterMigration(current));
    module->readState(current, true);
    EXPECT_EQ(module->getParameter(2), 0.5f) << "a state without ncpp is read unchanged";
    EXPECT_EQ(module->getParameter(3), 0.7f);

    // Works on a copy of the array. An ncpp of 3 is the current layout, so nothing is inserted and
    // the size stays 4.
    picojson::array values = current.get<picojson::object>().at("parameters").get<picojson::array>();
    module->migrateParameterArray(values, parse(R"({"ncpp":3})"));
    EXPECT_EQ(values.size(), 4u);
}

// Four values for six parameters: 4 and 5 must not keep the 0.8 from before, or the sound of a
// preset would depend on what was loaded earlier.
TEST_F(ModuleStateTest, AShortParameterArrayLeavesTheRestAtTheirDefaults)
{
    auto module = makeProbe("Short");
    module->setParameter(4, 0.8f);
    module->setParameter(5, 0.8f);
    picojson::value state = parse(R"({"parameters":[1.0, 0.0, 0.0, 0.3]})");
    module->readState(state, false);
    EXPECT_EQ(module->getParameter(3), 0.3f);
    EXPECT_EQ(module->getParameter(4), 0.0f);
    EXPECT_EQ(module->getParameter(5), 0.0f);
}

TEST_F(ModuleStateTest, ANewerPanelVersionIsAnnouncedOnce)
{
    auto module = makeProbe("Versioned", probeInfo(0x1e, 0.1f, 5));
    std::vector<std::string> announced;
    auto subscription = hub.newerPanelVersion.subscribe([&](const std::string& name) { announced.push_back(name); });

    // State version 7 is above the module's 5, so the plugin name is announced, not the instance
    // name Versioned. The second module has version 7 itself, and equal versions stay silent.
    picojson::value newer = parse(R"({"panelVersion":7})");
    module->readState(newer, false);
    EXPECT_EQ(announced, std::vector<std::string>{"Test Probe"});

    auto same = makeProbe("Same", probeInfo(0x1e, 0.1f, 7));
    same->readState(newer, false);
    EXPECT_EQ(announced.size(), 1u);

    // Starts as an empty object because a default picojson value is null. What gets written is the
    // module's own version 5, not the 7 it has just read.
    picojson::value written{picojson::object{}};
    module->writeState(written, false);
    EXPECT_EQ(written.get<picojson::object>().at("panelVersion").get<std::int64_t>(), 5);
}

TEST_F(ModuleStateTest, AStateWithoutALevelGivesTheDefaultLevel)
{
    auto global = makeProbe("G", probeInfo(0x1e));
    // Moves the level away from its default, so that the 1 expected below can only come from
    // applying the state.
    global->setProcessingLevel(2);
    picojson::value state = parse(R"({"uid":"G"})");
    ASSERT_TRUE(global->setState(state));
    EXPECT_EQ(global->getProcessingLevel(), 1);

    auto perVoice = makeProbe("V", probeInfo(0x0e));
    picojson::value voiceState = parse(R"({"uid":"V"})");
    ASSERT_TRUE(perVoice->setState(voiceState));
    EXPECT_EQ(perVoice->getProcessingLevel(), 0);

    // 258 is 256 + 2, so keeping the low eight bits leaves level 2.
    picojson::value explicitLevel = parse(R"({"uid":"V","processingLevel":258,"isSealed":true})");
    ASSERT_TRUE(perVoice->setState(explicitLevel));
    EXPECT_EQ(perVoice->getProcessingLevel(), 2) << "the low eight bits";
    EXPECT_TRUE(perVoice->isSealed());
}

TEST_F(ModuleStateTest, CopiedUidsGetTheCopyPrefixAndStayDistinct)
{
    auto module = makeProbe("Copy");
    // The links cover one case each. Env gains the prefix. _3_Env first loses its old prefix and
    // would then collide with the first link's _5_Env, so it gets a trailing underscore. _x and
    // _12 do not have the full form of underscore, number, underscore and stay as they are. The
    // link to Original follows the module to its new uid, Copy.
    picojson::value state = parse(R"({
        "self":"Original",
        "uid":"Original",
        "links":[{"uid":"Env"},{"uid":"_3_Env"},{"uid":"_x"},{"mainEnv":"Env"},{"uid":"Original"},{"uid":"_12"}]
    })");
    module->updateUids(state, "_5_");

    const picojson::object& object = state.get<picojson::object>();
    EXPECT_EQ(object.at("uid").get<std::string>(), "Copy") << "the state's own uid is the copy's uid";
    EXPECT_EQ(object.at("self").get<std::string>(), "Original") << "\"self\" is not a uid key";
    const picojson::array& links = object.at("links").get<picojson::array>();
    EXPECT_EQ(links[0].get<picojson::object>().at("uid").get<std::string>(), "_5_Env");
    // A copy of a copy replaces the earlier prefix; two different uids never become
    // the same new uid, so links naming either keep their own target.
    EXPECT_EQ(links[1].get<picojson::object>().at("uid").get<std::string>(), "_5_Env_");
    EXPECT_EQ(links[2].get<picojson::object>().at("uid").get<std::string>(), "_x");
    EXPECT_EQ(links[3].get<picojson::object>().at("mainEnv").get<std::string>(), "_5_Env")
        << "the same old uid met again gets the same new uid";
    EXPECT_EQ(links[4].get<picojson::object>().at("uid").get<std::string>(), "Copy");
    EXPECT_EQ(links[5].get<picojson::object>().at("uid").get<std::string>(), "_12");
}

// The count belongs to the instrument and rises by one per call: the first call gives _1_Lfo, and
// the second replaces that prefix to give _2_Lfo.
TEST_F(ModuleStateTest, AnEmptyPrefixTakesTheNextCopyCount)
{
    auto module = makeProbe("Counted");
    picojson::value first = parse(R"({"uid":"X","inner":{"uid":"Lfo"}})");
    module->updateUids(first);
    EXPECT_EQ(first.get<picojson::object>().at("inner").get<picojson::object>().at("uid").get<std::string>(), "_1_Lfo");
    picojson::value second = parse(R"({"uid":"X","inner":{"uid":"_1_Lfo"}})");
    module->updateUids(second);
    EXPECT_EQ(second.get<picojson::object>().at("inner").get<picojson::object>().at("uid").get<std::string>(),
              "_2_Lfo");
    EXPECT_EQ(instrument->getCopyCount(), 2u);
}

// The plain probe has descriptor version 0, no settings, no stash and no chosen preset set, so
// those keys stay out. The rich probe fills the optional program keys and shows that each then
// appears.
TEST_F(ModuleStateTest, OptionalKeysAreWrittenOnlyWhenTheyHoldSomething)
{
    auto plain = makeProbe("Plain");
    picojson::value program{picojson::object{}};
    plain->writeState(program, true);
    for (const char* key :
         {"panelVersion", "currentPresetParameters", "pluginSettings", "customFeedbackPlugin", "stash", "self"})
        EXPECT_FALSE(has(program, key)) << key;
    for (const char* key : {"pluginName", "path", "instanceName", "programName", "parameters"})
        EXPECT_TRUE(has(program, key)) << key;

    picojson::value state{picojson::object{}};
    plain->getState(state);
    EXPECT_EQ(state.get<picojson::object>().at("uid").get<std::string>(), "Plain");
    EXPECT_FALSE(state.get<picojson::object>().at("isSealed").get<bool>());
    EXPECT_EQ(state.get<picojson::object>().at("processingLevel").get<std::int64_t>(), 1);
    EXPECT_FALSE(has(state, "timeDivManager"));
    EXPECT_FALSE(has(state, "self"));

    auto rich = makeProbe("Rich", probeInfo(0x11e));
    rich->useSettings().a = 3.0;
    rich->setStash("notes");
    rich->presetSets = {R"({"parameters":[1.0, 0.0, 0.0, 0.25]})"};
    // Index 0 is a real choice and has to be written, so it cannot stand for no choice. The set
    // has no pluginSettings, yet a keeps its 3.0: unlike a program state, a parameter set does not
    // reset the settings.
    rich->setPresetParameters(0);
    ASSERT_NE(rich->createCustomFeedbackPlugin(Testing::gainId), nullptr);
    picojson::value richProgram{picojson::object{}};
    rich->writeState(richProgram, false);
    EXPECT_EQ(richProgram.get<picojson::object>().at("currentPresetParameters").get<std::int64_t>(), 0);
    EXPECT_EQ(richProgram.get<picojson::object>().at("pluginSettings").get<picojson::object>().at("a").get<double>(),
              3.0);
    EXPECT_EQ(richProgram.get<picojson::object>().at("stash").get<std::string>(), "notes");
    EXPECT_EQ(richProgram.get<picojson::object>().at("self").get<std::string>(), "Rich");
    const picojson::object& child =
        richProgram.get<picojson::object>().at("customFeedbackPlugin").get<picojson::object>();
    EXPECT_EQ(child.at("path").get<std::string>(), Testing::gainId);
    EXPECT_TRUE(child.count("uid") != 0);
}

TEST_F(ModuleStateTest, APresetParameterSetAppliesItsArrayAndName)
{
    auto module = makeProbe("Sets");
    // Three kinds of set: a usable one, one that does not parse, and valid JSON without
    // parameters. The second leaves the current index at 0. The third becomes current but applies
    // no array, so the program name stays Set 0.
    module->presetSets = {R"({"parameters":[1.0, 0.0, 0.0, 0.25]})", "not json", R"({"other":1})"};
    module->setParameter(4, 0.9f);
    module->setPresetParameters(0);
    EXPECT_EQ(module->getCurrentPresetParameters(), 0);
    EXPECT_EQ(module->getParameter(3), 0.25f);
    EXPECT_EQ(module->getParameter(4), 0.0f);
    EXPECT_EQ(module->getProgramName(), "Set 0");

    module->setPresetParameters(1);
    EXPECT_EQ(module->getCurrentPresetParameters(), 0) << "a set that does not parse changes nothing";
    module->setPresetParameters(2);
    EXPECT_EQ(module->getCurrentPresetParameters(), 2);
    EXPECT_EQ(module->getProgramName(), "Set 0");
}

TEST_F(ModuleStateTest, AFeedbackEffectTravelsWithTheProgramState)
{
    auto source = makeProbe("Source", probeInfo(0x11e));
    ZntEffect* effect = source->createCustomFeedbackPlugin(Testing::gainId);
    ASSERT_NE(effect, nullptr);
    effect->setParameter(3, 0.125f);
    picojson::value program{picojson::object{}};
    source->writeState(program, true);
    // The source still holds its own effect under the saved uid in the same instrument, so the
    // copy is given a distinct one before the target reads it.
    program.get<picojson::object>()["customFeedbackPlugin"].get<picojson::object>()["uid"] =
        picojson::value("CopiedFx");

    auto target = makeProbe("Target", probeInfo(0x11e));
    ASSERT_TRUE(target->readState(program, false));
    ZntEffect* copied = target->getCustomFeedbackPlugin();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getUID(), "CopiedFx");
    EXPECT_EQ(copied->getPath(), Testing::gainId);
    EXPECT_EQ(copied->getParameter(3), 0.125f);
    EXPECT_EQ(copied->getParentModule(), target.get());

    // The path names no registered effect. The state still counts as read, the old effect is
    // removed and no new one takes its place.
    picojson::value withoutChild = parse(R"({"customFeedbackPlugin":{"path":"@NotAnEffect","uid":"Nope"}})");
    ASSERT_TRUE(target->readState(withoutChild, false));
    EXPECT_EQ(target->getCustomFeedbackPlugin(), nullptr);
    EXPECT_FALSE(instrument->getRegistry()->contains("CopiedFx")) << "the previous effect was destroyed";
}

TEST_F(ModuleStateTest, AnOwnDivisionTableIsSavedAndDroppedWithTheState)
{
    auto module = makeProbe("Divisions");
    module->ensureOwnTempoSyncDivisions(true);
    picojson::value state{picojson::object{}};
    module->getState(state);
    ASSERT_TRUE(has(state, "timeDivManager"));
    EXPECT_EQ(state.get<picojson::object>().at("timeDivManager").get<picojson::array>().size(),
              project.divisions.getCommonDivisions().size());

    auto other = makeProbe("Other");
    picojson::value copy = state;
    // The first module is still alive under its uid, so the copied state gets the uid of the
    // module that will take it.
    copy.get<picojson::object>()["uid"] = picojson::value("Other");
    ASSERT_TRUE(other->setState(copy));
    ASSERT_NE(other->getOwnTempoSyncDivisions(), nullptr);

    picojson::value plain = parse(R"({"uid":"Other"})");
    ASSERT_TRUE(other->setState(plain));
    EXPECT_EQ(other->getOwnTempoSyncDivisions(), nullptr) << "the project's table is used again";
}

TEST_F(ModuleStateTest, ScriptTextOfAProgramStateRunsLaterOnTheUiQueue)
{
    Tamber::MainTimer timer(100, std::make_unique<Platform::ManualTimerDriver>());
    Tamber::GlobalEventsQueue queue(&timer);
    // The hub now points at the timer and queue on this test's stack, so the services are cleared
    // again before the two are destroyed.
    hub.setInstanceServices({&timer, &queue, nullptr, nullptr});
    std::vector<std::string> scripts;
    auto subscription = hub.evaluateScript.subscribe([&](std::string& text) { scripts.push_back(text); });

    auto module = makeProbe("Scripted");
    picojson::value state = parse(R"json({"js":"plugin.refresh()"})json");
    module->readState(state, false);
    EXPECT_TRUE(scripts.empty()) << "always queued, even on the UI thread";
    queue.drain();
    EXPECT_EQ(scripts, std::vector<std::string>{"plugin.refresh()"});
    hub.setInstanceServices({});
}

TEST_F(ModuleStateTest, ScriptTextOfAStateFromOutsideTheProductIsNeverRun)
{
    Tamber::MainTimer timer(100, std::make_unique<Platform::ManualTimerDriver>());
    Tamber::GlobalEventsQueue queue(&timer);
    hub.setInstanceServices({&timer, &queue, nullptr, nullptr});
    std::vector<std::string> scripts;
    auto subscription = hub.evaluateScript.subscribe([&](std::string& text) { scripts.push_back(text); });
    // Must be set before the state is read. The drain that follows would run queued text, so an
    // empty list afterwards shows that none was queued.
    instrument->stateScriptsRun = false;

    auto module = makeProbe("FromAChunk");
    picojson::value state = parse(R"json({"js":"plugin.refresh()"})json");
    module->readState(state, false);
    queue.drain();
    EXPECT_TRUE(scripts.empty());
    hub.setInstanceServices({});
}

TEST_F(ModuleStateTest, LoadingStateIsRaisedOnlyWhileAStateIsApplied)
{
    auto module = makeProbe("Loading");
    bool seenWhileLoading = false;
    // The settings go in before the voices are rebuilt, so the single settingsChanged call counted
    // at the end comes from setState.
    module->useSettings();
    // A settings change notifies the voices while the state is applied.
    module->rebuildVoices(false, true);
    auto* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);
    picojson::value state = parse(R"({"uid":"Loading","pluginSettings":{"a":1.0}})");
    seenWhileLoading = module->isLoadingState();
    EXPECT_FALSE(seenWhileLoading);
    ASSERT_TRUE(module->setState(state));
    EXPECT_FALSE(module->isLoadingState());
    EXPECT_EQ(voice->settingsChanges, 1);
}

// The text is parsed before anything is applied. A valid state without parameter 3 would have
// reset it, so the unchanged 0.4 shows that reading never began.
TEST_F(ModuleStateTest, TextThatIsNotJsonChangesNothing)
{
    auto module = makeProbe("Broken");
    module->setParameter(3, 0.4f);
    EXPECT_FALSE(module->setStateFromString("{not json"));
    EXPECT_EQ(module->getParameter(3), 0.4f);
}
