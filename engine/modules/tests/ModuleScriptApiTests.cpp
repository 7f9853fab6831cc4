/*
 * Exercises a module through its script interface and checks each outcome from script text or from
 * the C++ object. The fixture writes a small pack and a user folder to a temporary directory. A
 * test then calls start, which loads the project, starts an instrument with one probe and exposes
 * probe and pack to a script context as the globals module and pack. Source passed to run is
 * evaluated in that one context, so handlers and counters defined by one call are still there for
 * the next.
 */
#include "ModuleTestSupport.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/modules/script/ModuleScriptApi.h"
#include "engine/modules/script/PanelPresets.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "platform/script/Script.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>

using namespace ModuleTests;

namespace {

using namespace Platform::Script;

// A module in an instrument over a real project (a product expansion with panel
// presets and a user folder), seen from a script context of the bridge.
class ModuleScriptTest : public ::testing::Test
{
protected:
    // Makes files and registrations only; the project waits for start, because the notification
    // choice is part of its description. In Bass, notes.txt is there to be left out of listings.
    void SetUp() override
    {
        freshRegistryWithTestModules();
        registerProbeModule();
        const std::string presets = "pack/panelPresets/@TestProbe/";
        folder.write("pack/contentDescription.json", ProjectFixtures::contentDescription("Pack", "VNTQ", "PACK"));
        folder.write(presets + "Bass/Warm.json", "{}");
        folder.write(presets + "Bass/Deep.json", "{}");
        folder.write(presets + "Bass/notes.txt", "");
        folder.write(presets + "Bass/Sub/Soft.json", "{}");
        folder.write(presets + "Warm.json", R"({"programName":"Warm","parameters":[0.0,0.0,0.0,0.25]})");
        folder.write("user/panelPresets/@TestProbe/Mine.json", R"({"parameters":[1.0,0.0,0.0,0.75]})");
        std::filesystem::create_directories(folder.file("user"));
    }

    // The order follows who points at whom: the probe was made with the instrument, the instrument
    // with the project's context, and the project lets go of the script context while its heap
    // still exists. The project is null when a test never reached start.
    void TearDown() override
    {
        probe.reset();
        instrument.reset();
        if (project != nullptr)
            project->forgetScriptContext();
        heap.reset();
        project.reset();
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    // Comes first in each test, since run and the probe depend on what it builds. With false, the
    // notification key is absent from the description rather than set to false. The global pack
    // needs the loaded project, so it is set last.
    void start(bool notifications)
    {
        host = std::make_unique<ProjectFixtures::TestHost>(
            ProjectFixtures::description(notifications ? R"(,"wantsPanelPresetNotifications":true)" : ""),
            folder.file("user"));
        project = std::make_unique<Znt::ZntProject>(&hub, host.get());
        project->loadProject(folder.file("pack"));
        context = std::make_unique<Znt::ZntProjectContext>(*project);
        instrument = std::make_unique<Znt::Testing::TestInstrument>(&hub, context.get());
        instrument->start();
        probe.reset(new ProbeModule(instrument.get(), "Probe"));
        probe->setInstrument(instrument.get());
        probe->start();
        heap = Heap::create();
        ASSERT_TRUE(Znt::ModuleScriptApi::registerScriptClass(heap->context()));
        ASSERT_TRUE(project->registerScriptApi(heap->context()));
        ASSERT_TRUE(setGlobal(heap->context(), "module", static_cast<Znt::ZntPlugin*>(probe.get())));
        ASSERT_TRUE(setGlobal(heap->context(), "pack", project->getMainExpansion()));
    }

    // Folds values and failures into one comparable string: the number 0 comes back as "0", a
    // thrown TypeError as "error: TypeError: ...".
    std::string run(const std::string& source)
    {
        const Evaluation result = evaluate(heap->context(), source);
        return result.completion == Completion::value ? result.text : "error: " + result.text;
    }

    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
    Znt::ModuleEvents hub;
    std::unique_ptr<ProjectFixtures::TestHost> host;
    std::unique_ptr<Znt::ZntProject> project;
    std::unique_ptr<Znt::ZntProjectContext> context;
    std::unique_ptr<Znt::Testing::TestInstrument> instrument;
    Owned<ProbeModule> probe;
    std::unique_ptr<Heap> heap;
};

// The four files in Bass give three names: the extension is dropped, notes.txt is skipped, and
// sorting uses the whole relative name, so Sub/Soft falls between Deep and Warm. A null pack gives
// an empty list, not an error.
TEST_F(ModuleScriptTest, PanelPresetsOfAFolderListSortedWithSubFoldersInTheirNames)
{
    start(false);
    EXPECT_EQ(run("module.getPanelPresets(pack, 'Bass').join(',')"), "Deep,Sub/Soft,Warm");
    EXPECT_EQ(run("module.getPanelPresets(pack, '../..').length"), "0") << "a folder may not climb out";
    EXPECT_EQ(run("module.getPanelPresets(null, 'Bass').length"), "0");
    EXPECT_EQ(run("module.getUserPanelPresets('').join(',')"), "Mine");
    std::vector<std::string> enumerated;
    Znt::PanelPresets::enumerate(*probe, [&](const std::string& name) { enumerated.push_back(name); });
    EXPECT_EQ(enumerated, (std::vector<std::string>{"Bass/Deep", "Bass/Sub/Soft", "Bass/Warm", "Warm"}));
}

// There is no Warm.txt; the extension is replaced and Warm.json at the preset root sets parameter
// 3 to 0.25. That file also holds 0.0 for parameter 0, which would mean bypassed, so this entry
// must be ignored.
TEST_F(ModuleScriptTest, APresetNameWithAnotherExtensionLoadsItsJsonFileAndKeepsTheModuleRunning)
{
    start(false);
    run("module.setPanelPreset(pack, 'Warm.txt')");
    EXPECT_FLOAT_EQ(probe->getParameter(3), 0.25f);
    EXPECT_EQ(probe->getProgramName(), "Warm");
    EXPECT_FALSE(probe->isBypassed()) << "a panel preset never switches a module off";
    run("module.setUserPanelPreset('Mine')");
    EXPECT_FLOAT_EQ(probe->getParameter(3), 0.75f);
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(ModuleScriptTest, APresetNameThatClimbsOutIsRefused)
{
    start(true);
    // A real file one level above the probe's preset folder, with a value used nowhere else in the
    // fixture. Without it, a refused name could not be told from a missing file.
    folder.write("pack/panelPresets/x.json", R"({"parameters":[1.0,0.0,0.0,0.9]})");
    run("var calls = 0; var plugin = {beforePanelPresetChanged: function() { ++calls; },"
        " whenPanelPresetChanged: function() { ++calls; }};");
    run("module.setPanelPreset(pack, '../x')");
    // Leaves panelPresets and comes back in: two steps up from @TestProbe is the pack root, and
    // panelPresets/x is then the same file.
    run("module.setPanelPreset(pack, '../../panelPresets/x')");
    EXPECT_NE(probe->getParameter(3), 0.9f);
    EXPECT_EQ(run("calls"), "0") << "a refused name loads nothing and tells nobody";
    EXPECT_FALSE(Znt::PanelPresets::load(*probe, "/abs", project->getMainExpansion()->getFileSystem(), {}));
    EXPECT_FALSE(Znt::PanelPresets::load(*probe, "a\\..\\b", project->getMainExpansion()->getFileSystem(), {}));
}

TEST_F(ModuleScriptTest, PanelPresetNotificationsHandTheUidToTheScriptAsData)
{
    start(true);
    // Pasted into source text, this uid would end the string literal and call alert(1); the log
    // shows whether it arrives whole, as a value.
    ASSERT_TRUE(probe->setUid(R"(a");alert(1);(")"));
    run("var log = []; var plugin = {"
        " beforePanelPresetChanged: function(uid) { log.push('before ' + uid); },"
        " whenPanelPresetChanged: function(uid) { log.push('after ' + uid); }};");
    run("module.setPanelPreset(pack, 'Missing')");
    EXPECT_EQ(run("log.join('|')"), R"x(before a");alert(1);("|after a");alert(1);(")x")
        << "a missing file still notifies";
    EXPECT_EQ(alerts.count(), 0u) << "nothing of the uid ran as code";

    // An object with neither handler makes both calls fail, one before the load and one after it.
    run("plugin = {}");
    run("module.setPanelPreset(pack, 'Warm')");
    ASSERT_EQ(alerts.count(), 2u) << "each missing handler is a script error, as in any evaluation";
    EXPECT_EQ(alerts.alerts()[0].title, "Script Error");
    EXPECT_EQ(alerts.alerts()[1].title, "Script Error");
}

TEST_F(ModuleScriptTest, WithoutNotificationsWantedLoadingAPanelPresetRunsNoScript)
{
    start(false);
    run("var calls = 0; var plugin = {beforePanelPresetChanged: function() { ++calls; },"
        " whenPanelPresetChanged: function() { ++calls; }};");
    run("module.setPanelPreset(pack, 'Warm')");
    EXPECT_EQ(run("calls"), "0");
}

// The argument names the folder and the module's program name the file, so Bass and My Sound give
// Bass/My Sound.json. The user side has no Bass folder beforehand, so saving has to create it.
TEST_F(ModuleScriptTest, SavingAUserPanelPresetWritesTheProgramStateUnderItsName)
{
    start(false);
    probe->setProgramName("My Sound");
    probe->setParameter(3, 0.5f);
    run("module.saveUserPanelPreset('Bass')");
    const std::string file = "user/panelPresets/@TestProbe/Bass/My Sound.json";
    const std::string saved = folder.read(file);
    ASSERT_FALSE(saved.empty());
    picojson::value state;
    ASSERT_TRUE(picojson::parse(state, saved).empty());
    EXPECT_EQ(state.get("programName").get<std::string>(), "My Sound");

    probe->setParameter(3, 0.125f);
    run("module.saveUserPanelPreset('Bass')");
    EXPECT_NE(folder.read(file), saved) << "an existing file is replaced";

    probe->setProgramName("../../escape");
    run("module.saveUserPanelPreset('Bass')");
    run("module.saveUserPanelPreset('../..')");
    EXPECT_FALSE(std::filesystem::exists(folder.file("user/escape.json")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("escape.json")));
    EXPECT_EQ(run("module.getUserPanelPresets('Bass').join(',')"), "My Sound");
}

TEST_F(ModuleScriptTest, PropertiesReadAndWriteTheModule)
{
    start(false);
    struct Case
    {
        const char* source;
        const char* expected;
    };
    // The rows share one context and their order matters: the second reads the bypass that the
    // first set, and the third clears it. Parameter 0 is the reverse of bypassed, so true reads as
    // 0. The value 0.5 has an exact float form and prints without extra digits.
    const Case cases[] = {
        {"module.bypassed = true; module.getParameter(0)", "0"},
        {"module.bypassed", "true"},
        {"module.bypassed = false; module.bypassed", "false"},
        {"module.pluginKey + '|' + module.pluginName", "@TestProbe|Test Probe"},
        {"module.instanceName = 'Lead'; module.instanceName", "Lead"},
        {"module.presetName = 'Bright'; module.getPanelPresetName()", "Bright"},
        {"module.stash = 'kept'; module.stash", "kept"},
        {"module.settings", ""},
        {"module.setParameter(3, 0.5); module.getParameter(3)", "0.5"},
        {"module.getParameterName(0)", "Bypass"},
        {"module.getNumPresetParameters()", "0"},
        {"module.getLayer()", "null"},
        {"module.getOwnerInstrument() !== null", "true"},
        {"module.getChildModules('').length", "0"},
        {"module.setParameter('x', 1)", "error: TypeError: Argument 0: expected int32_t, got string"},
        {"module.pluginKey = 'x'", "error: TypeError: Property does not have getter or setter."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.source), c.expected) << c.source;
}

TEST_F(ModuleScriptTest, SettingsUidsAndProgramStatesPassThroughTheModule)
{
    start(false);
    auto& settings = probe->useSettings();
    run("module.settings = '{\"a\":3.0,\"b\":4.0}'");
    EXPECT_EQ(settings.a, 3.0);
    EXPECT_EQ(settings.b, 4.0);
    EXPECT_NE(run("module.settings").find("\"b\":4"), std::string::npos);

    auto other = Owned<ProbeModule>(new ProbeModule(instrument.get(), "Other"));
    other->setInstrument(instrument.get());
    run("module.uid = 'Other'");
    EXPECT_EQ(probe->getUID(), "Probe") << "a uid held by another module is refused";
    run("module.uid = 'Renamed'");
    EXPECT_EQ(probe->getUID(), "Renamed");

    probe->setParameter(3, 0.3f);
    // The state is taken at 0.3 with the module running, then both values change. Restoring brings
    // back 0.3 but not the running state, since the saved parameter 0 is not applied.
    run("var saved = module.getProgramState(); module.setParameter(3, 0.9); module.bypassed = true;");
    run("module.setProgramState(saved)");
    EXPECT_FLOAT_EQ(probe->getParameter(3), 0.3f);
    EXPECT_TRUE(probe->isBypassed()) << "the program state keeps the Bypass value";
}

TEST_F(ModuleScriptTest, AFeedbackEffectIsAChildModuleAndAForgottenModuleObjectIsDead)
{
    start(false);
    auto host = Owned<ProbeModule>(new ProbeModule(instrument.get(), "Host", probeInfo(0x11e)));
    host->setInstrument(instrument.get());
    host->start();
    ASSERT_NE(host->addEffect("@TestGain", ""), nullptr);
    ASSERT_TRUE(setGlobal(heap->context(), "host", static_cast<Znt::ZntPlugin*>(host.get())));
    EXPECT_EQ(run("host.getChildModules('').length"), "1");
    EXPECT_EQ(run("host.getChildModules('nobody').length"), "0");
    // Both names refer to one script object. After forget it no longer leads to the probe,
    // although the fixture still owns that probe, so reading kept.uid throws.
    run("var kept = module; module.forget();");
    EXPECT_EQ(run("kept.uid"), "error: TypeError: Invalid native object for 'this'");
}

} // namespace
