#include "engine/project/expansions/RequiredModules.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/events/LocalEvents.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/UiThreadTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Znt::ZntExpansion;
using namespace ProjectFixtures;

class ExpansionTest : public TestSupport::UiThreadTest
{
protected:
    void TearDown() override
    {
        Znt::setRequiredModulesCheck(nullptr);
        UiThreadTest::TearDown();
    }

    // An expansion over a folder of the test holding the given files.
    std::unique_ptr<ZntExpansion> expansionWith(const std::vector<std::pair<std::string, std::string>>& files,
                                                Znt::ZntProject* owner = nullptr)
    {
        for (const auto& [name, content] : files)
            folder.write("pack/" + name, content);
        std::filesystem::create_directories(folder.file("pack"));
        return std::make_unique<ZntExpansion>(owner, folder.file("pack"));
    }

    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
};

TEST_F(ExpansionTest, TheContentDescriptionGivesNamesAndIdsWithTheirDefaults)
{
    struct Case
    {
        const char* json; // empty: no file
        const char* name;
        const char* id;
        const char* vstId;
        bool hidden;
        const char* why;
    };
    const Case cases[] = {
        {"", "Factory", "", "", false, "a pack without contentDescription.json"},
        {R"({"vstid":"VNTQ"})", "Factory", "VNTQ", "VNTQ", false, "the id falls back to the vstid"},
        {R"({"name":"Pads","vstid":"VNTQ","expansionID":"PADS","hidden":true,"masterKey":7})", "Pads", "PADS", "VNTQ",
         true, "every key given"},
        {R"({"name":5,"vstid":["x"],"hidden":"yes"})", "Factory", "", "", false,
         "keys of the wrong type count as missing"},
        {"not json", "Factory", "", "", false, "a file that does not parse"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string path = "pack" + std::to_string(n++);
        std::filesystem::create_directories(folder.file(path));
        if (*c.json != '\0')
            folder.write(path + "/contentDescription.json", c.json);
        ZntExpansion expansion(nullptr, folder.file(path));
        EXPECT_EQ(expansion.getName(), c.name);
        EXPECT_EQ(expansion.getId(), c.id);
        EXPECT_EQ(expansion.getDescription().vstId, c.vstId);
        EXPECT_EQ(expansion.isHidden(), c.hidden);
        EXPECT_TRUE(expansion.isPlayable());
    }
}

TEST_F(ExpansionTest, PanelVersionsDecideWhetherTheContentIsPlayable)
{
    struct Case
    {
        const char* versions;
        bool withRegistry;
        bool playable;
        const char* why;
    };
    const Case cases[] = {
        {R"({"panelVersions":{}})", false, true, "an empty requirement list"},
        {R"({"panelVersions":{"@Unknown":1}})", false, false, "a module that is not registered"},
        {R"({"panelVersions":{"@Delay":3}})", true, true, "registered in a high enough version"},
        {R"({"panelVersions":{"@Delay":5}})", true, false, "registered with a lower version"},
        {R"({"panelVersions":{"@Unknown":1}})", true, false, "unknown to the registry"},
        {R"({"other":{}})", true, true, "a file without \"panelVersions\" changes nothing"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Znt::setRequiredModulesCheck(c.withRegistry ? [](const picojson::value& required) {
            for (const auto& [id, version] : required.get<picojson::object>())
                if (id != "@Delay" || !version.is<std::int64_t>() || version.get<std::int64_t>() > 4)
                    return false;
            return true;
        }
                                                    : Znt::RequiredModulesCheck{nullptr});
        const std::string path = "pv" + std::to_string(n++);
        folder.write(path + "/contentDescription.json", R"({"name":"Pack"})");
        folder.write(path + "/panelVersions.json", c.versions);
        ZntExpansion expansion(nullptr, folder.file(path));
        EXPECT_EQ(expansion.isPlayable(), c.playable);
        EXPECT_EQ(expansion.getName(), "Pack") << "panel versions set nothing but playable";
    }
}

TEST_F(ExpansionTest, ListsAreSortedBuiltLazilyAndAnswerNullOutsideTheirRange)
{
    auto expansion = expansionWith({{"presets/b.zntp", "{}"},
                                    {"presets/a.zntp", "{}"},
                                    {"presets/notes.txt", ""},
                                    {"multisamples/Keys/Piano.zntm", "{}"},
                                    {"multisamples/Bells.zntm", "{}"},
                                    {"samples/Kick.znts", "RIFF"},
                                    {"samples/sub/Snare.znts", "RIFF"}});
    EXPECT_EQ(expansion->getPresets(), (std::vector<std::string>{"a.zntp", "b.zntp"}));
    EXPECT_EQ(expansion->getNumMultisamples(), 0) << "multisamples are listed on first use";
    EXPECT_EQ(expansion->getMultiSamplesSource().getNumItems(), 2);
    EXPECT_EQ(expansion->getMultisample(0), "Bells.zntm");
    EXPECT_EQ(expansion->getMultisample(1), "Keys/Piano.zntm");
    EXPECT_EQ(expansion->getMultisample(-1), std::nullopt);
    EXPECT_EQ(expansion->getNumSamples(), 2);
    EXPECT_EQ(expansion->getSample(1), "sub/Snare.znts");
    EXPECT_EQ(expansion->getSample(2), std::nullopt);
    EXPECT_EQ(expansion->getSamplesSource().getItemText(0), "Kick.znts");
    EXPECT_EQ(expansion->getPreset(expansion->getNumPresets()), std::nullopt);
}

TEST_F(ExpansionTest, TheUserFolderIsTheUserContentExpansionWhateverItHolds)
{
    TestHost host(description(), folder.file("user"));
    Znt::ZntProject project(nullptr, &host);
    folder.write("user/contentDescription.json", R"({"name":"Impostor","expansionID":"FAKE"})");
    project.loadProject(folder.file("missing.zntz"));
    auto* user = project.getUserExpansion();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->getName(), "User Content");
    EXPECT_EQ(user->getId(), "HOME");
    EXPECT_EQ(user->getDescription().vendor, "Lumenwave");
    EXPECT_EQ(user->getDescription().vstId, "VNTQ");
}

TEST_F(ExpansionTest, SavingPresetsWritesInsideTheExpansionAndAsksBeforeOverwriting)
{
    Znt::ZntProject project(nullptr);
    int contentChanges = 0;
    auto subscription = project.contentChanged.subscribe([&] { ++contentChanges; });
    auto expansion = expansionWith({{"presets/Old.zntp", "old"}}, &project);

    EXPECT_TRUE(expansion->writeFile("New", "new text", true));
    EXPECT_EQ(folder.read("pack/presets/New.zntp"), "new text");
    EXPECT_EQ(expansion->getNumPresets(), 2) << "the list is refreshed";
    EXPECT_EQ(contentChanges, 1);

    alerts.answerWith(1); // "Cancel"
    EXPECT_FALSE(expansion->writeFile("Old", "replaced", true));
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Warning");
    EXPECT_EQ(alerts.alerts()[0].message, "presets/Old.zntp already exists. Overwrite it ?");
    EXPECT_EQ(folder.read("pack/presets/Old.zntp"), "old");

    alerts.answerWith(0);
    EXPECT_TRUE(expansion->writeFile("Old", "replaced", true));
    EXPECT_EQ(folder.read("pack/presets/Old.zntp"), "replaced");
    EXPECT_TRUE(expansion->writeFile("Old", "again", false));
    EXPECT_EQ(alerts.count(), 2u) << "no question without asking";
    EXPECT_EQ(contentChanges, 3);
}

TEST_F(ExpansionTest, APresetNameThatIsAPathIsRefused)
{
    auto expansion = expansionWith({{"presets/Keep.zntp", "{}"}});
    for (const char* name : {"../x", "a/b", "..", "sub\\x", ""})
    {
        SCOPED_TRACE(name);
        const std::size_t before = alerts.count();
        EXPECT_FALSE(expansion->writeFile(name, "text", false));
        ASSERT_EQ(alerts.count(), before + 1);
        EXPECT_EQ(alerts.alerts().back().title, "Zentra Engine");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("pack/x.zntp")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.zntp")));
    EXPECT_EQ(alerts.alerts()[0].message, "Unable to write presets/../x.zntp!\n");
}

TEST_F(ExpansionTest, SamplePathsResolveInsideTheSamplesFolderUnlessTheFileIsThere)
{
    auto expansion = expansionWith({{"loops/Beat.znts", "RIFF"}});
    EXPECT_EQ(expansion->resolvePath("loops/Beat.znts"), "loops/Beat.znts");
    EXPECT_EQ(expansion->resolvePath("Kick.znts"), "samples/Kick.znts");
}

TEST_F(ExpansionTest, ScriptsReadFilesImportScriptsAndAskForPresets)
{
    TestHost host(description(), folder.file("user"));
    Znt::ZntProject project(nullptr, &host);
    auto expansion = expansionWith({{"scripts/lib.js", "var x = 1;"}, {"presets/P.zntp", "{}"}}, &project);
    EXPECT_EQ(expansion->readFile("scripts/lib.js"), "var x = 1;");
    EXPECT_EQ(expansion->readFile("../outside.js"), "") << "paths stay inside the expansion";
    expansion->importFile("scripts/lib.js");
    expansion->importFile("scripts/missing.js");
    EXPECT_EQ(host.scripts, std::vector<std::string>{"var x = 1;"});
    expansion->loadPreset(0);
    expansion->loadPreset(1);
    ASSERT_EQ(host.presetLoads.size(), 1u);
    EXPECT_EQ(host.presetLoads[0].first, expansion.get());
    EXPECT_EQ(host.presetLoads[0].second, "P.zntp");

    ZntExpansion broken(&project, folder.file("nowhere"));
    EXPECT_EQ(broken.getFileSystem(), nullptr);
    EXPECT_EQ(broken.readFile("anything"), "");
    broken.importFile("anything");
    EXPECT_EQ(host.scripts.size(), 1u);
    EXPECT_EQ(broken.getNumSamples(), 0);
}

TEST_F(ExpansionTest, ListSourcesAnnounceNewCountsToTheirObservers)
{
    Tamber::LocalEvents hub;
    Znt::ZntProject project(&hub);
    auto expansion = expansionWith({{"samples/A.znts", ""}, {"samples/B.znts", ""}}, &project);
    std::vector<int> counts;
    auto subscription =
        expansion->getSamplesSource().countChanged.subscribe([&](int count) { counts.push_back(count); });
    expansion->refreshContent(false, false, true);
    folder.write("pack/samples/C.znts", "");
    expansion->refreshContent(false, true, true);
    EXPECT_EQ(counts, (std::vector<int>{2, 3}));
}

} // namespace
