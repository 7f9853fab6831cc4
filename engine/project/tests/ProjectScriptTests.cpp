/*
 * Runs small scripts against a loaded project and compares the text of their results. The fixture
 * loads the generated data folder, registers the project's classes in a new script heap and
 * publishes the project as a global. Scripts then walk expansions and presets, send requests that
 * the test host records, and hold on to objects across a reload. The heap and the project refer to
 * each other, so the order of setup and teardown matters.
 */
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"
#include "platform/script/Script.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform::Script;
using namespace ProjectFixtures;

// The project as scripts see it: plugin.project with its expansions, in a heap of the
// script bridge.
class ProjectScriptTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        // The data folder must exist before the project loads it. The script classes are
        // registered before the project becomes a global, since the global is an object of one of
        // them.
        project = load();
        heap = Heap::create();
        ASSERT_TRUE(project->registerScriptApi(heap->context()));
        ASSERT_TRUE(setGlobal(heap->context(), "project", project.get()));
    }

    void TearDown() override
    {
        // The project lets go of the script context while the heap is still alive. Members are
        // destroyed in reverse order, so the heap goes before the project.
        project->forgetScriptContext();
        DataFolderTest::TearDown();
    }

    // Folds a thrown error into the returned text, so one string comparison covers both results
    // and errors.
    std::string run(const std::string& source)
    {
        const Evaluation result = evaluate(heap->context(), source);
        return result.completion == Completion::value ? result.text : "error: " + result.text;
    }

    std::unique_ptr<Znt::ZntProject> project;
    std::unique_ptr<Heap> heap;
};

TEST_F(ProjectScriptTest, ScriptsWalkTheExpansionsAndTheirLists)
{
    struct Case
    {
        const char* source;
        const char* expected;
    };
    // The count is 2 because data.zntz and Extra.zntz are listed. The user content is found by its
    // id HOME but is not part of the count. All rows share one heap: the row that sets m has to
    // stay ahead of those that use it.
    const Case cases[] = {
        {"project.numExpansions", "2"},
        {"project.getExpansion(0).name", "Vantor"},
        {"project.getExpansion(1).id", "EXTR"},
        {"project.getExpansion(-1)", "null"},
        {"project.getExpansion(project.numExpansions)", "null"},
        {"project.getExpansionById('HOME').name", "User Content"},
        {"project.userExpansion === project.getExpansionById('HOME')", "true"},
        {"project.numUserInstruments", "1"},
        {"project.getUserInstrument(0)", "A.zntp"},
        {"project.getUserInstrument(5)", ""},
        {"var m = project.getExpansion(0); m.numPresets + ':' + m.getPreset(0) + ':' + m.getPreset(9)",
         "2:Bass/Deep.zntp:null"},
        {"m.numMultisamples + ':' + m.getMultisample(0)", "0:null"}, // listed only once a browser asks
        {"m.numSamples + ':' + m.getSample(0) + ':' + m.getSample(-1)", "1:Kick.znts:null"},
        {"m.isPlayable + ':' + m.isHidden", "true:false"},
        {"m.readFile('presets/Init.zntp')", "{}"},
        {"project.userFilesystem !== null", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.source), c.expected) << c.source;
}

TEST_F(ProjectScriptTest, IntegerArgumentsFollowTheBridgeRulesAndRequestsReachTheEngine)
{
    EXPECT_EQ(run("project.getExpansion('x')"), "error: TypeError: Argument 0: expected int32_t, got string");
    // Presets are listed as Bass/Deep.zntp and then Init.zntp, so index 1 asks the host for
    // Init.zntp.
    run("project.getExpansion(0).loadPreset(1)");
    ASSERT_EQ(host->presetLoads.size(), 1u);
    EXPECT_EQ(host->presetLoads[0].second, "Init.zntp");
    EXPECT_EQ(run("project.getExpansion(0).name = 3"), "error: TypeError: Property does not have getter or setter.");
}

TEST_F(ProjectScriptTest, ParameterIdentifiersBecomeScriptGlobalsHoldingTheirIndices)
{
    duk_context* ctx = heap->context();
    // The identifiers stand at positions 0 to 3 in parameters.json, so Cutoff is 3 and the sum
    // below is 0 + 1 + 2. A sum of 3 also shows that the globals are numbers; texts would be
    // joined to "012".
    project->initParameters([ctx](const std::string& id, int index) { setGlobal(ctx, id.c_str(), index); });
    EXPECT_EQ(run("Cutoff"), "3");
    EXPECT_EQ(run("Mix + Drive + Tone"), "3");
}

TEST_F(ProjectScriptTest, AReloadCutsTheOldExpansionsLooseFromTheirScriptObjects)
{
    // The script variables keep these objects alive through the reload. Their native side is gone
    // by then, so using one must raise an error and not reach a deleted expansion.
    run("var old = project.getExpansion(1); var oldFiles = project.userFilesystem;");
    project->loadProject(folder.file("data.zntz"));
    EXPECT_EQ(run("old.name"), "error: TypeError: Invalid native object for 'this'");
    EXPECT_EQ(run("project.getExpansion(1).name"), "Extra Pack") << "the new expansion gets a new object";
    project->refreshAllContent();
    EXPECT_EQ(run("project.userFilesystem === oldFiles"), "false") << "a replaced file system is not reused";
}

} // namespace
