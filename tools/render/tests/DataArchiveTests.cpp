// The renderer's look at the data archive before the engine meets it: every way the
// archive can fail is named, and presets are found by the names a user types.
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/DataArchive.h"

#include <gtest/gtest.h>

#include <filesystem>

using Render::DataArchive;

namespace {

// initialPreset carries the file extension here, while the tests expect initialPreset() to answer
// the bare name "Init".
const char* description = R"({"name":"Vantor FX","vstid":"VNTQ","initialPreset":"Init.zntp"})";

// A data folder whose data.zntz is packed from the files the test wrote under "source".
class DataArchiveTest : public ::testing::Test
{
protected:
    // Runs before each test, so a test can overwrite a source file before it calls pack(). The
    // tree holds a nested preset, a name with a space and a file that is no preset.
    void SetUp() override
    {
        folder.write("source/pluginDescription.json", description);
        // The expansionID comes back as the prefix in "<MAIN>/Low Pass.zntp", so changing it here
        // breaks the reference test.
        folder.write("source/contentDescription.json", R"({"vstid":"VNTQ","expansionID":"MAIN"})");
        folder.write("source/presets/Init.zntp", "{}");
        folder.write("source/presets/Low Pass.zntp", "{}");
        folder.write("source/presets/Pads/Wide.zntp", "{}");
        folder.write("source/presets/readme.txt", "not a preset");
    }

    /** Packs "source" into data/data.zntz and answers the data folder. */
    std::string pack()
    {
        Znt::PhysicalFileSystem source(folder.file("source"));
        std::filesystem::create_directories(folder.file("data"));
        Znt::VirtualFileSystem archive(folder.file("data/data.zntz"));
        // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and would
        // not compile in a function that returns a string.
        EXPECT_TRUE(archive.createContainer());
        source.enumerate(
            [&](const std::string& path) {
                auto handle = source.openFile(path, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
                // The && keeps a null handle from being dereferenced. A failure is recorded with
                // its path and the remaining files are still packed.
                EXPECT_TRUE(handle && archive.addFile(*handle, path, 0, nullptr)) << path;
            },
            std::string{}, -1);
        // Answers the folder, not the archive file, since that is what DataArchive::open() is
        // given.
        return folder.file("data");
    }

    TestSupport::TemporaryFolder folder;
};

} // namespace

TEST_F(DataArchiveTest, PresetsAreListedAndFoundByTheNamesAUserTypes)
{
    DataArchive archive;
    std::string error;
    ASSERT_TRUE(archive.open(pack(), error)) << error;
    // Names are relative to "presets", keep their subfolder and lose the extension:
    // presets/Pads/Wide.zntp becomes "Pads/Wide". readme.txt must not appear.
    EXPECT_EQ(archive.presetNames(), (std::vector<std::string>{"Init", "Low Pass", "Pads/Wide"}));
    EXPECT_EQ(archive.findPreset("Low Pass"), "Low Pass");
    EXPECT_EQ(archive.findPreset("Low Pass.zntp"), "Low Pass") << "with its extension too";
    EXPECT_EQ(archive.findPreset("Pads/Wide"), "Pads/Wide");
    // An empty string is the answer for a name that is not found.
    EXPECT_EQ(archive.findPreset("low pass"), "") << "names are exact, as the engine's are";
    EXPECT_EQ(archive.findPreset("readme"), "");
    EXPECT_EQ(archive.initialPreset(), "Init");
    picojson::value reference;
    ASSERT_EQ(Tamber::parseJson(reference, archive.presetReference("Low Pass")), "");
    EXPECT_EQ(Tamber::Json::stringOr(reference, "internalPresetPath"), "<MAIN>/Low Pass.zntp")
        << "the reference names the preset under the archive's content id";
}

TEST_F(DataArchiveTest, WithoutAnInitialPresetTheFirstPresetIsTheEnginesFirst)
{
    // Must come before pack(), which copies whatever is on disk at that moment.
    folder.write("source/pluginDescription.json", R"({"name":"Vantor FX"})");
    DataArchive archive;
    std::string error;
    ASSERT_TRUE(archive.open(pack(), error)) << error;
    EXPECT_EQ(archive.initialPreset(), "Init");
}

TEST_F(DataArchiveTest, EveryBrokenArchiveIsRefusedWithItsPath)
{
    const std::string data = pack();
    // The intact bytes are kept so that each case starts from a good archive and shows only its
    // own damage.
    const std::string whole = folder.read("data/data.zntz");
    const struct
    {
        const char* name;
        std::function<void()> damage;
        const char* expected;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(folder.file("data/data.zntz")); }, "the data archive is missing"},
        {"no archive", [&] { folder.write("data/data.zntz", std::string(4096, 'z')); }, "is not an archive"},
        {"empty file", [&] { folder.write("data/data.zntz", ""); }, "the data archive is unusable"},
        {"truncated", [&] { folder.write("data/data.zntz", whole.substr(0, whole.size() / 2)); },
         "damaged or truncated"},
        {"a folder without description",
         [&] {
             // The file has to go first, because the next line needs a folder of the same name.
             std::filesystem::remove(folder.file("data/data.zntz"));
             folder.write("data/data.zntz/presets/Init.zntp", "{}");
         },
         "holds no valid pluginDescription.json"},
    };
    for (const auto& c : cases)
    {
        // remove_all copes with a file, a folder left by a case, or nothing at all after
        // "missing", so the cases can be reordered.
        std::filesystem::remove_all(folder.file("data/data.zntz"));
        folder.write("data/data.zntz", whole);
        c.damage();
        DataArchive archive;
        std::string error;
        // EXPECT lets the remaining cases run after one fails, and the case name tells which it
        // was.
        EXPECT_FALSE(archive.open(data, error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(folder.file("data/data.zntz")), std::string::npos) << c.name << ": " << error;
    }
}
