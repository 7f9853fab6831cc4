#pragma once

// A generated data folder for project tests: the main archive data.zntz packed in the
// own container format, further archives beside it, and the user's own content; and
// a project host over a JSON plug-in description.

#include "engine/project/description/JsonPluginDescription.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/BackgroundSampleLoader.h"
#include "engine/project/loading/ProjectHost.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/singletons/Executionner.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/UiThreadTest.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ProjectFixtures {

class TestHost : public Znt::ProjectHost
{
public:
    explicit TestHost(const std::string& descriptionJson, const std::string& dataFolder) : description(descriptionJson)
    {
        description.setDataFolder(dataFolder);
    }

    Tamber::PluginDescription* getPluginDescription() override { return &description; }
    void setVuMetersFireTime(unsigned milliseconds) override { vuMetersFireTimes.push_back(milliseconds); }
    void loadPreset(Znt::ZntExpansion* expansion, const std::string& path) override
    {
        presetLoads.emplace_back(expansion, path);
    }
    void evaluateScript(const std::string& text) override { scripts.push_back(text); }

    Tamber::JsonPluginDescription description;
    std::vector<std::pair<Znt::ZntExpansion*, std::string>> presetLoads;
    std::vector<std::string> scripts;
    std::vector<unsigned> vuMetersFireTimes;
};

// Packs every file of a folder into a new container, as vantor-pack does.
inline bool pack(const std::string& folder, const std::string& container)
{
    const auto source = Znt::FileSystem::open(folder, false);
    Znt::VirtualFileSystem archive(container);
    if (source == nullptr || !archive.createContainer())
        return false;
    archive.copyAllFilesFrom(*source, [](const std::string&, std::uint8_t&) { return true; });
    return true;
}

inline std::string contentDescription(const std::string& name, const std::string& vstId, const std::string& id)
{
    return R"({"name":")" + name + R"(","vendor":"Lumenwave","vstid":")" + vstId + R"(","expansionID":")" + id +
           R"("})";
}

// The data folder the tests use: data.zntz (id MAIN), Extra.zntz (EXTR), Caps.ZNTZ
// (extension in capitals), Other.zntz (another product), user presets, and the
// sources of the archives under "src/".
inline void makeDataFolder(const TestSupport::TemporaryFolder& folder)
{
    folder.write("src/main/contentDescription.json", contentDescription("Vantor", "VNTQ", "MAIN"));
    folder.write("src/main/presets/Init.zntp", "{}");
    folder.write("src/main/presets/Bass/Deep.zntp", "{}");
    folder.write("src/main/parameters.json",
                 R"([{"id":"Mix"},{"id":"Drive"},{"id":"Tone"},{"id":"Cutoff","n":"Cutoff"},{"n":"unnamed"}])");
    folder.write("src/main/multisamples/Keys/Piano.zntm", "{}");
    folder.write("src/main/samples/Kick.znts", "RIFF");
    folder.write("src/extra/contentDescription.json", contentDescription("Extra Pack", "VNTQ", "EXTR"));
    folder.write("src/extra/presets/B.zntp", "{}");
    folder.write("src/caps/contentDescription.json", contentDescription("Caps", "VNTQ", "CAPS"));
    folder.write("src/other/contentDescription.json", contentDescription("Other", "XXXX", "OTHR"));
    pack(folder.file("src/main"), folder.file("data.zntz"));
    pack(folder.file("src/extra"), folder.file("Extra.zntz"));
    pack(folder.file("src/caps"), folder.file("Caps.ZNTZ"));
    pack(folder.file("src/other"), folder.file("Other.zntz"));
    folder.write("presets/A.zntp", "{}");
}

inline std::string description(const std::string& extra = {})
{
    return R"({"vstid":"VNTQ","vendorName":"Lumenwave")" + extra + "}";
}

// A test on the UI thread over the generated data folder, with alerts recorded. At
// the end the deferred calls run and the sample-loader starter goes, so that nothing
// a loaded project left behind reaches the next test.
class DataFolderTest : public TestSupport::UiThreadTest
{
protected:
    void SetUp() override
    {
        UiThreadTest::SetUp();
        makeDataFolder(folder);
    }

    void TearDown() override
    {
        Znt::setBackgroundSampleLoaderStarter(nullptr);
        Tamber::IExecutionner::executeAll(nullptr);
        UiThreadTest::TearDown();
    }

    /** The folder's data.zntz loaded by a project whose description has the extra keys. */
    std::unique_ptr<Znt::ZntProject> load(const std::string& extraKeys = {})
    {
        host = std::make_unique<TestHost>(description(extraKeys), folder.path().string());
        auto project = std::make_unique<Znt::ZntProject>(nullptr, host.get());
        project->loadProject(folder.file("data.zntz"));
        return project;
    }

    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
    std::unique_ptr<TestHost> host;
};

} // namespace ProjectFixtures
