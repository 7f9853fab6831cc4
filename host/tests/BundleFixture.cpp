#include "host/tests/BundleFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace BundleTest {

namespace {

constexpr const char* dataFolderVariable = "VANTOR_FX_DATA_DIR";

class DataFoldersEnvironment : public testing::Environment
{
public:
    void SetUp() override { DataFolders::create(); }
    void TearDown() override { DataFolders::remove(); }
};

[[maybe_unused]] testing::Environment* const dataFolders =
    testing::AddGlobalTestEnvironment(new DataFoldersEnvironment);

/** Packs the folder source into folder's archive of the given name; a failure ends the set-up. */
void pack(const char* source, const juce::File& folder, const char* archive = "data.zntz")
{
    // Arguments go to the packer as they are, no shell in between.
    juce::ChildProcess packer;
    const juce::StringArray command{VANTOR_PACK_PROGRAM, "pack", source,
                                    folder.getChildFile(archive).getFullPathName()};
    ASSERT_TRUE(packer.start(command));
    ASSERT_TRUE(packer.waitForProcessToFinish(60000));
    ASSERT_EQ(packer.getExitCode(), 0u) << packer.readAllProcessOutput();
}

} // namespace

void DataFolders::create()
{
    root = juce::File::createTempFile("vantor-bundle");
    ASSERT_TRUE(root.createDirectory());
    product = root.getChildFile("product");
    empty = root.getChildFile("empty");
    missing = root.getChildFile("missing");
    ASSERT_TRUE(product.createDirectory());
    ASSERT_TRUE(empty.createDirectory());
    pack(VANTOR_BUNDLE_FIXTURE, product);
    if (testing::Test::HasFatalFailure())
        return;
    // Cut where a copy or a download broke off: the part before the cut must not pass for the data.
    truncated = root.getChildFile("truncated");
    ASSERT_TRUE(truncated.createDirectory());
    juce::MemoryBlock archive;
    ASSERT_TRUE(product.getChildFile("data.zntz").loadFileAsData(archive));
    ASSERT_TRUE(truncated.getChildFile("data.zntz").replaceWithData(archive.getData(), archive.getSize() / 2));
#ifdef VANTOR_BUNDLE_DEMO
    demo = root.getChildFile("demo");
    ASSERT_TRUE(demo.createDirectory());
    pack(VANTOR_BUNDLE_DEMO, demo);
    if (testing::Test::HasFatalFailure())
        return;
#ifdef VANTOR_BUNDLE_PRESET_REQUEST
    // An expansion is any other archive of the data folder with the product's id.
    demoWithPresetRequest = root.getChildFile("demoWithPresetRequest");
    ASSERT_TRUE(demoWithPresetRequest.createDirectory());
    ASSERT_TRUE(demo.getChildFile("data.zntz").copyFileTo(demoWithPresetRequest.getChildFile("data.zntz")));
    pack(VANTOR_BUNDLE_PRESET_REQUEST, demoWithPresetRequest, "Preset Request.zntz");
    if (testing::Test::HasFatalFailure())
        return;
#endif
#endif
#ifdef VANTOR_BUNDLE_SKIN
    // The editor's skin lies beside the archive, as the install step puts it.
    ASSERT_TRUE(juce::File(VANTOR_BUNDLE_SKIN).copyDirectoryTo(product.getChildFile("skin")));
#endif
    use(product);
}

void DataFolders::remove()
{
    unsetenv(dataFolderVariable);
    root.deleteRecursively();
}

void DataFolders::use(const juce::File& folder)
{
    setenv(dataFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
}

juce::File bundleBinary()
{
    return juce::File(VANTOR_FX_BUNDLE_BINARY);
}

juce::File bundleFolder()
{
    return bundleBinary().getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle(juce::VST3PluginFormat& format, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundleFolder().getFullPathName());
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no effect in " << bundleFolder().getFullPathName();
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

} // namespace BundleTest
