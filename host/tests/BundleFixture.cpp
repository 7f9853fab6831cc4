#include "host/tests/BundleFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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
void pack(const juce::String& source, const juce::File& folder, const char* archive = "data.zntz")
{
    // Arguments go to the packer as they are, no shell in between.
    juce::ChildProcess packer;
    const juce::StringArray command{VANTOR_PACK_PROGRAM, "pack", source,
                                    folder.getChildFile(archive).getFullPathName()};
    ASSERT_TRUE(packer.start(command));
    ASSERT_TRUE(packer.waitForProcessToFinish(60000));
    ASSERT_EQ(packer.getExitCode(), 0u) << packer.readAllProcessOutput();
}

/** Sets one member of the description in a product's source folder; a failure ends the set-up. */
[[maybe_unused]] void setDescriptionProperty(const juce::File& source, const char* key, const juce::var& value)
{
    const juce::File descriptionFile = source.getChildFile("pluginDescription.json");
    juce::var description;
    ASSERT_TRUE(juce::JSON::parse(descriptionFile.loadFileAsString(), description).wasOk());
    ASSERT_NE(description.getDynamicObject(), nullptr);
    description.getDynamicObject()->setProperty(key, value);
    ASSERT_TRUE(descriptionFile.replaceWithText(juce::JSON::toString(description)));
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
#ifdef VANTOR_BUNDLE_DEMO
    // The small product announces the demo's list as the bundle carries it, row for row,
    // so that a row added to the demo reaches it too; its one module, "Gain", plays Output.
    const juce::File productSource = root.getChildFile("product-source");
    ASSERT_TRUE(juce::File(VANTOR_BUNDLE_FIXTURE).copyDirectoryTo(productSource));
    {
        juce::var parameters;
        ASSERT_TRUE(juce::JSON::parse(juce::File(VANTOR_BUNDLE_DEMO).getChildFile("parameters.json").loadFileAsString(),
                                      parameters)
                        .wasOk());
        ASSERT_TRUE(parameters.isArray());
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* parameter = parameters[i].getDynamicObject())
            {
                parameter->removeProperty("m");
                if (parameter->getProperty("id") == juce::var("Output"))
                {
                    auto* gain = new juce::DynamicObject;
                    gain->setProperty("t", "Gain");
                    gain->setProperty("p", 5);
                    parameter->setProperty("m", juce::var(gain));
                }
            }
        ASSERT_TRUE(productSource.getChildFile("parameters.json").replaceWithText(juce::JSON::toString(parameters)));
    }
    pack(productSource.getFullPathName(), product);
#else
    pack(VANTOR_BUNDLE_FIXTURE, product);
#endif
    if (testing::Test::HasFatalFailure())
        return;
    // The same product with one parameter of its own: data of another product, or of
    // another version of this one.
    const juce::File otherSource = root.getChildFile("otherParameters-source");
    ASSERT_TRUE(juce::File(VANTOR_BUNDLE_FIXTURE).copyDirectoryTo(otherSource));
    ASSERT_TRUE(otherSource.getChildFile("parameters.json")
                    .replaceWithText(R"([{"id":"Gain","n":"Gain","m":{"t":"Gain","p":5}}])"));
    otherParameters = root.getChildFile("otherParameters");
    ASSERT_TRUE(otherParameters.createDirectory());
    pack(otherSource.getFullPathName(), otherParameters);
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
    // A build that reads presets of template version "1" only: states of a later version are declined.
    const juce::File versionOneSource = root.getChildFile("demoOfVersionOne-source");
    ASSERT_TRUE(juce::File(VANTOR_BUNDLE_DEMO).copyDirectoryTo(versionOneSource));
    setDescriptionProperty(versionOneSource, "compatibleTemplateVersions", juce::Array<juce::var>{"1"});
    if (testing::Test::HasFatalFailure())
        return;
    demoOfVersionOne = root.getChildFile("demoOfVersionOne");
    ASSERT_TRUE(demoOfVersionOne.createDirectory());
    pack(versionOneSource.getFullPathName(), demoOfVersionOne);
    if (testing::Test::HasFatalFailure())
        return;
    // The same parameters a host keys its lanes by, but other defaults and eight programs:
    // what the host sees is still the bundle's own.
    const juce::File otherDefaultsSource = root.getChildFile("demoOfOtherDefaults-source");
    ASSERT_TRUE(juce::File(VANTOR_BUNDLE_DEMO).copyDirectoryTo(otherDefaultsSource));
    setDescriptionProperty(otherDefaultsSource, "numPrograms", 8);
    if (testing::Test::HasFatalFailure())
        return;
    {
        const juce::File parametersFile = otherDefaultsSource.getChildFile("parameters.json");
        juce::var parameters;
        ASSERT_TRUE(juce::JSON::parse(parametersFile.loadFileAsString(), parameters).wasOk());
        ASSERT_TRUE(parameters.isArray());
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* parameter = parameters[i].getDynamicObject())
                parameter->setProperty("d", 0.875);
        ASSERT_TRUE(parametersFile.replaceWithText(juce::JSON::toString(parameters)));
    }
    demoOfOtherDefaults = root.getChildFile("demoOfOtherDefaults");
    ASSERT_TRUE(demoOfOtherDefaults.createDirectory());
    pack(otherDefaultsSource.getFullPathName(), demoOfOtherDefaults);
    if (testing::Test::HasFatalFailure())
        return;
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

std::string printedWhile(const std::function<void()>& act)
{
    std::fflush(stderr);
    std::FILE* captured = std::tmpfile();
    EXPECT_NE(captured, nullptr);
    const int standardError = ::dup(STDERR_FILENO);
    if (captured == nullptr || standardError < 0)
        return {};
    ::dup2(::fileno(captured), STDERR_FILENO);
    act();
    std::fflush(stderr);
    ::dup2(standardError, STDERR_FILENO);
    ::close(standardError);
    std::rewind(captured);
    std::string printed;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, captured)) > 0;)
        printed.append(buffer, got);
    std::fclose(captured);
    return printed;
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
