#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/tests/FileSystemTestHelpers.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace FileSystemTesting;
using Strings = std::vector<std::string>;
using Znt::FileSystem;
using Znt::VirtualFileSystem;

class Container : public ::testing::Test
{
protected:
    std::string path() const { return folder_.file("data.zntz"); }

    /** A new container holding the files, each with its flags, added in order. */
    std::unique_ptr<VirtualFileSystem> make(const std::vector<std::tuple<std::string, std::string, int>>& files)
    {
        auto container = std::make_unique<VirtualFileSystem>(path());
        EXPECT_TRUE(container->createContainer());
        for (const auto& [name, bytes, flags] : files)
        {
            MemorySource source(bytes);
            EXPECT_TRUE(container->addFile(source, name, static_cast<std::uint8_t>(flags), nullptr)) << name;
        }
        return container;
    }

    VirtualFileSystem reopened() const { return VirtualFileSystem(path()); }

    /** The bytes stored for an entry, as they lie in the container file. */
    std::string storedBytes(const VirtualFileSystem& container, const std::string& name) const
    {
        VirtualFileSystem::Entry entry;
        EXPECT_TRUE(container.findEntry(name, entry));
        return readDiskFile(path()).substr(static_cast<std::size_t>(entry.offset), entry.size);
    }

    TestSupport::TemporaryFolder folder_;
};

TEST_F(Container, AFileThatIsNotAContainerGivesAnEmptyFileSystem)
{
    const std::map<std::string, std::string> files = {
        {"wrong magic", std::string("!ZNX") + std::string(60, '\0')},
        {"header only", std::string("!ZNT") + std::string(44, '\0')},
        {"short header", "!ZNT"},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : files)
    {
        writeDiskFile(path(), bytes);
        VirtualFileSystem container(path());
        EXPECT_TRUE(listed(container).empty()) << what;
    }
    EXPECT_TRUE(listed(VirtualFileSystem(folder_.file("missing.zntz"))).empty());
}

TEST_F(Container, EveryEncodingReadsBackByteIdentical)
{
    const std::string bytes = awkwardBytes();
    auto container = make({{"plain.bin", bytes, 0},
                           {"masked.bin", bytes, 1},
                           {"permuted.bin", bytes, 2},
                           {"both.bin", bytes, 3},
                           {"other-bits.bin", bytes, 0xf0}});
    const VirtualFileSystem read = reopened();
    for (const VirtualFileSystem* files : {static_cast<const VirtualFileSystem*>(container.get()), &read})
        for (const char* name : {"plain.bin", "masked.bin", "permuted.bin", "both.bin", "other-bits.bin"})
            EXPECT_EQ(files->readFile(name), bytes) << name;

    EXPECT_EQ(storedBytes(*container, "plain.bin"), bytes);
    EXPECT_EQ(storedBytes(*container, "other-bits.bin"), bytes) << "bits other than 1 and 2 have no effect";
    EXPECT_NE(storedBytes(*container, "masked.bin"), bytes);
    EXPECT_NE(storedBytes(*container, "permuted.bin"), bytes);
    EXPECT_EQ(storedBytes(*container, "both.bin"), storedBytes(*container, "masked.bin"))
        << "flags 3 is masked, like flags 1";
    EXPECT_EQ(readDiskFile(path()).find("both.bin"), std::string::npos) << "names are stored scrambled";
}

TEST_F(Container, AFolderPackedWithEachFlagReadsBackByteIdentical)
{
    folder_.write("src/pluginDescription.json", "{\"name\":\"Vantor FX\"}");
    folder_.write("src/scripts/main.js", "function main() { return 1; }");
    folder_.write("src/samples/noise.znts", awkwardBytes() + awkwardBytes());
    folder_.write("src/empty.txt", "");
    const Znt::PhysicalFileSystem source(folder_.file("src"));

    for (const std::uint8_t flags : {0, 1, 2})
    {
        SCOPED_TRACE(static_cast<int>(flags));
        VirtualFileSystem container(path());
        ASSERT_TRUE(container.createContainer());
        container.copyAllFilesFrom(source, [flags](const std::string&, std::uint8_t& chosen) {
            chosen = flags;
            return true;
        });
        const VirtualFileSystem read = reopened();
        ASSERT_EQ(listed(read), listed(source));
        for (const std::string& name : listed(source))
            EXPECT_EQ(read.readFile(name), folder_.read("src/" + name)) << name;
    }
}

TEST_F(Container, TheLaterOfTwoEntriesWithOneNameWins)
{
    auto container = make({{"preset.zntp", "first", 0}, {"other", "x", 0}, {"preset.zntp", "second", 2}});
    EXPECT_EQ(container->readFile("preset.zntp"), "second");
    EXPECT_EQ(reopened().readFile("preset.zntp"), "second");
    EXPECT_EQ(listed(reopened()), (Strings{"other", "preset.zntp"}));
}

TEST_F(Container, GarbageBetweenEntriesIsPassedOverTwelveBytesAtATime)
{
    make({{"first.txt", "one", 0}});
    std::string bytes = readDiskFile(path());
    bytes += std::string("\x01\x02\x03\x04\0\0\0\0\x05\x06\x07\x08", 12);
    writeDiskFile(path(), bytes);
    {
        VirtualFileSystem appender(path());
        MemorySource source("two");
        ASSERT_TRUE(appender.addFile(source, "second.txt", 1, nullptr));
    }
    const VirtualFileSystem read = reopened();
    EXPECT_EQ(read.readFile("first.txt"), "one");
    EXPECT_EQ(read.readFile("second.txt"), "two");
}

TEST_F(Container, LengthsAreCheckedAgainstTheFileSize)
{
    make({{"kept.txt", "kept", 0}, {"cut.txt", std::string(100, 'c'), 0}});
    const std::string whole = readDiskFile(path());

    // The second entry's content runs past the end: the index ends before it.
    writeDiskFile(path(), whole.substr(0, whole.size() - 10));
    EXPECT_EQ(listed(reopened()), (Strings{"kept.txt"}));

    // A name length larger than what is left of the file.
    VirtualFileSystem::Entry kept;
    ASSERT_TRUE(VirtualFileSystem(path()).findEntry("kept.txt", kept));
    std::string damaged = whole.substr(0, static_cast<std::size_t>(kept.offset + kept.size) + 14);
    damaged[damaged.size() - 2] = '\xff';
    damaged[damaged.size() - 1] = '\xff';
    writeDiskFile(path(), damaged);
    EXPECT_EQ(listed(reopened()), (Strings{"kept.txt"}));
}

TEST_F(Container, TheIndexStateTellsAWholeContainerFromADamagedOneAndFromOtherFiles)
{
    using State = VirtualFileSystem::IndexState;
    make({{"kept.txt", "kept", 0}, {"second.bin", awkwardBytes(), 2}});
    const std::string whole = readDiskFile(path());
    VirtualFileSystem::Entry kept;
    ASSERT_TRUE(reopened().findEntry("kept.txt", kept));
    const auto secondStart = static_cast<std::size_t>(kept.offset + kept.size);
    const std::string header = whole.substr(0, VirtualFileSystem::headerSize);
    const std::string entries = whole.substr(VirtualFileSystem::headerSize);

    struct Case
    {
        const char* why;
        std::string bytes;
        State expected;
        std::size_t files;
    };
    const Case cases[] = {
        {"as written", whole, State::intact, 2},
        {"a header and no entries is an empty container", header, State::intact, 0},
        {"cut inside the last content", whole.substr(0, whole.size() - 10), State::damaged, 1},
        {"cut inside the last entry's head", whole.substr(0, secondStart + 5), State::damaged, 1},
        {"cut right after the last entry's check word", whole.substr(0, secondStart + 12), State::damaged, 1},
        {"bytes after the last entry", whole + "xyz", State::damaged, 2},
        {"bytes that are no entry between header and entries", header + std::string(24, 'J') + entries, State::damaged,
         2},
        {"random bytes", std::string(500, '\x5a'), State::notContainer, 0},
        {"an empty file", "", State::notContainer, 0},
    };
    for (const auto& c : cases)
    {
        writeDiskFile(path(), c.bytes);
        const VirtualFileSystem read = reopened();
        EXPECT_EQ(read.indexState(), c.expected) << c.why;
        EXPECT_EQ(listed(read).size(), c.files) << c.why;
    }
    EXPECT_EQ(VirtualFileSystem(folder_.file("missing.zntz")).indexState(), State::unreadable);
}

TEST_F(Container, ListingSelectsAFolderByItsWholeName)
{
    auto container = make({{"scripts/a.js", "a", 0},
                           {"scripts2/b.js", "b", 0},
                           {"scripts/lib/c.js", "c", 0},
                           {"scripts", "a file named like the folder", 0}});
    EXPECT_EQ(listed(*container, "scripts", 0), (Strings{"a.js"}));
    EXPECT_EQ(listed(*container, "scripts/", 0), (Strings{"a.js"}));
    EXPECT_EQ(listed(*container, "scripts", -1), (Strings{"a.js", "lib/c.js"}));
    EXPECT_EQ(listed(*container, "", 0), (Strings{"scripts"}));
    EXPECT_EQ(listed(*container, "", -1), (Strings{"scripts", "scripts/a.js", "scripts/lib/c.js", "scripts2/b.js"}));
}

TEST_F(Container, SeeksStayInsideTheEntry)
{
    auto container = make({{"before", "BBBB", 0}, {"ten.bin", "0123456789", 2}, {"after", "AAAA", 0}});
    auto handle = container->openFile("ten.bin", FileSystem::modeRead | FileSystem::modeBinary);
    ASSERT_NE(handle, nullptr);

    struct Case
    {
        std::int32_t offset;
        int whence;
        std::int64_t position;
    };
    const Case cases[] = {
        {100, SEEK_SET, 10}, {4, SEEK_END, 6},  {-3, SEEK_END, 10}, {3, SEEK_SET, 3},
        {-2, SEEK_CUR, 1},   {-5, SEEK_CUR, 0}, {50, SEEK_CUR, 10}, {-7, SEEK_SET, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(handle->seek(c.offset, c.whence));
        EXPECT_EQ(handle->tell(), c.position) << c.offset << " from " << c.whence;
        EXPECT_EQ(handle->eof(), c.position == 10);
        char byte = 0;
        if (c.position < 10)
        {
            ASSERT_EQ(handle->read(&byte, 1, 1), 1u);
            EXPECT_EQ(byte, static_cast<char>('0' + c.position)) << "the read follows the seek";
            handle->seek(static_cast<std::int32_t>(c.position), SEEK_SET);
        }
        else
            EXPECT_EQ(handle->read(&byte, 1, 1), 0u);
    }
}

TEST_F(Container, ReadsReturnWholeElementsAndNeverPassTheEnd)
{
    auto container = make({{"ten.bin", "0123456789", 1}, {"next", "NEXT", 0}});
    auto handle = container->openFile("ten.bin", FileSystem::modeRead | FileSystem::modeBinary);
    ASSERT_NE(handle, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(handle->read(buffer, 4, 4), 2u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(handle->tell(), 8);
    EXPECT_FALSE(handle->eof());
    EXPECT_EQ(handle->read(buffer, 1, 16), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_TRUE(handle->eof());
    EXPECT_EQ(handle->read(buffer, 0, 16), 0u);
}

TEST_F(Container, HandlesWriteNothing)
{
    auto container = make({{"state.json", "{}", 0}});
    const std::string before = readDiskFile(path());
    container->writeFile("state.json", "overwritten");
    container->writeFile("new.json", "new");
    EXPECT_FALSE(container->overwriteFile("state.json", "overwritten", true));
    EXPECT_EQ(readDiskFile(path()), before);
    EXPECT_FALSE(container->remove("state.json"));
    EXPECT_FALSE(container->rename("state.json", "x"));
    EXPECT_TRUE(container->createDirectories("any/folder"));
    EXPECT_FALSE(container->isHidden(".hidden"));
}

TEST_F(Container, AnEmptyPermutedFileReadsBackEmpty)
{
    auto container = make({{"empty.js", "", 2}, {"next.js", "next", 2}});
    EXPECT_TRUE(reopened().exists("empty.js"));
    EXPECT_EQ(reopened().readFile("empty.js"), "");
    EXPECT_EQ(reopened().readFile("next.js"), "next");
}

TEST_F(Container, ASourceShorterThanItsSizeStoresWhatItGaveAndLaterEntriesSurvive)
{
    for (const int flags : {0, 1, 2})
    {
        SCOPED_TRACE(flags);
        auto container = make({});
        MemorySource shrinking("only these bytes", 4000);
        ASSERT_TRUE(container->addFile(shrinking, "short.bin", static_cast<std::uint8_t>(flags), nullptr));
        MemorySource next("the next entry");
        ASSERT_TRUE(container->addFile(next, "next.txt", 0, nullptr));

        VirtualFileSystem::Entry entry;
        ASSERT_TRUE(container->findEntry("short.bin", entry));
        EXPECT_EQ(entry.size, 16u);
        const VirtualFileSystem read = reopened();
        EXPECT_EQ(read.readFile("short.bin"), "only these bytes");
        EXPECT_EQ(read.readFile("next.txt"), "the next entry");
    }
}

TEST_F(Container, NamesTheFormatCannotHoldAreRefused)
{
    auto container = make({});
    const std::string before = readDiskFile(path());
    MemorySource source("content");
    EXPECT_FALSE(container->addFile(source, std::string(65536, 'n'), 0, nullptr));
    EXPECT_NE(Znt::lastPathRefusal().find("65535"), std::string::npos);
    EXPECT_FALSE(container->addFile(source, "", 2, nullptr));
    EXPECT_NE(Znt::lastPathRefusal().find("empty"), std::string::npos);
    EXPECT_EQ(readDiskFile(path()), before);

    EXPECT_TRUE(container->addFile(source, std::string(65535, 'n'), 2, nullptr));
    EXPECT_EQ(reopened().readFile(std::string(65535, 'n')), "content");
}

TEST_F(Container, AddingToAMissingFileGivesItAHeaderFirst)
{
    VirtualFileSystem container(path());
    MemorySource source("saved");
    ASSERT_TRUE(container.addFile(source, "user/preset.zntp", 0, nullptr));
    EXPECT_EQ(readDiskFile(path()).substr(0, 4), "!ZNT");
    EXPECT_EQ(reopened().readFile("user/preset.zntp"), "saved");
}

TEST(ContainerPermutation, IsAPermutationSeededFromNameAndSize)
{
    const auto a = VirtualFileSystem::entryPermutation("scripts/main.js", 100);
    const auto b = VirtualFileSystem::entryPermutation("scripts/main.js", 101);
    const auto c = VirtualFileSystem::entryPermutation("scripts/main.jt", 100);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    auto sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(sorted[i], i);
    // An empty file is seeded from the name length instead of its size.
    EXPECT_EQ(VirtualFileSystem::entryPermutation("abc", 0), VirtualFileSystem::entryPermutation("abc", 3));
}

} // namespace
