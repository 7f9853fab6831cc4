/*
 * Checks configurations against real files in a temporary folder: how a path leads to one shared
 * object, what is loaded from a missing or unusable config.json, and when values reach the disk.
 * The configurations belong to a process-wide singleton, so the fixture runs the whole teardown
 * around its tests, and that teardown is itself a save. A test that tears down in the middle
 * fetches its configuration afresh afterwards. The last test needs none of this and checks path
 * joining on its own.
 */
#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationRegistry.h"
#include "framework/singletons/Executionner.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Tamber::Configuration;
using Tamber::ConfigurationRegistry;

class Configurations : public ::testing::Test
{
protected:
    // Removes singletons left by earlier tests in the process, so that a configuration cached
    // there cannot stand in for a fresh load.
    void SetUp() override { Tamber::IExecutionner::executeAll(nullptr); }
    // GoogleTest destroys the fixture's members after TearDown, so folder_ still exists while this
    // teardown saves into it.
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }

    std::string folder() const { return folder_.path().string(); }

    TestSupport::TemporaryFolder folder_;
};

TEST_F(Configurations, AFolderWithAndWithoutATrailingSlashGivesTheSameConfiguration)
{
    auto* plain = ConfigurationRegistry::getConfiguration(folder());
    auto* slashed = ConfigurationRegistry::getConfiguration(folder() + "/");
    ASSERT_NE(plain, nullptr);
    // Pointer equality matters: two objects for one file would both be saved at teardown, and the
    // later save would overwrite the earlier one.
    EXPECT_EQ(plain, slashed);
    EXPECT_EQ(plain->getPath(), folder() + "/config.json");
}

TEST_F(Configurations, AMissingFileIsWrittenAsAnEmptyObjectFirst)
{
    auto* configuration = ConfigurationRegistry::getConfiguration(folder());
    ASSERT_NE(configuration, nullptr);
    // No save is called before this read, so the "{}" on disk comes from getConfiguration alone.
    EXPECT_EQ(folder_.read("config.json"), "{}");
    EXPECT_TRUE(configuration->value().get<picojson::object>().empty());
}

TEST_F(Configurations, AFileThatIsNotAnObjectStartsEmptyAndIsOverwrittenAtSave)
{
    // An array is valid JSON of the wrong kind, so this covers the kind check and not a parse
    // error.
    folder_.write("config.json", "[1]");
    auto* configuration = ConfigurationRegistry::getConfiguration(folder());
    ASSERT_NE(configuration, nullptr);
    EXPECT_TRUE(configuration->value().is<picojson::object>());
    EXPECT_EQ(configuration->getString("scaling", "0.0"), "0.0");

    configuration->setString("scaling", "1.500000");
    EXPECT_TRUE(configuration->save());

    // A second object parses the file from disk, so the check does not rest on values still held
    // in memory.
    Tamber::JsonObject reread;
    ASSERT_TRUE(reread.loadFromFile(folder_.file("config.json")));
    EXPECT_EQ(reread.value().get("scaling").get<std::string>(), "1.500000");
}

TEST_F(Configurations, AnUnparsableFileStartsEmpty)
{
    // The text ends after the colon, so here the parse itself fails.
    folder_.write("config.json", "{\"scaling\": ");
    auto* configuration = ConfigurationRegistry::getConfiguration(folder());
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->getString("scaling", "0.0"), "0.0");
}

TEST_F(Configurations, StoredStringsAreReadBackAndOtherKindsGiveTheDefault)
{
    folder_.write("config.json", "{\"scalingFolder\": \"@2x\", \"count\": 3}");
    auto* configuration = ConfigurationRegistry::getConfiguration(folder());
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->getString("scalingFolder"), "@2x");
    // The number 3 is not converted to "3"; a value of another kind counts as absent and gives the
    // caller's default.
    EXPECT_EQ(configuration->getString("count", "none"), "none");
    EXPECT_EQ(configuration->getString("missing"), "");
}

TEST_F(Configurations, TheTeardownSavesEveryConfigurationOnceMore)
{
    // Must outlive the executeAll call below, which writes into this folder.
    TestSupport::TemporaryFolder other;
    ConfigurationRegistry::getConfiguration(folder())->setString("scaling", "2.000000");
    ConfigurationRegistry::getConfiguration(other.path().string())->setString("updateServer", "local");

    Tamber::IExecutionner::executeAll(nullptr);

    // No test code calls save, so these texts can only come from the teardown. The match expects
    // compact output, without a space after the colon.
    EXPECT_NE(folder_.read("config.json").find("\"scaling\":\"2.000000\""), std::string::npos);
    EXPECT_NE(other.read("config.json").find("\"updateServer\":\"local\""), std::string::npos);
    // getInstance would create the registry again, so the check has to use the call that only
    // looks.
    EXPECT_EQ(ConfigurationRegistry::getInstanceIfExists(), nullptr);
}

TEST_F(Configurations, AfterTeardownTheFileIsReadAgainIntoANewConfiguration)
{
    ConfigurationRegistry::getConfiguration(folder())->setString("scaling", "1.250000");
    Tamber::IExecutionner::executeAll(nullptr);
    auto* again = ConfigurationRegistry::getConfiguration(folder());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getString("scaling"), "1.250000");
}

TEST_F(Configurations, ASaveThatFailsShowsTheZentraEngineAlertAndKeepsTheValues)
{
    // Installed before the configuration is opened, so the count of 1 below also shows that
    // opening under a missing folder raises no alert.
    TestSupport::RecordingAlertSink alerts;
    const std::string missing = folder() + "/no/such/folder";
    auto* configuration = ConfigurationRegistry::getConfiguration(missing);
    ASSERT_NE(configuration, nullptr);
    configuration->setString("scaling", "1.000000");

    EXPECT_FALSE(configuration->save());

    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Zentra Engine");
    EXPECT_EQ(alerts.alerts()[0].message, "Unable to save configuration " + missing + "/config.json!");
    EXPECT_EQ(configuration->getString("scaling"), "1.000000");

    // The teardown's save fails once more, while the sink still records.
    Tamber::IExecutionner::executeAll(nullptr);
    // Tearing down here, and not only in TearDown, keeps this second failing save within the
    // lifetime of the local sink.
    EXPECT_EQ(alerts.count(), 2u);
}

TEST_F(Configurations, TheDefaultFolderIsTheProductDataFolder)
{
    ::setenv("VANTOR_FX_DATA_DIR", folder().c_str(), 1);
    auto* configuration = ConfigurationRegistry::getConfiguration();
    ::unsetenv("VANTOR_FX_DATA_DIR");
    ASSERT_NE(configuration, nullptr);
    // The variable is already unset here, so the path was settled during getConfiguration.
    EXPECT_EQ(configuration->getPath(), folder() + "/config.json");
}

TEST_F(Configurations, StateIsTheWholeJsonObject)
{
    auto* configuration = ConfigurationRegistry::getConfiguration(folder());
    picojson::value state;
    configuration->setString("a", "1");
    configuration->getState(state);
    EXPECT_EQ(state.get("a").get<std::string>(), "1");

    picojson::object replacement;
    replacement["b"] = picojson::value("2");
    picojson::value in(replacement);
    EXPECT_TRUE(configuration->setState(in));
    // "a" falls back to the default because setState replaces the whole object; a merge would
    // still give "1".
    EXPECT_EQ(configuration->getString("a", "gone"), "gone");
    EXPECT_EQ(configuration->getString("b"), "2");
}

TEST(AppendPathComponent, JoinsWithExactlyOneSeparator)
{
    struct Row
    {
        std::string path, component, expected;
        const char* why;
    };
    const Row rows[] = {
        {"/A/B", "config.json", "/A/B/config.json", "a separator is added"},
        {"/A/B/", "config.json", "/A/B/config.json", "an existing separator is kept"},
        {"", "config.json", "config.json", "an empty path takes the component as it is"},
        {"/A/B", "/C/d.json", "/C/d.json", "an absolute component replaces the path"},
        {"/A", "sub/e.json", "/A/sub/e.json", "relative components keep their folders"},
    };
    for (const auto& row : rows)
    {
        // The function changes its first argument and also returns the result, so each row works
        // on a copy and both outcomes are compared.
        std::string path = row.path;
        EXPECT_EQ(Tamber::appendPathComponent(path, row.component), row.expected) << row.why;
        EXPECT_EQ(path, row.expected) << row.why;
    }
}

} // namespace
