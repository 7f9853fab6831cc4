// Zipped skins: unpacked into a private folder that goes with the store, with every
// entry kept inside it and the archive's size capped.

#include "ui/toolkit/skin/SkinArchive.h"

#include "framework/singletons/Executionner.h"
#include "ui/toolkit/skin/GuiProperties.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tamber::GuiProperties;
using Tamber::SkinArchive;

struct ZipEntry
{
    std::string name;
    std::string content;
    // When set, the entry is stored as a symbolic link and its content is the path it points to.
    bool isLink = false;
};

/** Writes a zip archive holding the entries, names as given (minizip checks none). */
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    // ASSERT_NE returns from the function it stands in, so this helper has to be void. A failure
    // here ends the writing but not the test that called it.
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry& entry : entries)
    {
        zip_fileinfo info{};
        // A Unix archiver keeps the mode in the high half of the external attributes.
        info.external_fa = static_cast<uLong>(entry.isLink ? 0120777 : 0100644) << 16;
        // The high byte 3 names Unix as the host system, which tells a reader to take the high
        // half of the external attributes as a file mode; the low byte 20 stands for version 2.0
        // of the format.
        const uLong madeByUnix = (3u << 8) | 20u;
        // The negative window size asks zlib for a raw deflate stream without its own header, as
        // the zip format requires.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, madeByUnix, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory; until then the file is not a complete archive.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

/** Every file below folder, relative to it. */
std::vector<std::string> filesBelow(const fs::path& folder)
{
    // Directories are left out of the list, but a symbolic link to a file would be in it, so a
    // link that had been unpacked would show up in the comparison.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(fs::relative(entry.path(), folder).string());
    // The iteration order of a directory is unspecified, so the names are sorted before tests
    // compare them.
    std::sort(files.begin(), files.end());
    return files;
}

class SkinArchiveTest : public ToolkitTest::SkinTest
{
protected:
    std::string zipPath() const { return skin.file("skin.zip"); }
};

TEST_F(SkinArchiveTest, AZippedSkinUnpacksIntoAPrivateFolderAndMerges)
{
    writeZip(zipPath(), {{"look.properties", "Pad.background = pad.png\n"},
                         {"images/", ""},
                         {"pad.png", ToolkitTest::pngBytes(3, 3, juce::Colours::red)}});
    // The name ending in a slash, images/, is a directory entry, so it does not appear among the
    // files below.
    const std::string folder = GuiProperties::resolveSkinPath(zipPath());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "this user's only";
    EXPECT_EQ(filesBelow(folder), (std::vector<std::string>{"look.properties", "pad.png"}));

    // The merge reads look.properties from the unpacked folder; the picture named there is then
    // found under the key Pad.background.
    store().mergeProperties(folder, true, {});
    EXPECT_NE(GuiProperties::getBitmap("Pad", "background", nullptr), nullptr);
}

TEST_F(SkinArchiveTest, EntriesThatWouldLeaveTheFolderOrLinkAnywhereAreNotWritten)
{
    // Carries the name of this test's own folder, so that a file left in /tmp by something else is
    // not taken for one written here.
    const std::string outsideName = "vantor-escape-" + skin.path().filename().string();
    writeZip(zipPath(), {{"../" + outsideName, "climbed"},
                         {"sub/../../" + outsideName, "climbed"},
                         {"/tmp/" + outsideName, "absolute"},
                         {"dir\\..\\" + outsideName, "backslash"},
                         {"link", "/etc/passwd", true},
                         {"kept.properties", "k = 1\n"}});
    const std::string folder = GuiProperties::resolveSkinPath(zipPath());
    // The archive as a whole is still accepted: entries that lead outside are skipped one by one,
    // and kept.properties after them is unpacked.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(filesBelow(folder), (std::vector<std::string>{"kept.properties"}));
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / outsideName));
    EXPECT_FALSE(fs::exists(fs::path("/tmp") / outsideName));
}

TEST_F(SkinArchiveTest, AnArchiveOverItsCapsIsRefusedWhole)
{
    writeZip(zipPath(), {{"a.properties", std::string(600, 'a')}, {"b.properties", std::string(600, 'b')}});
    EXPECT_TRUE(SkinArchive::unpack(zipPath(), {1, 1 << 20}).empty()) << "too many entries";
    // Each file has 600 bytes, below the cap of 1000, so it is their sum of 1200 that counts. It
    // is the unpacked size too, since 600 equal letters deflate to far less.
    EXPECT_TRUE(SkinArchive::unpack(zipPath(), {16, 1000}).empty()) << "too many bytes";
    EXPECT_FALSE(SkinArchive::unpack(zipPath(), {2, 1200}).empty()) << "exactly at the caps";
}

TEST_F(SkinArchiveTest, TheUnpackedFoldersGoWithTheStore)
{
    writeZip(zipPath(), {{"look.properties", "k = 1\n"}});
    const std::string folder = GuiProperties::resolveSkinPath(zipPath());
    ASSERT_TRUE(fs::exists(folder));
    // Makes sure a store exists before the teardown runs, because the folder's lifetime is tied to
    // it.
    store();
    Tamber::IExecutionner::executeAll(nullptr);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SkinArchiveTest, OnlyFoldersAndZipFilesResolve)
{
    writeSkin("skin.ZIP", "whatever");
    writeSkin("damaged.zip", "not a zip");
    EXPECT_EQ(GuiProperties::resolveSkinPath(skin.path().string()), skin.path().string()) << "a folder as it is";
    EXPECT_EQ(GuiProperties::resolveSkinPath(skin.file("skin.ZIP")), "") << "the extension is case-sensitive";
    // Here the extension fits but the content cannot be read as an archive; the result is the same
    // empty path as for a missing file.
    EXPECT_EQ(GuiProperties::resolveSkinPath(skin.file("damaged.zip")), "");
    EXPECT_EQ(GuiProperties::resolveSkinPath(skin.file("missing.zip")), "");
}

} // namespace
