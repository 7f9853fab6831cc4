#include "engine/project/loading/BackgroundSampleLoader.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/config/Configuration.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using Znt::ZntExpansion;
using Znt::ZntProject;
using namespace ProjectFixtures;

std::vector<std::string> ids(const ZntProject& project)
{
    std::vector<std::string> result;
    for (const auto& expansion : project.getExpansions())
        result.push_back(expansion->getId());
    return result;
}

class ExpansionsTest : public DataFolderTest
{
};

TEST_F(ExpansionsTest, TheDataFolderGivesTheMainAndMatchingExtraExpansionsAndTheUserOne)
{
    const auto project = load();
    EXPECT_EQ(ids(*project), (std::vector<std::string>{"MAIN", "EXTR"}))
        << "data.zntz is not added twice, Caps.ZNTZ does not match the extension, Other.zntz is another product";
    EXPECT_EQ(project->getMainExpansion()->getName(), "Vantor");
    ASSERT_NE(project->getUserExpansion(), nullptr);
    EXPECT_EQ(project->getUserExpansion()->getId(), "HOME");
    EXPECT_EQ(project->getUserFolderPath(), folder.path().string());
    EXPECT_EQ(project->getNumUserInstruments(), 1);
    EXPECT_EQ(project->getUserInstrument(0), "A.zntp");
    EXPECT_EQ(project->getUserInstrument(1), "");
    EXPECT_EQ(project->getNumExpansions(), 2);
    EXPECT_EQ(project->getExpansion(-1), nullptr);
    EXPECT_EQ(project->getExpansion(2), nullptr);
    EXPECT_EQ(project->getExpansionById("HOME"), project->getUserExpansion());
    EXPECT_EQ(project->getUserFileSystem(), project->getUserExpansion()->getFileSystem());
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(ExpansionsTest, PrefixedPathsFindTheirExpansionAndLoseThePrefix)
{
    const auto project = load();
    auto* main = project->getMainExpansion();
    auto* extra = project->findExpansionById("EXTR");
    auto* user = project->getUserExpansion();
    struct Case
    {
        const char* path;
        ZntExpansion* loose;
        ZntExpansion* strict;
        const char* rest;
        const char* why;
    };
    const Case cases[] = {
        {"<HOME>:presets/A.zntp", user, nullptr, "presets/A.zntp", "the user expansion; never for the strict look-up"},
        {"<EXTR>:presets/B.zntp", extra, extra, "presets/B.zntp", "a listed expansion"},
        {"<ZZZZ>:x", main, nullptr, "x", "an unknown prefix falls back to the first expansion"},
        {"presets/Init.zntp", main, main, "presets/Init.zntp", "no prefix: the first expansion, path unchanged"},
        {"<AB", main, nullptr, "", "a short prefix loses all its bytes"},
        {"", nullptr, nullptr, "", "an empty path names nothing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::string loose = c.path;
        EXPECT_EQ(project->getExpansionForPath(loose), c.loose);
        EXPECT_EQ(loose, c.rest);
        std::string strict = c.path;
        EXPECT_EQ(project->findExpansionForPathStrict(strict), c.strict);
        EXPECT_EQ(strict, c.rest);
        EXPECT_EQ(project->peekExpansionForPath(c.path), c.strict);
    }
    EXPECT_EQ(project->lookupExpansionById("HOME"), user);
    EXPECT_EQ(project->findExpansionById("HOME"), nullptr);
    EXPECT_EQ(project->getPathPrefix(main), "");
    EXPECT_EQ(project->getPathPrefix(extra), "<EXTR>:");
    EXPECT_EQ(project->getPathPrefix(user), "<HOME>:");
    EXPECT_EQ(project->findExpansionContaining("presets/B.zntp"), extra);
    EXPECT_EQ(project->findExpansionContaining("presets/None.zntp"), nullptr);
}

TEST_F(ExpansionsTest, AMissingContentDescriptionIsNamedFactory)
{
    std::filesystem::remove(folder.file("src/main/contentDescription.json"));
    pack(folder.file("src/main"), folder.file("data.zntz"));
    const auto project = load();
    EXPECT_EQ(project->getMainExpansion()->getName(), "Factory");
    EXPECT_EQ(project->getMainExpansion()->getId(), "");
}

TEST_F(ExpansionsTest, WithoutAVstidOnlyTheMainAndUserExpansionsLoadAndSettingsKeepTheirDefaults)
{
    host = std::make_unique<TestHost>(R"({"maxPolyphony":8,"vuMetersFps":25})", folder.path().string());
    ZntProject project(nullptr, host.get());
    project.loadProject(folder.file("data.zntz"));
    EXPECT_EQ(ids(project), std::vector<std::string>{"MAIN"});
    EXPECT_NE(project.getUserExpansion(), nullptr);
    EXPECT_EQ(project.getMaxPolyphony(), 64);
    EXPECT_TRUE(host->vuMetersFireTimes.empty()) << "settings were not read";
}

TEST_F(ExpansionsTest, AMissingUserFolderIsReportedAndTheSettingsKeepTheirDefaults)
{
    host = std::make_unique<TestHost>(description(R"(,"maxPolyphony":8,"controlRate":32)"), folder.file("gone"));
    ZntProject project(nullptr, host.get());
    project.loadProject(folder.file("data.zntz"));
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Error");
    EXPECT_EQ(alerts.alerts()[0].message, folder.file("gone") + " is missing");
    EXPECT_EQ(ids(project), std::vector<std::string>{"MAIN"});
    EXPECT_EQ(project.getMaxPolyphony(), 64);
    EXPECT_EQ(project.getControlBlockSize(), 128);
    EXPECT_EQ(project.getInverseControlBlockSize(), 1.0f / 128.0f);
    EXPECT_EQ(project.getVoiceManagerPolyphonyScaling(), 4);
    EXPECT_EQ(project.getMaxLinuxPolyphony(), 16);
    EXPECT_EQ(project.getInstrumentOutputGain(), 1.0f);
}

TEST_F(ExpansionsTest, ExtraFoldersAreExpansionsWhenNamedInAnArrayInsideTheProject)
{
    // The data archive may be a folder; extra folders are named relative to it.
    folder.write("data.zntz.d/contentDescription.json", contentDescription("Main", "VNTQ", "MAIN"));
    folder.write("data.zntz.d/Pack/contentDescription.json", contentDescription("Pack", "VNTQ", "PACK"));
    folder.write("data.zntz.d/Foreign/contentDescription.json", contentDescription("Foreign", "XXXX", "FRGN"));
    folder.write("Escape/contentDescription.json", contentDescription("Escape", "VNTQ", "ESCP"));
    struct Case
    {
        const char* folders;
        std::vector<std::string> expected;
        const char* why;
    };
    const Case cases[] = {
        {R"(["Pack",3,"Foreign","../Escape"])",
         {"MAIN", "EXTR", "PACK"},
         "strings only, the product's own, never outside the project"},
        {R"("Pack")", {"MAIN", "EXTR"}, "a string instead of an array is ignored"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        host = std::make_unique<TestHost>(description(std::string(R"(,"extraExpansionFolders":)") + c.folders),
                                          folder.path().string());
        ZntProject project(nullptr, host.get());
        project.loadProject(folder.file("data.zntz.d"));
        EXPECT_EQ(ids(project), c.expected);
    }
}

TEST_F(ExpansionsTest, ReloadingUserInstrumentsListsANewFileAndFiresOnce)
{
    const auto project = load();
    int changes = 0;
    auto subscription = project->contentChanged.subscribe([&] { ++changes; });
    const int before = project->getNumUserInstruments();
    folder.write("presets/Fresh.zntp", "{}");
    project->reloadUserInstruments();
    EXPECT_EQ(project->getNumUserInstruments(), before + 1);
    EXPECT_EQ(changes, 1);
    project->refreshUserContent();
    EXPECT_EQ(changes, 1) << "refreshing alone is silent";
    project->refreshAllContent();
    EXPECT_EQ(changes, 2);
}

TEST_F(ExpansionsTest, SettingsAreReadFromTheDescriptionWithTheirDefaults)
{
    const auto defaults = load();
    EXPECT_EQ(defaults->getControlBlockSize(), 128);
    EXPECT_EQ(defaults->getVoiceManagerPolyphonyScaling(), 4);
    EXPECT_EQ(defaults->getMaxPolyphony(), 64);
    EXPECT_EQ(defaults->getMaxLinuxPolyphony(), 16);
    EXPECT_FALSE(defaults->getFlipTempoSyncTimes());
    EXPECT_FALSE(defaults->getLoadSamplesInBackground());
    EXPECT_EQ(defaults->getSilentDelayMsAfterPresetChanges(), 0);
    EXPECT_EQ(defaults->getPanCenterGainCompensation(), 1.0f);
    EXPECT_TRUE(host->vuMetersFireTimes.empty()) << "\"vuMetersFps\" 0 leaves the meters' pace alone";

    const auto project = load(R"(,"controlRate":64,"voiceManagerPolyphonyScaling":2,"maxPolyphony":12,
        "maxLinuxPolyphony":6,"flipTempoSyncTimes":true,"savePresetsAsParameters":true,"flipTempoSyncDelays":true,
        "reloadInitialTemplateWhenReceivingPreset":true,"ignoreSampleLoadsWhenLoadingTemplatePreset":true,
        "silentDelayMsAfterPresetChanges":150,"instrumentOutputGain":0.5,"panCenterGainCompensation":1.5,
        "linearPanCenterGainCompensation":0.75,"vuMetersFps":25)");
    EXPECT_EQ(project->getControlBlockSize(), 64);
    EXPECT_EQ(project->getInverseControlBlockSize(), 1.0f / 64.0f);
    EXPECT_EQ(project->getVoiceManagerPolyphonyScaling(), 2);
    EXPECT_EQ(project->getMaxPolyphony(), 12);
    EXPECT_EQ(project->getMaxLinuxPolyphony(), 6);
    EXPECT_TRUE(project->getFlipTempoSyncTimes());
    EXPECT_TRUE(project->getSavePresetsAsParameters());
    EXPECT_TRUE(project->getFlipTempoSyncDelays());
    EXPECT_TRUE(project->getReloadInitialTemplateWhenReceivingPreset());
    EXPECT_TRUE(project->getIgnoreSampleLoadsWhenLoadingTemplatePreset());
    EXPECT_EQ(project->getSilentDelayMsAfterPresetChanges(), 150);
    EXPECT_EQ(project->getInstrumentOutputGain(), 0.5f);
    EXPECT_EQ(project->getPanCenterGainCompensation(), 1.5f);
    EXPECT_EQ(project->getLinearPanCenterGainCompensation(), 0.75f);
    EXPECT_EQ(host->vuMetersFireTimes, std::vector<unsigned>{40u}) << "25 frames a second";
}

std::uint32_t startedQueueSize = 0;
int starts = 0;

TEST_F(ExpansionsTest, LoadingSamplesInBackgroundStartsTheLoaderWithItsQueueSize)
{
    Znt::setBackgroundSampleLoaderStarter([](std::uint32_t size) {
        startedQueueSize = size;
        ++starts;
    });
    starts = 0;
    load(R"(,"loadSamplesInBackground":true)");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(startedQueueSize, 1024u);
    load(R"(,"loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":64)");
    EXPECT_EQ(startedQueueSize, 64u);
    load(R"(,"backgroundSampleLoaderQueueSize":64)");
    EXPECT_EQ(starts, 2) << "the queue size alone starts nothing";
}

TEST_F(ExpansionsTest, TempoDivisionsComeFromTheMainExpansionOrTheBuiltInTable)
{
    const auto builtIn = load();
    const auto defaultCount = builtIn->getTempoSyncDivisions().getAllDivisions().size();
    EXPECT_GT(defaultCount, 2u);
    folder.write("src/main/tempoDivisions.json", R"([[1.0,true,"1/4"],[2.0,false,"1/8"]])");
    pack(folder.file("src/main"), folder.file("data.zntz"));
    const auto project = load();
    EXPECT_EQ(project->getTempoSyncDivisions().getAllDivisions().size(), 2u);
}

TEST_F(ExpansionsTest, ParameterIdentifiersArePublishedWithTheirIndices)
{
    const auto project = load();
    std::map<std::string, int> globals;
    project->initParameters([&](const std::string& id, int index) { globals[id] = index; });
    EXPECT_EQ(globals.at("Cutoff"), 3) << "a script reading Cutoff gets 3";
    EXPECT_EQ(globals.size(), 4u) << "a parameter without id publishes nothing";
    EXPECT_EQ(project->getParametersDefinition().getNumParameters(), 5);
    EXPECT_EQ(alerts.count(), 0u);

    std::filesystem::remove(folder.file("src/main/parameters.json"));
    pack(folder.file("src/main"), folder.file("data.zntz"));
    const auto without = load();
    without->initParameters({});
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Zentra Engine");
    EXPECT_EQ(alerts.alerts()[0].message, "Parameters definition not found");
    EXPECT_EQ(without->getParametersDefinition().getNumParameters(), 0);
}

TEST_F(ExpansionsTest, OverrideSettingsAndTheUpdateServerComeFromTheInstance)
{
    const auto project = load(R"(,"overrideSettings":{"@Delay":{"mode":2}})");
    EXPECT_TRUE(project->getOverrideSetting("@Delay").is<picojson::object>());
    EXPECT_TRUE(project->getOverrideSetting("@Other").is<picojson::null>());
    EXPECT_EQ(project->getUpdateServer(), ZntProject::defaultUpdateServer);
    project->getConfiguration()->setString("updateServer", "https://example.test/updates");
    EXPECT_EQ(project->getUpdateServer(), "https://example.test/updates");

    ZntProject bare(nullptr);
    EXPECT_TRUE(bare.getOverrideSetting("@Delay").is<picojson::null>());
    EXPECT_EQ(bare.getPluginDescription(), nullptr);
}

} // namespace
