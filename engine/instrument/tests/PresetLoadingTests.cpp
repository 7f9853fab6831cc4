/*
 * Drives an instrument over a project loaded from a temporary folder and checks what presets, host
 * documents and tuning settings do to it. The fixture lays down a product with one factory preset
 * and three parameters; load() then builds host, project, context and instrument on top of one
 * another, and can be called again with other description keys. The folder, event hub, queue and
 * engine outlive such a rebuild, so files, subscriptions and recorded values carry over. Script
 * text is recorded through a hub event and looked at after the queue is drained.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/BackgroundSampleLoader.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/config/Configuration.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "framework/timer/MainTimer.h"
#include "platform/TimerDriver.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;

namespace {

// A preset document with one layer and an effect whose program state carries script text.
const char* leadPreset = R"json({"path":"@ZntInstrument","uid":"Instrument",
    "layers":[{"path":"@ZntLayer","uid":"Lead","oscs":[{"path":"@TestSine","uid":"Lead.sine"}]}],
    "fxs":{"a":[{"path":"@TestGain","uid":"Fx","js":"plugin.refresh()"}]}})json";

// An engine that keeps its host values.
struct ValueEngine : Znt::InstrumentEngine
{
    // The cast turns a negative index into a huge one, so it reads as 0 like an index past the
    // end.
    float getEngineParameter(int index) override
    {
        return static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : 0.0f;
    }
    void setEngineParameter(int index, float value) override
    {
        // Slots skipped while growing hold -1, which lies outside the normalised 0 to 1, so a test
        // can tell an unwritten slot from one set to its default.
        if (static_cast<std::size_t>(index) >= values.size())
            values.resize(static_cast<std::size_t>(index) + 1, -1.0f);
        values[static_cast<std::size_t>(index)] = value;
    }
    void reportToHost(int) override {}
    void requestHostDisplayRefresh() override {}
    void sendEditGesture(int) override {}
    std::vector<float> values;
};

// An instrument over a loaded project: the product's expansion "ABCD" in a folder
// with a preset and a parameter list, and the user's data folder around it.
class PresetLoadingTest : public TestSupport::UiThreadTest
{
protected:
    void SetUp() override
    {
        UiThreadTest::SetUp();
        Znt::Testing::startWithFreshRegistry();
        folder.write("product/contentDescription.json", ProjectFixtures::contentDescription("Vantor", "VNTQ", "ABCD"));
        folder.write("product/presets/Lead.zntp", leadPreset);
        folder.write("product/parameters.json", R"([{"id":"A"},{"id":"B"},{"id":"C"}])");
        // A loadable preset outside the product folder: its content is the same as the factory
        // preset's, so a refusal is due to the path and not to the document.
        folder.write("secret.zntp", leadPreset);
        timer = std::make_unique<Tamber::MainTimer>(100, std::make_unique<Platform::ManualTimerDriver>());
        queue = std::make_unique<Tamber::GlobalEventsQueue>(timer.get());
        // The hub is handed plain pointers to the timer and the queue, so both must exist first;
        // TearDown clears them before the fixture's members are destroyed.
        hub.setInstanceServices({timer.get(), queue.get(), nullptr, nullptr});
        // Subscribed before the first load, so that no script run is missed.
        scripts = hub.evaluateScript.subscribe([this](std::string& text) { ranScripts.push_back(text); });
        load("");
    }

    void TearDown() override
    {
        // The reverse of the building order: the instrument was given the context, and the context
        // refers to the project.
        instrument.reset();
        context.reset();
        project.reset();
        hub.setInstanceServices({});
        Znt::setBackgroundSampleLoaderStarter(nullptr);
        Tamber::IExecutionner::executeAll(nullptr);
        UiThreadTest::TearDown();
    }

    /** The project loaded with a description with the extra keys, and a started instrument on it. */
    void load(const std::string& extraKeys)
    {
        // The old objects go first, from the top down. The project was given a pointer to the
        // host, so it must be gone before host is replaced below.
        instrument.reset();
        context.reset();
        project.reset();
        host = std::make_unique<ProjectFixtures::TestHost>(ProjectFixtures::description(extraKeys),
                                                           folder.path().string());
        project = std::make_unique<Znt::ZntProject>(&hub, host.get());
        project->loadProject(folder.file("product"));
        project->initParameters([](const std::string&, int) {});
        context = std::make_unique<Znt::ZntProjectContext>(*project);
        instrument = std::make_unique<BareInstrument>(&hub, context.get());
        instrument->start();
        // The engine belongs to the fixture and is not cleared here, so values from before a
        // second load stay in it.
        instrument->setEngine(&engine);
    }

    Znt::ZntExpansion* product() const { return project->getMainExpansion(); }

    // Returns everything recorded since ranScripts was last cleared, not just what this drain ran.
    std::vector<std::string> scriptsRunNow()
    {
        queue->drain();
        return ranScripts;
    }

    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
    Znt::PluginEvents hub;
    std::unique_ptr<Tamber::MainTimer> timer;
    std::unique_ptr<Tamber::GlobalEventsQueue> queue;
    picoevents::Event<std::string&>::ScopedCallbackID scripts;
    std::vector<std::string> ranScripts;
    std::unique_ptr<ProjectFixtures::TestHost> host;
    std::unique_ptr<Znt::ZntProject> project;
    std::unique_ptr<Znt::ZntProjectContext> context;
    std::unique_ptr<BareInstrument> instrument;
    ValueEngine engine;
};

} // namespace

TEST_F(PresetLoadingTest, AReferenceLoadsThePresetOfTheExpansionItNames)
{
    // internalPresetPath decides: the document is taken as a reference although it also has a
    // path.
    picojson::value reference = parse(R"({"internalPresetPath":"<ABCD>/Lead.zntp","path":"ignored"})");
    ASSERT_TRUE(instrument->setState(reference));
    EXPECT_EQ(uidsOf(instrument->getLayers()), std::vector<std::string>{"Lead"});
    EXPECT_EQ(instrument->getInternalPresetPath(), "<ABCD>/Lead.zntp");
    EXPECT_EQ(instrument->getCurrentPresetFileName(), "Lead.zntp");
    EXPECT_EQ(instrument->getCurrentPresetExpansion(), product());

    picojson::value full = parse(R"({"path":"@ZntInstrument","uid":"Instrument"})");
    ASSERT_TRUE(instrument->setState(full));
    EXPECT_EQ(instrument->getInternalPresetPath(), "") << "any other document forgets the reference";
}

TEST_F(PresetLoadingTest, APresetNameThatLeavesTheExpansionIsRefused)
{
    // A good preset is loaded first, so that each refusal can be checked to leave a layer in
    // place.
    ASSERT_TRUE(instrument->loadNamedPreset("Lead.zntp", product(), false));
    // The presets of ABCD lie in product/presets, so two steps up reach the folder that holds
    // secret.zntp. The other forms try a doubled separator, a step up without an expansion name,
    // and backslashes.
    for (const char* reference :
         {"<ABCD>/../../secret.zntp", "<ABCD>//secret.zntp", "../secret.zntp", "<ABCD>/a\\..\\..\\secret.zntp"})
    {
        // Each backslash is doubled for the JSON string and parses back to a single one. Left as
        // it is, a backslash before a dot is no valid JSON escape, and the path check would not be
        // what is tested.
        picojson::value state = parse(std::string(R"({"internalPresetPath":")") + [&] {
            std::string escaped;
            for (const char* c = reference; *c != '\0'; ++c)
                escaped += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
            return escaped;
        }() + "\"}");
        EXPECT_FALSE(instrument->setState(state)) << reference;
        EXPECT_EQ(uidsOf(instrument->getLayers()), std::vector<std::string>{"Lead"}) << reference;
    }
    // An absolute path is refused as well, here through the direct call with no document around
    // it.
    EXPECT_FALSE(instrument->loadNamedPreset("/etc/passwd", product(), false));
}

TEST_F(PresetLoadingTest, ScriptTextInModuleStatesRunsOnlyForTheProductsOwnPresets)
{
    ASSERT_TRUE(instrument->loadNamedPreset("Lead.zntp", product(), false));
    EXPECT_EQ(scriptsRunNow(), std::vector<std::string>{"plugin.refresh()"}) << "a factory preset runs its scripts";

    // Cleared so that the next check sees the scripts of the host chunk alone.
    ranScripts.clear();
    // The qualified call names the Serializable overload that takes text. The document is the
    // factory preset's own, so what differs is where it comes from.
    ASSERT_TRUE(instrument->Tamber::Serializable::setState(std::string(leadPreset)));
    EXPECT_TRUE(scriptsRunNow().empty()) << "a host chunk's script text is ignored";

    folder.write("presets/Mine.zntp", leadPreset);
    // The file was written after the project was loaded, so the user content is refreshed before
    // the preset is asked for.
    project->refreshUserContent();
    ASSERT_TRUE(instrument->loadNamedPreset("Mine.zntp", project->getUserExpansion(), false));
    EXPECT_TRUE(scriptsRunNow().empty()) << "a user preset's script text is ignored";
}

TEST_F(PresetLoadingTest, ACompressedQuickSlotBeginsWithXAndLoads)
{
    ASSERT_TRUE(instrument->loadNamedPreset("Lead.zntp", product(), false));
    instrument->setProgramName("Lead sound");
    // The leading x tells the compressed form from a JSON object, which begins with a brace.
    const std::string slot = instrument->getStateString(true);
    ASSERT_EQ(slot.front(), 'x');
    Tamber::Configuration* configuration = project->getConfiguration();
    ASSERT_NE(configuration, nullptr);
    configuration->setString("Slot1.state", slot);

    // The slot has to survive a complete rebuild. The configuration pointer came from the project
    // replaced here, so it is not used after this line.
    load("");
    ASSERT_TRUE(instrument->loadNamedPreset("Slot1", nullptr, true));
    EXPECT_EQ(uidsOf(instrument->getLayers()), std::vector<std::string>{"Lead"});
    // The program name stored in the slot, Lead sound, does not become the file name.
    EXPECT_EQ(instrument->getCurrentPresetFileName(), "Default.zntp") << "the program name the slot was asked with";
    EXPECT_FALSE(instrument->loadNamedPreset("Empty", nullptr, true));
}

TEST_F(PresetLoadingTest, AUserPresetIsSavedUnderItsCleanedProgramName)
{
    ASSERT_TRUE(instrument->loadNamedPreset("Lead.zntp", product(), false));
    // The slash, colon and question mark drop out of the file name, giving ABC, while the saved
    // document keeps the name as it was set.
    instrument->setProgramName("A/B:C?");
    instrument->saveUserPreset();
    EXPECT_EQ(instrument->getCurrentPresetFileName(), "ABC.zntp");
    picojson::value saved;
    // parseJson returns an error text, which is empty on success.
    ASSERT_EQ(Tamber::parseJson(saved, folder.read("presets/ABC.zntp")), "");
    EXPECT_EQ(saved.get("programName").get<std::string>(), "A/B:C?");
}

TEST_F(PresetLoadingTest, TheInitialTemplateIsTheDescriptionsPresetOrTheFirstOne)
{
    std::vector<std::string> asked;
    auto listener = hub.loadPresetFrom.subscribe([&](Znt::ZntExpansion* expansion, const std::string& name) {
        EXPECT_EQ(expansion, product());
        asked.push_back(name);
        EXPECT_FALSE(instrument->isLoadingInitialTemplate()) << "raised only when the description asks";
    });
    instrument->loadInitialTemplate();
    EXPECT_EQ(asked, std::vector<std::string>{"Lead.zntp"});

    // The hub outlives load(), and this listener expects the flag to be down, which would fail in
    // the second case; it has to go first.
    listener.unsubscribe();
    // The extra keys begin with a comma because they join the members of an existing JSON object.
    // The fixture writes no Other.zntp: the configured name is passed on even so.
    load(R"(,"initialPreset":"Other.zntp","ignoreSampleLoadsWhenLoadingTemplatePreset":true)");
    asked.clear();
    auto raised = hub.loadPresetFrom.subscribe([&](Znt::ZntExpansion*, const std::string& name) {
        asked.push_back(name);
        EXPECT_TRUE(instrument->isLoadingInitialTemplate());
    });
    instrument->loadInitialTemplate();
    EXPECT_EQ(asked, std::vector<std::string>{"Other.zntp"});
    // The flag is up during the call only, and down again on return.
    EXPECT_FALSE(instrument->isLoadingInitialTemplate());
}

TEST_F(PresetLoadingTest, AParameterDocumentSetsTheHostValuesAndDefaultsTheRest)
{
    load(R"(,"savePresetsAsParameters":true)");
    // Two values for the three parameters A, B and C of parameters.json.
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"I","params":[0.25,0.5]})");
    ASSERT_TRUE(instrument->setState(state));
    ASSERT_EQ(engine.values.size(), 3u);
    EXPECT_FLOAT_EQ(engine.values[0], 0.25f);
    EXPECT_FLOAT_EQ(engine.values[1], 0.5f);
    EXPECT_NE(engine.values[2], -1.0f) << "the missing one takes its default";
    EXPECT_TRUE(instrument->hasState());

    picojson::value more = parse(R"({"path":"@ZntInstrument","uid":"I","params":[0.1,0.2,0.3,0.4,0.5]})");
    ASSERT_TRUE(instrument->setState(more));
    EXPECT_EQ(engine.values.size(), 3u) << "extra values are ignored";

    picojson::value out{picojson::object{}};
    instrument->getState(out);
    ASSERT_EQ(out.get("params").get<picojson::array>().size(), 3u);
    // The value has been through the engine's float, so it is compared as a float and not with the
    // double 0.3.
    EXPECT_FLOAT_EQ(static_cast<float>(out.get("params").get<picojson::array>()[2].get<double>()), 0.3f);
}

TEST_F(PresetLoadingTest, AParameterDocumentsValuesPastTheEndsReachTheHostAtTheEnds)
{
    load(R"(,"savePresetsAsParameters":true)");
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"I","params":[5.0,-3.0,1e30]})");
    ASSERT_TRUE(instrument->setState(state));
    ASSERT_EQ(engine.values.size(), 3u);
    // 5 and 1e30 are held at 1, and -3 at 0. The ends are exact floats, so plain equality serves.
    EXPECT_EQ(engine.values[0], 1.0f) << "host values are normalised";
    EXPECT_EQ(engine.values[1], 0.0f);
    EXPECT_EQ(engine.values[2], 1.0f);
}

TEST_F(PresetLoadingTest, TheConfiguredReferencePlaysItsNoteAtItsFrequency)
{
    Tamber::Configuration* configuration = project->getConfiguration();
    ASSERT_NE(configuration, nullptr);
    configuration->setInt("tuningBaseNote", 60);
    configuration->setFloat("tuningBaseFrequency", 261.63f);
    instrument->loadTuningScale();
    // With note 69 at 440, note 60 would lie at about 261.6256. That is 0.0044 away from 261.63,
    // more than the tolerance, so the default tuning cannot pass this check.
    EXPECT_NEAR(instrument->getTuningScale().noteToFrequency(60.0f), 261.63f, 1e-3f);

    EXPECT_TRUE(instrument->setTuningScale(""));
    // Were the configured reference still in force, note 69 would come out near 440.007, which
    // this comparison tells from 440.
    EXPECT_FLOAT_EQ(instrument->getTuningScale().noteToFrequency(69.0f), 440.0f) << "equal temperament at once";
    EXPECT_EQ(configuration->getInt("tuningBaseNote", 0), 60) << "the keys stay for the next load";
    EXPECT_FALSE(instrument->setTuningScale(folder.file("missing.scl")));
}

TEST_F(PresetLoadingTest, ANewBaseFrequencyMovesTheReferenceNoteAndIsStored)
{
    int changes = 0;
    auto listener = hub.tuningChanged.subscribe([&](Znt::ZntInstrument*) { ++changes; });
    instrument->setTuningBaseFrequency(432.0f);
    // Note 69 is the reference note when none is configured, so it takes the new frequency itself.
    EXPECT_FLOAT_EQ(instrument->getTuningScale().noteToFrequency(69.0f), 432.0f);
    EXPECT_FLOAT_EQ(project->getConfiguration()->getFloat("tuningBaseFrequency", 0.0f), 432.0f);
    EXPECT_EQ(changes, 1);
}

TEST_F(PresetLoadingTest, AConfigurationWithoutTheKeysGivesTheDefaults)
{
    // 9 differs from the default of 3, so finding it after a load shows that setBendUp stored it
    // in the configuration.
    instrument->setBendUp(9);
    instrument->loadTuningScale();
    EXPECT_EQ(instrument->getBendUp(), 9) << "the configuration now holds the bend";
    // An empty object in place of the whole document takes every key away, the bend just stored
    // included.
    project->getConfiguration()->value() = picojson::value(picojson::object{});
    instrument->loadTuningScale();
    EXPECT_EQ(instrument->getBendUp(), 3);
    EXPECT_EQ(instrument->getBendDown(), 3);
    EXPECT_EQ(instrument->getBendSteps(), 64);
    EXPECT_FLOAT_EQ(instrument->getMasterFineTune(), 0.0f);
    EXPECT_FALSE(instrument->isBendLocked());
    EXPECT_FALSE(instrument->isTuningLocked());
    EXPECT_FLOAT_EQ(instrument->getTuningScale().noteToFrequency(69.0f), 440.0f);
}
