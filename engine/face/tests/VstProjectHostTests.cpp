// The project of an engine behind a VST face: everything it asks of its instance goes
// through the face's project host.

#include "VstPluginTestHost.h"

#include "engine/face/vst/VstProjectHost.h"
#include "engine/face/vu/VuMetersUpdater.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/tests/ProjectFixtures.h"

namespace {

using namespace VstTest;

TEST_F(VstFixture, AProjectOnTheFacesHostReadsTheFacesDescriptionConfigurationAndDataFolder)
{
    // open() makes this same folder the face's data folder, since setup.dataFolder is left empty,
    // so the archives written here are the ones the face's paths lead to.
    ProjectFixtures::makeDataFolder(folder);
    EffectSetup setup;
    setup.description = R"({"name":"Test","vstid":"VNTQ","numInputs":2,"numOutputs":2,"maxPolyphony":12})";
    open(setup);
    // The project gets a pointer to this host, so the host is declared first and destroyed after
    // the project. Both are gone before TearDown closes the effect whose face they refer to.
    Znt::VstProjectHost projectHost(*face());
    Znt::ZntProject project(face()->getEvents(), &projectHost);

    EXPECT_EQ(project.getPluginDescription(), face()->getPluginDescription());
    ASSERT_NE(project.getConfiguration(), nullptr);
    EXPECT_EQ(project.getConfiguration(), face()->getConfiguration());
    EXPECT_EQ(project.getDataFilePath("Extra.zntz"), face()->getDataFilePath("Extra.zntz"));

    project.loadProject(folder.file("data.zntz"));
    EXPECT_EQ(project.getUserFolderPath(), folder.path().string()) << "the user expansion is the face's data folder";
    EXPECT_EQ(project.getNumExpansions(), 2) << "the archives beside data.zntz are found through the face's paths";
    EXPECT_EQ(project.getMaxPolyphony(), 12) << "settings come from the face's description";
}

TEST_F(VstFixture, TheProjectsVuPaceReachesTheProcessWideUpdater)
{
    ProjectFixtures::makeDataFolder(folder);
    EffectSetup setup;
    setup.description = R"({"name":"Test","vstid":"VNTQ","numOutputs":2,"vuMetersFps":25})";
    open(setup);
    Znt::VstProjectHost projectHost(*face());
    Znt::ZntProject project(face()->getEvents(), &projectHost);
    project.loadProject(folder.file("data.zntz"));

    // Passing true only looks for an existing updater, so this check cannot create the very object
    // it is looking for.
    auto* updater = Tamber::VuMetersUpdater::getVuMetersUpdater(true);
    ASSERT_NE(updater, nullptr);
    // The fire time is in milliseconds: 1000 / 25 = 40, where the default would give 33.
    EXPECT_EQ(updater->getFireTime(), 40u) << "25 frames a second";
}

} // namespace
