// Drives the vantor-pack program itself: what a user sees is its exit code and its
// messages, so those are what these tests check.
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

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

    struct ZipEntry
    {
        std::string name;
        std::string bytes;          ///< stored as they are when declared is set, else deflated
        std::uint64_t declared = 0; ///< the uncompressed size the directory claims, when not 0
    };

    /** A zip archive of these entries; one with a declared size claims it whatever its bytes. */
    std::string writeRawZip(const std::string& name, const std::vector<ZipEntry>& entries)
    {
        const std::string path = folder_.file(name);
        const zipFile writer = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(writer, nullptr);
        for (const ZipEntry& entry : entries)
        {
            const bool raw = entry.declared != 0;
            zip_fileinfo info{};
            EXPECT_EQ(zipOpenNewFileInZip2(writer, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(writer, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())), ZIP_OK);
            EXPECT_EQ(raw ? zipCloseFileInZipRaw64(writer, entry.declared, 0) : zipCloseFileInZip(writer), ZIP_OK);
        }
        EXPECT_EQ(zipClose(writer, nullptr), ZIP_OK);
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

// A small archive may declare or inflate to far more than it is: extraction refuses
// it before writing anything, with one message naming the limit.
TEST_F(VantorPackTest, ExtractRefusesAnArchiveBeyondItsLimitsAndWritesNothing)
{
    constexpr std::uint64_t mebibyte = 1ull << 20;
    const std::string tiny(16, 'x');
    struct Case
    {
        const char* why;
        std::vector<ZipEntry> entries;
        const char* message;
    };
    const Case cases[] = {
        {"one file over 256 MiB", {{"big.bin", tiny, 257 * mebibyte}}, "256 MiB per file"},
        {"files over 1 GiB together",
         {{"a.bin", tiny, 250 * mebibyte}, {"b.bin", tiny, 250 * mebibyte}, {"c.bin", tiny, 250 * mebibyte},
          {"d.bin", tiny, 250 * mebibyte}, {"e.bin", tiny, 250 * mebibyte}},
         "1 GiB per archive"},
        {"2 MiB of zeros deflated to a few KiB", {{"zeros.bin", std::string(2 * mebibyte, '\0')}},
         "100 times the archive's own size"},
    };
    for (const auto& c : cases)
    {
        const std::string zip = writeRawZip("bomb.zip", c.entries);
        const std::string target = folder_.file("out");
        const Outcome extracted = runPack("extract " + quoted(zip) + " " + quoted(target));
        EXPECT_EQ(extracted.exitCode, 1) << c.why;
        EXPECT_NE(extracted.output.find(c.message), std::string::npos) << c.why << ": " << extracted.output;
        EXPECT_EQ(extracted.output.find("extracted"), std::string::npos) << c.why << ": " << extracted.output;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.why;
    }

    const Outcome help = runPack("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* limit : {"256 MiB", "1 GiB", "100 times"})
        EXPECT_NE(help.output.find(limit), std::string::npos) << limit << ": " << help.output;
}

// Files are copied chunk by chunk into a temporary file that becomes the file once it
// is whole: one whose content does not check out leaves nothing behind.
TEST_F(VantorPackTest, ExtractCopiesLargeFilesWholeAndLeavesNothingOfADamagedOne)
{
    std::string large;
    for (std::uint32_t i = 0, state = 1; i < 300000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        large.push_back(static_cast<char>(state >> 24));
    }
    const std::string marker = "this content is damaged in the archive";
    const std::string path =
        writeRawZip("mixed.zip", {{"large.bin", large}, {"bad.txt", marker, marker.size()}, {"readme.txt", "hello"}});
    std::string bytes = folder_.read("mixed.zip");
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The stored "deflate" data is no deflate stream: inflating it fails.
    bytes[at] = '\xff';
    folder_.write("mixed.zip", bytes);

    folder_.write("out/bad.txt", "an earlier copy");
    const Outcome extracted = runPack("extract " + quoted(path) + " " + quoted(folder_.file("out")));
    EXPECT_EQ(extracted.exitCode, 1) << extracted.output;
    EXPECT_NE(extracted.output.find("cannot extract bad.txt"), std::string::npos) << extracted.output;
    EXPECT_TRUE(folder_.read("out/large.bin") == large) << "a file of several chunks arrives whole";
    EXPECT_EQ(folder_.read("out/readme.txt"), "hello");
    EXPECT_EQ(folder_.read("out/bad.txt"), "an earlier copy");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.file("out")))
        ++files;
    EXPECT_EQ(files, 3u) << "no temporary file is left";
}

TEST_F(VantorPackTest, AnArchiveWithoutFilesIsAnErrorAndAnEmptyFolderIsNotPacked)
{
    folder_.write("header.zntz", whole_.substr(0, 48));
    {
        const char* name = "header.zntz";
        const Outcome listing = runPack("list " + quoted(folder_.file(name)));
        EXPECT_EQ(listing.exitCode, 1) << name;
        EXPECT_NE(listing.output.find("holds no files"), std::string::npos) << name << ": " << listing.output;

        const std::string target = folder_.file(std::string("out-") + name);
        const Outcome extracted = runPack("extract " + quoted(folder_.file(name)) + " " + quoted(target));
        EXPECT_EQ(extracted.exitCode, 1) << name;
        EXPECT_NE(extracted.output.find("holds no files"), std::string::npos) << name << ": " << extracted.output;
        EXPECT_FALSE(std::filesystem::exists(target)) << name;
    }

    std::filesystem::create_directories(folder_.file("nothing"));
    const Outcome packed = runPack("pack " + quoted(folder_.file("nothing")) + " " + quoted(folder_.file("nothing.zntz")));
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_NE(packed.output.find("holds no files"), std::string::npos) << packed.output;
    EXPECT_FALSE(std::filesystem::exists(folder_.file("nothing.zntz")));
}

} // namespace
