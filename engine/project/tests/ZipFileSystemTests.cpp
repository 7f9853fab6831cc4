/*
 * Writes small zip archives to a temporary folder, opens them with ZipFileSystem and checks what
 * can be listed, found, read and copied out of them. The ZipArchive tests share one archive that
 * the class's own writer makes in SetUp, while the damage tests start from raw minizip archives
 * and patch single bytes at offsets fixed by the zip format. A ZipFileSystem is either a writer or
 * a reader, chosen by its second constructor argument, so a test that writes ends the writer's
 * scope before it opens the same path for reading. A missing or damaged entry reads as an empty
 * string, which is why the tests also ask exists(), listed() or damage().
 */
#include "engine/project/filesystem/ArchiveProblem.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"
#include "engine/project/tests/FileSystemTestHelpers.h"
#include "framework/json/ZlibStream.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>
#include <utility>

namespace {

using namespace FileSystemTesting;
using Strings = std::vector<std::string>;
using Znt::FileSystem;
using Znt::ZipFileSystem;

// An archive written with minizip directly, so that it can hold names our own writer
// refuses, in the order given.
void writeRawZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The ASSERT macros return from the current function only, which is why this helper returns
    // void; after a failure here the calling test still goes on.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries)
    {
        zip_fileinfo info{};
        // The last argument leaves out the zip64 fields, so the sizes stay in the fixed part of
        // each header and the name directly follows the 30 bytes of the local one. The tests that
        // patch bytes by offset depend on this layout.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class ZipArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The writer is destroyed when SetUp returns, so each test body opens an archive that no
        // writer still holds. A failed ASSERT in SetUp keeps the test body from running at all.
        ZipFileSystem writer(path(), true);
        // The set covers an entry with nothing before it in the archive, two folder levels, and a
        // ten-byte file whose digits equal their offsets, which makes seek positions easy to
        // check.
        for (const auto& [name, bytes] :
             std::vector<std::pair<std::string, std::string>>{{"first.txt", "the first entry"},
                                                              {"Presets/Warm.zntp", "warm"},
                                                              {"Presets/Factory/Bright.zntp", "bright"},
                                                              {"ten.bin", "0123456789"}})
        {
            MemorySource source(bytes);
            ASSERT_TRUE(writer.addFile(source, name, 0, nullptr)) << name;
        }
    }

    std::string path() const { return folder_.file("expansion.zip"); }

    TestSupport::TemporaryFolder folder_;
};

TEST_F(ZipArchive, TheFirstEntryReadsLikeAnyOther)
{
    const ZipFileSystem zip(path(), false);
    EXPECT_EQ(zip.readFile("first.txt"), "the first entry");
    EXPECT_EQ(zip.readFile("Presets/Factory/Bright.zntp"), "bright");
    // A missing name gives the same empty string as an entry that cannot be read, not an
    // exception.
    EXPECT_EQ(zip.readFile("missing.txt"), "");
    EXPECT_EQ(zip.getRootPath(), path());
}

TEST_F(ZipArchive, NamesAreFoundWhateverTheirAsciiCase)
{
    const ZipFileSystem zip(path(), false);
    for (const char* name : {"presets/warm.zntp", "PRESETS/WARM.ZNTP", "Presets/Warm.zntp"})
    {
        EXPECT_TRUE(zip.exists(name)) << name;
        EXPECT_EQ(zip.readFile(name), "warm") << name;
    }
    EXPECT_FALSE(zip.exists("Warm.zntp")) << "the whole path is compared";
}

TEST_F(ZipArchive, ListingSkipsFolderEntriesAndHonoursDepth)
{
    const ZipFileSystem zip(path(), false);
    // Depth 0 takes the files directly in the folder and -1 goes down without limit. Names come
    // back relative to the folder asked for, with or without its trailing slash, and sorted by
    // byte value, so "Presets" precedes "first.txt".
    EXPECT_EQ(listed(zip, "Presets", 0), (Strings{"Warm.zntp"}));
    EXPECT_EQ(listed(zip, "Presets/", 0), (Strings{"Warm.zntp"}));
    EXPECT_EQ(listed(zip, "Presets", -1), (Strings{"Factory/Bright.zntp", "Warm.zntp"}));
    EXPECT_EQ(listed(zip, "", -1),
              (Strings{"Presets/Factory/Bright.zntp", "Presets/Warm.zntp", "first.txt", "ten.bin"}));
    EXPECT_TRUE(zip.exists("Presets/")) << "folder entries exist though they are never listed";
}

TEST_F(ZipArchive, SeeksFromTheEndCountBackwardsAndStopAtZero)
{
    const ZipFileSystem zip(path(), false);
    auto handle = zip.openFile("ten.bin", FileSystem::modeRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->seek(-1, SEEK_SET));
    EXPECT_EQ(handle->tell(), 0);
    // Seeking to the very end returns false although the position does move to 10; the result
    // alone therefore doesn't tell whether the handle moved.
    EXPECT_FALSE(handle->seek(0, SEEK_END));
    EXPECT_EQ(handle->tell(), 10);
    EXPECT_TRUE(handle->eof());
    // An offset from the end is subtracted: 10 - 4 gives 6, where the C library's fseek would want
    // -4.
    EXPECT_TRUE(handle->seek(4, SEEK_END));
    EXPECT_EQ(handle->tell(), 6);
    EXPECT_FALSE(handle->seek(100, SEEK_SET));
    EXPECT_EQ(handle->tell(), 10);
    handle->rewind();
    char buffer[8] = {};
    // Items of 4 bytes are asked for and 10 bytes are there, so two whole items are read and the
    // position stops at 8, leaving the last two bytes unread.
    EXPECT_EQ(handle->read(buffer, 4, 8), 2u);
    EXPECT_EQ(handle->tell(), 8);
    EXPECT_EQ(handle->write("x", 1, 1), 0u);
}

TEST_F(ZipArchive, AWriterStoresInflatedContentAndSkipsEmptyFiles)
{
    const std::string json = "{\"presets\":[1,2,3]}";
    {
        ZipFileSystem writer(folder_.file("written.zip"), true);
        // The source holds a zlib stream, but the entry must hold the plain text: the reader below
        // gets json back, not the compressed bytes.
        MemorySource stream(*Tamber::Zlib::compress(json));
        EXPECT_TRUE(writer.addFile(stream, "a/b/state.json", 0, nullptr));
        MemorySource empty("");
        EXPECT_FALSE(writer.addFile(empty, "empty.txt", 0, nullptr));
        // A writer offers no reading at all, not even of the entry it has just added; these three
        // calls give null or empty results.
        EXPECT_EQ(writer.createHandle(), nullptr);
        EXPECT_EQ(writer.readFile("a/b/state.json"), "");
        EXPECT_TRUE(listed(writer).empty());
    }
    const ZipFileSystem zip(folder_.file("written.zip"), false);
    EXPECT_EQ(zip.readFile("a/b/state.json"), json);
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(zip.loadBytes("a/b", "state.json", raw));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), json);
    EXPECT_FALSE(zip.exists("empty.txt"));
    // Only the file was added, yet a folder entry exists for each level of its path. The listing
    // still shows the file alone.
    EXPECT_TRUE(zip.exists("a/") && zip.exists("a/b/"));
    EXPECT_EQ(listed(zip), (Strings{"a/b/state.json"}));
}

TEST_F(ZipArchive, AReaderAddsNothing)
{
    ZipFileSystem zip(path(), false);
    MemorySource source("new");
    EXPECT_FALSE(zip.addFile(source, "new.txt", 0, nullptr));
    EXPECT_FALSE(zip.remove("first.txt"));
    EXPECT_FALSE(zip.rename("first.txt", "second.txt"));
    // A fresh reader looks at the file on disk, so this would notice an entry that the refused
    // addFile had written anyway.
    EXPECT_FALSE(ZipFileSystem(path(), false).exists("new.txt"));
}

TEST(ZipDamage, AFileThatIsNotAnArchiveHoldsNothing)
{
    TestSupport::TemporaryFolder folder;
    // The text starts with the signature of a local header but has no directory, which is what a
    // reader needs to find entries.
    folder.write("fake.zip", "PK\x03\x04 but not really an archive");
    const ZipFileSystem zip(folder.file("fake.zip"), false);
    EXPECT_TRUE(listed(zip).empty());
    EXPECT_FALSE(zip.exists("anything"));
    EXPECT_TRUE(listed(ZipFileSystem(folder.file("missing.zip"), false)).empty());
}

TEST(ZipDamage, ADamagedOrLyingEntryDoesNotOpen)
{
    TestSupport::TemporaryFolder folder;
    const std::string content(4000, 'z');
    writeRawZip(folder.file("a.zip"), {{"a.bin", content}, {"b.bin", content}});
    const std::string original = readDiskFile(folder.file("a.zip"));

    // Compressed data changed in the first entry: its CRC no longer matches.
    std::string damaged = original;
    // The local header takes 30 bytes and "a.bin" five more, so the data starts at 35 and byte 40
    // lies inside it. XOR with a nonzero value is certain to change the byte.
    damaged[40] = static_cast<char>(damaged[40] ^ 0x55);
    writeDiskFile(folder.file("damaged.zip"), damaged);
    const ZipFileSystem zip(folder.file("damaged.zip"), false);
    EXPECT_EQ(zip.readFile("a.bin"), "");
    EXPECT_EQ(zip.readFile("b.bin"), content);

    // The directory claims a size far beyond what the entry can inflate to.
    std::string lying = original;
    const std::size_t directory = lying.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    // Bytes 24 to 27 of a directory record hold the uncompressed size. Four times 0x7f claims
    // 2139062143 bytes for an entry of 4000, so the entry is still listed but openFile gives null.
    for (int i = 0; i < 4; ++i)
        lying[directory + 24 + i] = '\x7f';
    writeDiskFile(folder.file("lying.zip"), lying);
    const ZipFileSystem liar(folder.file("lying.zip"), false);
    EXPECT_TRUE(liar.exists("a.bin"));
    EXPECT_EQ(liar.openFile("a.bin", FileSystem::modeRead), nullptr);
    EXPECT_EQ(liar.readFile("b.bin"), content);
}

// A directory record whose name length is damaged cannot be read, nor can the walk step
// past it: the records lost are counted against the count the directory's end declares,
// so that the archive does not pass for a whole one with fewer files.
TEST(ZipDamage, DirectoryRecordsThatCannotBeReadAreCounted)
{
    TestSupport::TemporaryFolder folder;
    writeRawZip(folder.file("three.zip"), {{"first.txt", "one"}, {"second.txt", "two"}, {"first.txt", "again"}});
    const ZipFileSystem whole(folder.file("three.zip"), false);
    EXPECT_EQ(whole.damage(), "");
    ASSERT_EQ(whole.directory().size(), 3u) << "a name twice is listed twice";
    EXPECT_EQ(whole.directory()[2].name, "first.txt");
    EXPECT_EQ(whole.readFile("first.txt"), "one") << "a lookup finds the first";

    std::string bytes = readDiskFile(folder.file("three.zip"));
    // Starting one byte after the first directory signature finds the second record, the one for
    // second.txt.
    const std::size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 1);
    ASSERT_NE(second, std::string::npos);
    bytes[second + 28] = '\xff'; // the name's length, past the archive's end
    bytes[second + 29] = '\xff';
    writeDiskFile(folder.file("damaged.zip"), bytes);
    const ZipFileSystem damaged(folder.file("damaged.zip"), false);
    EXPECT_TRUE(damaged.isOpen());
    // The first record is read before the walk stops at the second. With three declared and one
    // read, two count as lost, although the third record itself is undamaged.
    EXPECT_EQ(listed(damaged), (Strings{"first.txt"}));
    EXPECT_EQ(damaged.damage(), "2 of its 3 directory records cannot be read, the first is record 2");
}

// A zip names each file twice, in its local header and in the directory. Where the two
// differ the archive is damaged: the file is named, and read under neither name.
TEST(ZipDamage, AFileWhoseLocalHeaderNamesItOtherwiseIsLeftOutAsDamage)
{
    TestSupport::TemporaryFolder folder;
    writeRawZip(folder.file("two.zip"), {{"xx/a.txt", "first"}, {"second.txt", "two"}});
    const std::string original = readDiskFile(folder.file("two.zip"));
    // Finds where the name starts in the local header of the zero-based entry. Damage texts count
    // from one, so entry 1 is "record 2".
    const auto localNameOf = [&](int index) {
        std::size_t at = original.find("PK\x03\x04");
        for (int i = 0; i < index; ++i)
            at = original.find("PK\x03\x04", at + 1);
        return at + 30;
    };
    // Each replacement has the length of the name it overwrites, 10 and 8 characters, so offsets
    // and length fields stay true and the name is the sole difference. The first case shows that a
    // change of letter case counts too, although lookups ignore case.
    const struct
    {
        int entry;
        std::string local;
        std::string damage;
        Strings listed;
        const char* reason;
    } cases[] = {
        {1,
         "Second.txt",
         "record 2 names its file \"second.txt\" in the directory and \"Second.txt\" in its local header",
         {"xx/a.txt"},
         "one letter otherwise"},
        {0,
         "../a.txt",
         "record 1 names its file \"xx/a.txt\" in the directory and \"../a.txt\" in its local header",
         {"second.txt"},
         "a local name that climbs out, behind a directory name that does not"},
    };
    for (const auto& c : cases)
    {
        std::string bytes = original;
        bytes.replace(localNameOf(c.entry), c.local.size(), c.local);
        writeDiskFile(folder.file("renamed.zip"), bytes);
        const ZipFileSystem zip(folder.file("renamed.zip"), false);
        EXPECT_EQ(zip.damage(), c.damage) << c.reason;
        EXPECT_EQ(listed(zip), c.listed) << c.reason;
        EXPECT_EQ(Znt::archiveProblem(zip, "renamed.zip").message, "renamed.zip is damaged or truncated: " + c.damage)
            << c.reason;
    }
    const ZipFileSystem whole(folder.file("two.zip"), false);
    EXPECT_EQ(whole.damage(), "");
    EXPECT_EQ(listed(whole), (Strings{"second.txt", "xx/a.txt"}));
}

TEST(ZipSlip, EntriesClimbingOutOfTheTargetFolderAreNeverWritten)
{
    TestSupport::TemporaryFolder folder;
    writeRawZip(folder.file("evil.zip"), {{"../../x", "escaped"},
                                          {"sub/../../../y", "escaped"},
                                          {folder.file("absolute.txt"), "escaped"},
                                          {"fine/ok.txt", "inside"}});
    // The target lies two levels down so that "../../x" would land in the temporary folder itself,
    // where the checks below can see it. "sub/../../../y" leads to the same place.
    std::filesystem::create_directories(folder.path() / "target" / "deep");
    const ZipFileSystem zip(folder.file("evil.zip"), false);
    // The reader lists the climbing names as they stand; it is the copy into the target that
    // refuses them.
    ASSERT_EQ(listed(zip).size(), 4u);

    Znt::PhysicalFileSystem target(folder.file("target/deep"));
    target.copyAllFilesFrom(zip, {});
    EXPECT_EQ(listed(target), (Strings{"fine/ok.txt"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "target" / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "y"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "absolute.txt"));

    // The single-file copy refuses the path as well, and the refusal can be read afterwards with
    // the path in its text.
    EXPECT_FALSE(target.scriptCopyFrom(zip, "../../x", "../../x", 0));
    EXPECT_NE(Znt::lastPathRefusal().find("../../x"), std::string::npos);

    ZipFileSystem writer(folder.file("made.zip"), true);
    MemorySource source("escaped");
    EXPECT_FALSE(writer.addFile(source, "../../x", 0, nullptr)) << "our own archives never carry such names";
}

} // namespace
