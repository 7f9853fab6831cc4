/*
 * Checks how Znt::PhysicalFileSystem maps its calls onto a real folder, covering listings, hidden
 * files, removal, renaming, adding, stdio handles and the root itself. The fixture opens it over a
 * small tree, and the tests add the pipes, links or locked files they need before calling it.
 * Listings pass through the sorting helper, so the expected names stand in byte order. Results on
 * disk are mostly checked with std::filesystem or the folder helper, independently of the object
 * under test.
 */
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/tests/FileSystemTestHelpers.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace FileSystemTesting;
using Strings = std::vector<std::string>;

class FolderFileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One file at each of the depths 0, 1 and 2, so a depth limit that is off by one changes
        // the listing.
        folder_.write("top.txt", "top");
        folder_.write("sub/inner.txt", "inner");
        folder_.write("sub/deeper/deep.txt", "deep");
    }

    TestSupport::TemporaryFolder folder_;
    Znt::PhysicalFileSystem files_{folder_.path().string()};
};

TEST_F(FolderFileSystem, DepthLimitsHowFarTheListingDescends)
{
    // Depth counts the folder levels below the listed one: 0 gives its own files, 1 adds those in
    // sub, and -1 sets no limit.
    EXPECT_EQ(listed(files_, "", 0), (Strings{"top.txt"}));
    EXPECT_EQ(listed(files_, "", 1), (Strings{"sub/inner.txt", "top.txt"}));
    EXPECT_EQ(listed(files_, "", -1), (Strings{"sub/deeper/deep.txt", "sub/inner.txt", "top.txt"}));
    EXPECT_EQ(listed(files_, "sub", 0), (Strings{"inner.txt"})) << "names are relative to the listed folder";
    EXPECT_EQ(listed(files_, "sub", -1), (Strings{"deeper/deep.txt", "inner.txt"}));
}

// Listing has a side effect: a missing folder is created if its parent exists. For "a/b" the
// parent is missing too, so nothing is made.
TEST_F(FolderFileSystem, ListingAMissingFolderCreatesItOneLevelDeepAndReportsNothing)
{
    EXPECT_TRUE(listed(files_, "presets", -1).empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "presets"));
    EXPECT_TRUE(listed(files_, "a/b", -1).empty());
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "a")) << "only one level is created";
    EXPECT_TRUE(listed(files_, "../", -1).empty());
}

TEST_F(FolderFileSystem, UnreadableFilesAndDotNamesAreHidden)
{
    folder_.write("locked.txt", "nobody reads this");
    // The file still exists but an ordinary user cannot open it, so exists answers true while the
    // listing leaves it out.
    std::filesystem::permissions(folder_.path() / "locked.txt", std::filesystem::perms::none);
    EXPECT_TRUE(files_.isHidden("locked.txt"));
    EXPECT_FALSE(files_.isHidden("top.txt"));
    EXPECT_TRUE(files_.isHidden(""));
    EXPECT_TRUE(files_.isHidden(".git"));
    EXPECT_TRUE(files_.exists("locked.txt"));
    EXPECT_EQ(listed(files_, "", 0), (Strings{"top.txt"}));
}

TEST_F(FolderFileSystem, AnOddEntryDoesNotEndTheListing)
{
    ASSERT_EQ(::mkfifo((folder_.path() / "aa-pipe").c_str(), 0600), 0);
    // The target does not exist, so following the link fails. The files after it still have to be
    // listed.
    std::filesystem::create_symlink(folder_.path() / "nowhere", folder_.path() / "ab-dangling");
    folder_.write("zz/last.txt", "last");
    EXPECT_EQ(listed(files_, "", -1), (Strings{"sub/deeper/deep.txt", "sub/inner.txt", "top.txt", "zz/last.txt"}));
}

// A folder linked in is listed as the folder it names; a link back into a folder the
// listing is inside would list it for ever, so it is passed over.
TEST_F(FolderFileSystem, LinksBackIntoTheWalkedFoldersAreNotFollowed)
{
    folder_.write("linked/kept.txt", "kept");
    // The linked folder is not one the walk is inside at that point, so kept.txt is listed under
    // both paths.
    std::filesystem::create_directory_symlink(folder_.path() / "linked", folder_.path() / "sub/more");
    // A relative target is resolved from the folder holding the link, so a and b both name the
    // root, and "up" below names sub. Following any of them would start the same walk again.
    std::filesystem::create_directory_symlink(".", folder_.path() / "a");
    std::filesystem::create_directory_symlink(".", folder_.path() / "b");
    std::filesystem::create_directory_symlink("..", folder_.path() / "sub/deeper/up");
    EXPECT_EQ(listed(files_, "", -1),
              (Strings{"linked/kept.txt", "sub/deeper/deep.txt", "sub/inner.txt", "sub/more/kept.txt", "top.txt"}));
}

TEST_F(FolderFileSystem, ExistsIsTrueForFilesOnly)
{
    EXPECT_TRUE(files_.exists("sub/inner.txt"));
    EXPECT_FALSE(files_.exists("sub"));
    EXPECT_FALSE(files_.exists("nothing.txt"));
}

TEST_F(FolderFileSystem, RemoveAndRenameAnswerForTheOperatingSystem)
{
    // A file that is already gone counts as removed.
    EXPECT_TRUE(files_.remove("never-there.txt"));
    EXPECT_TRUE(files_.remove("top.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "top.txt"));
    // Renaming does not create missing parent folders, unlike addFile.
    EXPECT_FALSE(files_.rename("sub/inner.txt", "no/such/folder/inner.txt"));
    EXPECT_TRUE(files_.rename("sub/inner.txt", "moved.txt"));
    EXPECT_EQ(folder_.read("moved.txt"), "inner");
}

TEST_F(FolderFileSystem, AddFileCreatesParentFoldersAndCopiesEveryByte)
{
    // Sizes around the 1024-byte chunks of the copy.
    for (const std::size_t size : {0u, 1u, 1023u, 1024u, 2048u, 3001u})
    {
        std::string bytes(size, '\0');
        // As 7 is odd, the pattern runs through all 256 byte values before repeating, and the size
        // shifts its start: 3001 begins at 185.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + size) & 0xff);
        MemorySource source(bytes);
        const std::string name = "new/folder/" + std::to_string(size) + ".bin";
        ASSERT_TRUE(files_.addFile(source, name, 0, nullptr));
        EXPECT_EQ(folder_.read(name), bytes) << size;
    }

    MemorySource source("through the caller's handle");
    auto destination = files_.createHandle();
    // The file is read while destination is still alive, so addFile has to get its bytes to disk
    // before it returns.
    ASSERT_TRUE(files_.addFile(source, "given.txt", 0, destination.get()));
    EXPECT_EQ(folder_.read("given.txt"), "through the caller's handle");
}

TEST_F(FolderFileSystem, HandlesFollowStdio)
{
    auto handle = files_.openFile("top.txt", Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->seek(0, SEEK_END));
    EXPECT_EQ(handle->tell(), 3);
    handle->rewind();
    char buffer[8] = {};
    // Asks for more than the three bytes there are; the short read is what sets the end-of-file
    // state.
    EXPECT_EQ(handle->read(buffer, 1, 8), 3u);
    EXPECT_TRUE(handle->eof());
    EXPECT_EQ(std::string(buffer, 3), "top");
    handle->close();
    // A closed handle reports its end and reads nothing, so a read loop on it stops.
    EXPECT_TRUE(handle->eof());
    EXPECT_EQ(handle->read(buffer, 1, 8), 0u);
}

TEST(FolderFileSystemRoot, ARelativeRootIsMadeAbsoluteAndAMissingRootGivesNoHandles)
{
    TestSupport::TemporaryFolder folder;
    const auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back right after
    // construction. The checks then prove that the root was fixed at that moment.
    std::filesystem::current_path(folder.path());
    Znt::PhysicalFileSystem relative("data");
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative.getRootPath(), (folder.path() / "data").string());
    EXPECT_FALSE(relative.isValid());
    EXPECT_EQ(relative.createHandle(), nullptr);
    EXPECT_EQ(relative.readFile("x"), "");

    std::filesystem::create_directories(folder.path() / "data");
    // Validity follows the disk: the same object becomes usable once its root exists.
    EXPECT_TRUE(relative.isValid());
    EXPECT_NE(relative.createHandle(), nullptr);
}

} // namespace
