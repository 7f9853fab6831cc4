// Drives the vantor-pack program itself: what a user sees is its exit code and its
// messages, so those are what these tests check.
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome
{
    int exitCode = -1;
    std::string output; ///< standard output and error together
};

// Paths come from the temporary folder, so single quotes are enough to keep them one word.
Outcome runPack(const std::string& arguments)
{
    const std::string command = std::string("'") + VANTOR_PACK_PROGRAM + "' " + arguments + " 2>&1";
    Outcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, got);
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

class VantorPackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_.write("source/readme.txt", "hello");
        folder_.write("source/presets/a.zntp", std::string(300, 'p'));
        const Outcome packed = runPack("pack " + quoted(folder_.file("source")) + " " + quoted(archive()));
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
        whole_ = folder_.read("data.zntz");
    }

    std::string archive() const { return folder_.file("data.zntz"); }

    /** A zip archive holding the source folder's two files. */
    std::string writeZip()
    {
        const std::string path = folder_.file("data.zip");
        Znt::PhysicalFileSystem source(folder_.file("source"));
        Znt::ZipFileSystem writer(path, true);
        for (const char* name : {"presets/a.zntp", "readme.txt"})
        {
            auto handle = source.openFile(name, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
            EXPECT_TRUE(handle && writer.addFile(*handle, name, 0, nullptr)) << name;
        }
        return path;
    }

    TestSupport::TemporaryFolder folder_;
    std::string whole_;
};

TEST_F(VantorPackTest, AWholeArchiveIsListedAndExtractedWithSuccess)
{
    const Outcome listing = runPack("list " + quoted(archive()));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("presets/a.zntp"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("readme.txt"), std::string::npos) << listing.output;

    const Outcome extracted = runPack("extract " + quoted(archive()) + " " + quoted(folder_.file("out")));
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(folder_.read("out/readme.txt"), "hello");
    EXPECT_EQ(folder_.read("out/presets/a.zntp"), std::string(300, 'p'));
}

TEST_F(VantorPackTest, AFileThatIsNoArchiveIsAnErrorForListAndExtract)
{
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise.push_back(static_cast<char>((i * 7919 + 13) & 0xff));
    const std::string zip = writeZip();
    const std::string zipBytes = folder_.read("data.zip");

    struct Case
    {
        const char* why;
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"random bytes are no container", "noise.zntz", noise, "is not an archive"},
        {"an empty file is no container", "empty.zntz", "", "is not an archive"},
        {"a text file is no container", "notes.txt", "just some words\n", "is not an archive"},
        {"random bytes named .zip are no zip", "noise.zip", noise, "is not a readable zip archive"},
        {"a zip cut short has lost its directory", "cut.zip", zipBytes.substr(0, zipBytes.size() / 2),
         "is not a readable zip archive"},
    };
    for (const auto& c : cases)
    {
        folder_.write(c.name, c.bytes);
        const Outcome listing = runPack("list " + quoted(folder_.file(c.name)));
        EXPECT_NE(listing.exitCode, 0) << c.why;
        EXPECT_NE(listing.output.find(c.message), std::string::npos) << c.why << ": " << listing.output;

        const std::string target = folder_.file(std::string("out-") + c.name);
        const Outcome extracted = runPack("extract " + quoted(folder_.file(c.name)) + " " + quoted(target));
        EXPECT_NE(extracted.exitCode, 0) << c.why;
        EXPECT_NE(extracted.output.find(c.message), std::string::npos) << c.why << ": " << extracted.output;
        EXPECT_EQ(extracted.output.find("extracted"), std::string::npos) << c.why << ": nothing to report as done";
        EXPECT_FALSE(std::filesystem::exists(target)) << c.why << ": no folder made for nothing";
    }
    // The zip the cut one came from is fine.
    EXPECT_EQ(runPack("list " + quoted(zip)).exitCode, 0);
}

TEST_F(VantorPackTest, ATruncatedArchiveGivesWhatItHoldsAndAnError)
{
    // The archive lists its files sorted: the cut takes the last one, readme.txt.
    folder_.write("cut.zntz", whole_.substr(0, whole_.size() - 3));

    const Outcome listing = runPack("list " + quoted(folder_.file("cut.zntz")));
    EXPECT_NE(listing.exitCode, 0);
    EXPECT_NE(listing.output.find("presets/a.zntp"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("is damaged or truncated"), std::string::npos) << listing.output;

    const Outcome extracted = runPack("extract " + quoted(folder_.file("cut.zntz")) + " " + quoted(folder_.file("out")));
    EXPECT_NE(extracted.exitCode, 0);
    EXPECT_NE(extracted.output.find("is damaged or truncated"), std::string::npos) << extracted.output;
    EXPECT_EQ(folder_.read("out/presets/a.zntp"), std::string(300, 'p')) << "what is whole is still extracted";
}

} // namespace
