/*
 * Exercises the Znt::FileSystem layer on real files, from mode numbers and the choice of
 * implementation to whole-file reads, queries, overwriting, copying and confinement to a root.
 * Tests that need a disk work in their own TemporaryFolder, then check both the returned values
 * and what is left on disk. MemorySource feeds addFile from memory, while readDiskFile and
 * writeDiskFile bypass the file systems, so archives can be cut or compared byte for byte. The zip
 * writers and the handle from openFile are destroyed before their output is read back, so those
 * steps have to keep their order.
 */
#include "engine/project/filesystem/ArchiveProblem.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"
#include "engine/project/tests/FileSystemTestHelpers.h"
#include "framework/json/ZlibStream.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace FileSystemTesting;
using Znt::FileSystem;

TEST(FileSystemModes, ModeNumbersOpenAsTheirStdioModes)
{
    struct Case
    {
        unsigned mode;
        const char* stdio;
    };
    // Read as bits, the table is regular: 1 adds the "b" (2 is "r", 3 is "rb"), 8 with 2 gives
    // "w+" (11 is 8 + 2 + 1), and 4 without 8 gives "r+" (5 is 4 + 1). Adding 16 changes nothing
    // for stdio, so 19 opens just like 3.
    const Case cases[] = {{3, "rb"}, {9, "wb"}, {11, "w+b"}, {5, "r+b"}, {19, "rb"}, {2, "r"}, {8, "w"}};
    for (const auto& c : cases)
        EXPECT_EQ(Znt::PhysicalFileHandle::stdioMode(c.mode), c.stdio) << "mode " << c.mode;
    // The row for 19 covers whole-file reads only while the constant has this value, so a
    // renumbering shows up here.
    EXPECT_EQ(FileSystem::modeReadWhole, 19u);
}

TEST(FileSystemModes, WriteWithoutCreateNeedsAnExistingFileWhileCreateMakesOne)
{
    TestSupport::TemporaryFolder folder;
    Znt::PhysicalFileSystem files(folder.path().string());
    // Mode 5 is "r+b", which stdio opens only when the file is already there. The handle is null
    // and, as the next check shows, no empty file is left behind.
    EXPECT_EQ(files.openFile("missing.txt", 5), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.txt"));
    // Mode 9 is "wb", which creates the file or empties an existing one.
    auto created = files.openFile("made.txt", 9);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->writeString("abc"), 3u);
    // Lets go of the handle before the file is read from disk, since written bytes could otherwise
    // still sit in a buffer.
    created.reset();
    EXPECT_EQ(folder.read("made.txt"), "abc");
}

TEST(FileSystemFactory, PicksTheKindOfFileSystemFromWhatIsOnDisk)
{
    TestSupport::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "expansion");
    {
        // The writer lives only inside this block, so it is gone before the archive is copied and
        // opened. A zip keeps its central directory after the entries, so the file is complete
        // only once writing has ended.
        Znt::ZipFileSystem writer(folder.file("x.zip"), true);
        FileSystemTesting::MemorySource source("zipped");
        ASSERT_TRUE(writer.addFile(source, "a.txt", 0, nullptr));
    }
    // The same bytes under a name that differs only in case, which takes a case-sensitive disk to
    // hold both.
    std::filesystem::copy_file(folder.file("x.zip"), folder.file("X.ZIP"));
    Znt::VirtualFileSystem(folder.file("data.zntz")).createContainer();
    // A named pipe exists but is neither a folder nor a regular file, and a blocking open for
    // reading would wait for a writer. The factory has to turn it down without getting stuck.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);

    enum class Kind
    {
        // Stands for a null result as well as for a type that none of the casts recognises.
        none,
        folder,
        zip,
        container
    };
    struct Case
    {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"missing", Kind::none},
        {"expansion", Kind::folder},
        {"x.zip", Kind::zip},
        // The extension is compared exactly, case included: read as a container, a zip
        // file is no archive, which the factory refuses (openAsItIs below shows the pick).
        {"X.ZIP", Kind::none},
        {"data.zntz", Kind::container},
        {"pipe", Kind::none},
    };
    for (const auto& c : cases)
    {
        const auto files = FileSystem::open(folder.file(c.name), true);
        // A dynamic_cast of a null pointer gives null, so a refused path falls through the whole
        // chain and keeps this value.
        Kind kind = Kind::none;
        if (dynamic_cast<Znt::PhysicalFileSystem*>(files.get()))
            kind = Kind::folder;
        else if (dynamic_cast<Znt::ZipFileSystem*>(files.get()))
            kind = Kind::zip;
        else if (dynamic_cast<Znt::VirtualFileSystem*>(files.get()))
            kind = Kind::container;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    Znt::ArchiveProblem problem;
    // The temporary owner lives until the end of the full expression, so the cast pointer is still
    // valid when it is compared. A container object comes back here although the same path gave
    // null from open.
    EXPECT_NE(dynamic_cast<Znt::VirtualFileSystem*>(FileSystem::openAsItIs(folder.file("X.ZIP"), problem).get()),
              nullptr);
    EXPECT_EQ(problem.message, folder.file("X.ZIP") + " is not an archive (no container header)");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing")) << "the factory never creates anything";
    EXPECT_EQ(FileSystem::open(folder.file("x.zip"))->readFile("a.txt"), "zipped");
}

// Builds one intact archive of each kind, then derives the damaged ones by cutting the bytes on
// disk, so each bad file differs from a good one in a known way.
TEST(FileSystemFactory, RefusesAnArchiveThatDoesNotReadWholeAndTellsWhy)
{
    TestSupport::TemporaryFolder folder;
    {
        Znt::VirtualFileSystem container(folder.file("whole.zntz"));
        ASSERT_TRUE(container.createContainer());
        FileSystemTesting::MemorySource first("first");
        ASSERT_TRUE(container.addFile(first, "first.txt", 0, nullptr));
        // Added last and larger than the 100 bytes cut off below, so the damage falls here and
        // first.txt can still be read.
        FileSystemTesting::MemorySource second(std::string(4096, 'x'));
        ASSERT_TRUE(container.addFile(second, "second.bin", 0, nullptr));
        Znt::ZipFileSystem zip(folder.file("whole.zip"), true);
        FileSystemTesting::MemorySource zipped("first");
        ASSERT_TRUE(zip.addFile(zipped, "first.txt", 0, nullptr));
    }
    const std::string container = readDiskFile(folder.file("whole.zntz"));
    writeDiskFile(folder.file("cut.zntz"), container.substr(0, container.size() - 100));
    // Keeps the header and drops everything after it, which leaves a container with no entries.
    writeDiskFile(folder.file("header.zntz"), container.substr(0, Znt::VirtualFileSystem::headerSize));
    writeDiskFile(folder.file("other.zntz"), std::string(300, 'Z'));
    const std::string zip = readDiskFile(folder.file("whole.zip"));
    // Half a zip lacks the central directory at its end, so the entries cannot be looked up even
    // though the first bytes are genuine.
    writeDiskFile(folder.file("cut.zip"), zip.substr(0, zip.size() / 2));

    struct Case
    {
        const char* name;
        const char* problem; // null: opens
        const char* why;
    };
    const Case cases[] = {
        {"whole.zntz", nullptr, "a container as written"},
        {"header.zntz", nullptr, "a container header alone is an empty container, not a damaged one"},
        {"whole.zip", nullptr, "a zip archive as written"},
        {"cut.zntz", " is damaged or truncated: some of its content could not be read",
         "its first file reads, but the part before the cut must not pass for the archive"},
        {"other.zntz", " is not an archive (no container header)", "some other file"},
        {"cut.zip", " is not a readable zip archive (damaged, truncated or no zip)", "a zip cut short"},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.file(c.name);
        // Made anew for each case, so an empty message after a good archive cannot be hidden by
        // the text of an earlier failure.
        Znt::ArchiveProblem problem;
        const auto files = FileSystem::open(path, problem);
        // The overload without a problem argument has to reach the same verdict as the one that
        // explains itself.
        EXPECT_EQ(FileSystem::open(path) != nullptr, c.problem == nullptr) << c.why;
        EXPECT_EQ(files != nullptr, c.problem == nullptr) << c.why;
        // A message is the full path followed directly by the reason, which is why the reasons in
        // the table begin with a space. On success it stays empty.
        EXPECT_EQ(problem.message, c.problem != nullptr ? path + c.problem : std::string()) << c.why;
    }

    // The tools still show what can be saved of a damaged archive, with the same problem.
    Znt::ArchiveProblem problem;
    const auto asItIs = FileSystem::openAsItIs(folder.file("cut.zntz"), problem);
    ASSERT_NE(asItIs, nullptr);
    EXPECT_EQ(asItIs->readFile("first.txt"), "first");
    EXPECT_EQ(problem.message,
              folder.file("cut.zntz") + " is damaged or truncated: some of its content could not be read");
    // A message and readable can be set together: the archive lost some content, yet what remains
    // can be used.
    EXPECT_TRUE(problem.readable);
}

// Whole-file reads behave alike in a folder and in a container.
class WholeFileReads : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter picks the implementation: true reads the source folder directly, false reads a
    // container filled from that folder. Both see the same names and bytes, so one set of
    // expectations serves both.
    void SetUp() override
    {
        source_.write("packed.json", *Tamber::Zlib::compress(json_));
        source_.write("ui/packed.json", *Tamber::Zlib::compress(json_));
        // A complete stream followed by four extra bytes, for the case where inflating would
        // silently drop the tail.
        source_.write("followed.json", *Tamber::Zlib::compress(json_) + "junk");
        source_.write("xylophone.txt", "xylophone");
        source_.write("empty.txt", "");
        source_.write("a/b/c.txt", "deep");
        if (GetParam())
        {
            files_ = std::make_unique<Znt::PhysicalFileSystem>(source_.path().string());
            return;
        }
        auto container = std::make_unique<Znt::VirtualFileSystem>(target_.file("data.zntz"));
        // A fatal failure here leaves files_ null, and GoogleTest then skips the test body, so no
        // test dereferences it.
        ASSERT_TRUE(container->createContainer());
        // Copies the stored bytes without inflating them; the loadBytes check relies on the
        // container still holding the compressed form.
        container->copyAllFilesFrom(Znt::PhysicalFileSystem(source_.path().string()), {});
        files_ = std::move(container);
    }

    const std::string json_ = "{\"name\":\"Vantor FX\"}";
    TestSupport::TemporaryFolder source_;
    // Kept apart from source_, so the container being filled is not among the files it copies.
    TestSupport::TemporaryFolder target_;
    // Declared last and so destroyed first, which releases the file system before the temporary
    // folders under it go away.
    std::unique_ptr<FileSystem> files_;
};

// The letter x is 0x78, the usual first byte of a zlib stream, so "xylophone" looks compressed if
// only that byte is tested. It has to come back unchanged.
TEST_P(WholeFileReads, AZlibStreamIsInflatedAndOtherTextsBeginningWithXStayRaw)
{
    EXPECT_EQ(files_->readFile("packed.json"), json_);
    EXPECT_EQ(files_->loadFile("packed.json"), json_);
    EXPECT_EQ(files_->readFile("xylophone.txt"), "xylophone");
    EXPECT_EQ(files_->readFile("empty.txt"), "");
    // A missing file reads the same as an empty one, so a caller that must tell them apart needs
    // another call, such as exists.
    EXPECT_EQ(files_->readFile("missing.txt"), "");

    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(files_->loadBytes("ui", "packed.json", raw));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), *Tamber::Zlib::compress(json_)) << "loadBytes never inflates";
    EXPECT_FALSE(files_->loadBytes("a", "missing", raw));
    // The vector still held the packed bytes of the previous call, so a failed load has to clear
    // it rather than leave old content behind.
    EXPECT_TRUE(raw.empty());
}

// A stream is the whole file: what follows its end is no part of it. The file stays as it
// is, and the state reader that inflates it names the bytes after the stream.
TEST_P(WholeFileReads, AZlibStreamWithBytesAfterItsEndIsNotTakenForTheFirstStream)
{
    EXPECT_EQ(files_->readFile("followed.json"), *Tamber::Zlib::compress(json_) + "junk");
    EXPECT_EQ(files_->loadFile("followed.json"), *Tamber::Zlib::compress(json_) + "junk");
}

// Backslashes count as slashes and runs of separators as one, so all four spellings lead to
// a/b/c.txt. The two-argument form joins folder and name whether or not the folder ends in a
// slash.
TEST_P(WholeFileReads, PathsWithBackslashesAndDoubledSlashesReadTheSameFile)
{
    EXPECT_EQ(files_->loadFile("a\\b//c.txt"), "deep");
    EXPECT_EQ(files_->loadFile("a//b\\\\c.txt"), "deep");
    EXPECT_EQ(files_->loadFile("a/b", "c.txt"), "deep");
    EXPECT_EQ(files_->loadFile("a/b/", "c.txt"), "deep");
}

// Bool() runs each test with false and with true; the lambda turns these into readable suffixes
// for the test names.
INSTANTIATE_TEST_SUITE_P(FolderAndContainer, WholeFileReads, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "folder" : "container"; });

class FileQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each file holds its own path as content. The names include near misses for the extension
        // zntp: one in capitals and one with a letter too many.
        for (const char* name : {"presets/b.zntp", "presets/A.zntp", "presets/sub/c.zntp", "presets/d.ZNTP",
                                 "presets/e.zntpx", "scripts/main.js", "scripts/lib/util.js", "readme.txt"})
            folder_.write(name, name);
    }

    TestSupport::TemporaryFolder folder_;
    // Built from folder_, so it has to stay declared after it.
    Znt::PhysicalFileSystem files_{folder_.path().string()};
};

// In byte order capitals come before small letters, so A.zntp leads b.zntp. The names d.ZNTP and
// e.zntpx are left out, and paths are relative to the folder asked for. Depth 0 then drops
// sub/c.zntp.
TEST_F(FileQueries, CollectedFilesAreSortedBytewiseAndMatchTheExtensionExactly)
{
    EXPECT_EQ(files_.collectFilesOfType("zntp", "presets", -1),
              (std::vector<std::string>{"A.zntp", "b.zntp", "sub/c.zntp"}));
    EXPECT_EQ(files_.collectFilesOfType("zntp", "presets", 0), (std::vector<std::string>{"A.zntp", "b.zntp"}));
    EXPECT_EQ(
        files_.countFiles([](const std::string& path) { return path.find("js") != std::string::npos; }, "scripts", -1),
        2u);
}

TEST_F(FileQueries, ScriptEnumerateTakesAStarOrABareExtension)
{
    EXPECT_EQ(files_.scriptEnumerate("*").size(), 8u);
    auto scripts = files_.scriptEnumerate("js");
    std::sort(scripts.begin(), scripts.end());
    EXPECT_EQ(scripts, (std::vector<std::string>{"scripts/lib/util.js", "scripts/main.js"}));
    // Only a lone star is a wildcard. Here "*.js" is taken as an extension, which no file has.
    EXPECT_TRUE(files_.scriptEnumerate("*.js").empty());
}

TEST(FileSystemExtension, IsTheLastComponentFromItsLastDot)
{
    EXPECT_EQ(FileSystem::pathExtension("a/b.tar.gz"), ".gz");
    // The dot belongs to the folder name, so the file itself has no extension.
    EXPECT_EQ(FileSystem::pathExtension("a.d/noext"), "");
    EXPECT_EQ(FileSystem::pathExtension("data.zntz"), ".zntz");
    EXPECT_EQ(FileSystem::pathExtension("X.ZIP"), ".ZIP");
}

// Without truncation the new bytes replace the start of the file in place: "XY" over "abcdef"
// leaves "XYcdef". With truncation only "XY" remains.
TEST(FileSystemOverwrite, WithoutTruncateTheFileMustExistAndKeepsItsTail)
{
    TestSupport::TemporaryFolder folder;
    Znt::PhysicalFileSystem files(folder.path().string());
    EXPECT_FALSE(files.overwriteFile("presets/new.zntp", "XY", false));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "presets" / "new.zntp"));

    folder.write("state.json", "abcdef");
    EXPECT_TRUE(files.overwriteFile("state.json", "XY", false));
    EXPECT_EQ(folder.read("state.json"), "XYcdef");
    EXPECT_TRUE(files.overwriteFile("state.json", "XY", true));
    EXPECT_EQ(folder.read("state.json"), "XY");
}

TEST(FileSystemCopy, AFilterChoosesTheFlagsEachFileIsAddedWith)
{
    TestSupport::TemporaryFolder folder;
    folder.write("scripts/main.js", "function main() {}");
    folder.write("pluginDescription.json", "{}");
    folder.write("skip/me.txt", "not copied");
    Znt::VirtualFileSystem container(folder.file("data.zntz"));
    ASSERT_TRUE(container.createContainer());

    // The root ends in a slash here, yet the filter still receives relative paths such as
    // scripts/main.js, which its comparisons depend on.
    Znt::PhysicalFileSystem source(folder.path().string() + "/");
    container.copyAllFilesFrom(source, [](const std::string& path, std::uint8_t& flags) {
        // The container lies inside the folder being copied, so the filter has to leave it out or
        // it would be added to itself.
        if (path.rfind("skip/", 0) == 0 || path == "data.zntz")
            return false;
        // Files with other extensions keep the flags they arrive with, which the check on
        // pluginDescription.json expects to be 0.
        if (FileSystem::pathExtension(path) == ".js")
            flags = FileSystem::flagPermuted;
        return true;
    });

    EXPECT_EQ(listed(container), (std::vector<std::string>{"pluginDescription.json", "scripts/main.js"}));
    Znt::VirtualFileSystem::Entry entry;
    ASSERT_TRUE(container.findEntry("scripts/main.js", entry));
    // Spelled as a number rather than as flagPermuted, so a change to the stored value fails here.
    EXPECT_EQ(entry.flags, 2);
    ASSERT_TRUE(container.findEntry("pluginDescription.json", entry));
    EXPECT_EQ(entry.flags, 0);
    // A second object opens the container from disk, which shows that a permuted script is read
    // back as its original text.
    EXPECT_EQ(Znt::VirtualFileSystem(folder.file("data.zntz")).readFile("scripts/main.js"), "function main() {}");
}

TEST(FileSystemCopy, ScriptCopyFromBringsOneFileAcrossFileSystems)
{
    TestSupport::TemporaryFolder folder;
    folder.write("in/sample.json", "{\"a\":1}");
    // The target root has to exist beforehand, while the user folder below it is made by the copy.
    std::filesystem::create_directories(folder.path() / "out");
    Znt::PhysicalFileSystem source(folder.file("in"));
    Znt::PhysicalFileSystem target(folder.file("out"));
    EXPECT_TRUE(target.scriptCopyFrom(source, "sample.json", "user/copied.json", 0x100));
    EXPECT_EQ(folder.read("out/user/copied.json"), "{\"a\":1}");
    EXPECT_FALSE(target.scriptCopyFrom(source, "missing.json", "user/x.json", 0));
}

// Paths from archives, presets and scripts never reach outside the root.
TEST(FileSystemConfinement, PathsLeavingTheRootAreRefusedWithAClearErrorAndNothingIsWritten)
{
    TestSupport::TemporaryFolder folder;
    // The root sits two levels down, so every escape lands inside the temporary folder
    // (never in the shared temporary directory, where other programs write).
    std::filesystem::create_directories(folder.path() / "base/root");
    folder.write("base/secret.txt", "outside the root");
    Znt::PhysicalFileSystem files(folder.file("base/root"));
    Znt::VirtualFileSystem container(folder.file("base/root/data.zntz"));
    ASSERT_TRUE(container.createContainer());
    // Taken before the refused calls, so that even a partial write to the container shows up in
    // the comparison at the end.
    const std::string containerBytes = readDiskFile(folder.file("base/root/data.zntz"));

    const std::string absoluteInside = folder.file("x");
    // A path may not leave the root even after going down first: "a/../../x" enters a, returns to
    // the root and then climbs to base/x. Backslashes count as separators, and an absolute path is
    // refused wherever it points.
    const std::vector<std::string> refused = {"../x", "../secret.txt", "a/../../x",  "..\\x",
                                              "..",   absoluteInside,  "/etc/passwd"};
    for (const std::string& path : refused)
    {
        SCOPED_TRACE(path);
        EXPECT_NE(Znt::pathRefusal(path), "");
        EXPECT_EQ(files.readFile(path), "");
        EXPECT_FALSE(files.exists(path));
        EXPECT_EQ(files.openFile(path, FileSystem::modeRead), nullptr);
        // Has to follow a refused call directly, because it reports the latest refusal, and that
        // has to name this path.
        EXPECT_NE(Znt::lastPathRefusal().find(path), std::string::npos) << Znt::lastPathRefusal();

        if (path == "/etc/passwd")
            continue; // only ever read
        // Gives no result that is checked here; the disk checks after the loop show whether it
        // wrote anything.
        files.writeFile(path, "written");
        EXPECT_FALSE(files.overwriteFile(path, "written", true));
        EXPECT_FALSE(files.createDirectories(path));
        EXPECT_FALSE(files.remove(path));
        EXPECT_FALSE(files.rename("inside.txt", path));
        MemorySource source("written");
        EXPECT_FALSE(files.addFile(source, path, 0, nullptr));
        EXPECT_FALSE(files.scriptCopyFrom(files, "inside.txt", path, 0));
        EXPECT_FALSE(container.addFile(source, path, 0, nullptr));
    }
    // These are the places where escapes would land: the absolute path at x in the temporary
    // folder, "../x" at base/x.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "base/x"));
    EXPECT_EQ(folder.read("base/secret.txt"), "outside the root");
    EXPECT_EQ(readDiskFile(folder.file("base/root/data.zntz")), containerBytes);

    const std::string message = Znt::pathRefusal("../x");
    EXPECT_NE(message.find("\"../x\""), std::string::npos);
    EXPECT_NE(message.find(".."), std::string::npos);
    EXPECT_NE(Znt::pathRefusal("/etc/passwd").find("absolute"), std::string::npos);
}

// Only a component that is exactly ".." climbs. Dots inside a longer name, three dots, a leading
// "./" and the empty path are all accepted.
TEST(FileSystemConfinement, NamesThatOnlyLookLikeClimbingAreAccepted)
{
    for (const char* path : {"a..b", "..hidden", "a/...", "presets/x..zntp", "a/b/c", "", "./a"})
        EXPECT_EQ(Znt::pathRefusal(path), "") << path;
}

} // namespace
