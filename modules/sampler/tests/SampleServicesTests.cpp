/*
 * Checks what loading a project does once SampleServices::install has run: whether the shared
 * loader starts, and how sample names resolve inside an expansion. The tests pass extra settings
 * to load() as a JSON fragment, then look at the singletons through getInstanceIfExists, which
 * lets them see that nothing was created. The last test packs a real sample and reads it back
 * through the project.
 */
#include "engine/project/loading/BackgroundSampleLoader.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/singletons/Executionner.h"
#include "modules/sampler/data/InMemorySampleData.h"
#include "modules/sampler/data/InMemorySampleDataRegistry.h"
#include "modules/sampler/data/SampleMetaDataRegistry.h"
#include "modules/sampler/loader/SampleLoaderThread.h"
#include "modules/sampler/loader/SampleServices.h"
#include "modules/sampler/tests/SampleFixtures.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

class SampleServicesTest : public ProjectFixtures::DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Znt::SampleServices::install();
    }
};

TEST_F(SampleServicesTest, AProjectLoadingSamplesInBackgroundStartsTheSharedLoaderOnce)
{
    const auto first = load(R"(,"loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":16)");
    auto* loader = Znt::SampleLoaderThread::getInstanceIfExists();
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(loader->isRunning());
    EXPECT_EQ(loader->getQueueSize(), 16u);
    EXPECT_NE(Znt::SampleMetaDataRegistry::getInstanceIfExists(), nullptr);
    EXPECT_NE(Znt::InMemorySampleDataRegistry::getInstanceIfExists(), nullptr);

    // The first project is still alive here, so both share one loader, and the 512 asked for now
    // does not replace the 16.
    const auto second = load(R"(,"loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":512)");
    EXPECT_EQ(Znt::SampleLoaderThread::getInstanceIfExists(), loader);
    EXPECT_EQ(loader->getQueueSize(), 16u) << "the first instance's queue size holds";
}

TEST_F(SampleServicesTest, WithoutTheSettingNoLoaderThreadIsStarted)
{
    const auto project = load("");
    EXPECT_EQ(Znt::SampleLoaderThread::getInstanceIfExists(), nullptr);
}

TEST_F(SampleServicesTest, SamplesOfAnExpansionResolveUnderItsSamplesFolderAndNameIt)
{
    // Plain WAV bytes under a .znts name, written before pack() so that the packed data holds them
    // when the project loads.
    folder.write("src/main/samples/Kick.znts",
                 SampleFixtures::makeWav(SampleFixtures::testSignal(100, 1, 16), {1, 16}));
    ProjectFixtures::pack(folder.file("src/main"), folder.file("data.zntz"));
    const auto project = load("");
    auto* main = project->getMainExpansion();
    const auto data = Znt::InMemorySampleData::loadFromFile(main, "Kick.znts");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->isLoaded());
    // The signal is mono, so its 100 values are 100 frames.
    EXPECT_EQ(data->getNumFrames(), 100);
    EXPECT_EQ(data->getMetaData()->getAudioFilePath(), "samples/Kick.znts");
    EXPECT_EQ(data->getMetaData()->getExpansionName(), "Vantor");
    EXPECT_EQ(data->getMetaData()->findExpansion(project.get()), main);
    // A missing file and a null expansion both answer null, so callers must test the result before
    // using it.
    EXPECT_EQ(Znt::InMemorySampleData::loadFromFile(main, "Missing.znts"), nullptr);
    EXPECT_EQ(Znt::InMemorySampleData::loadFromFile(nullptr, "Kick.znts"), nullptr);
}

} // namespace
