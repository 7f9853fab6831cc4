// Drives the vantor-pack program itself: what a user sees is its exit code and its
// messages, so those are what these tests check.
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built program through a shell and compares its exit code, its messages and the files it
// leaves with what each case expects. The fixture first packs a small source folder, so a test
// starts with a working container and its bytes; zips are written with minizip and then damaged
// byte by byte where a case needs it. Most tests are tables whose loop resets the folders it
// checks, runs the program and then looks for files that should not be there. Commands go through
// runPack, except where the program has to run under another name.
struct Outcome
{
    // Stays -1 when no pipe could be opened, and is set to -1 when the shell did not exit
    // normally; a real exit status lies between 0 and 255, so the two cannot be confused.
    int exitCode = -1;
    std::string output; ///< standard output and error together
};

// Paths come from the temporary folder, so single quotes are enough to keep them one word.
// The shell runs before first (a limit, a signal's disposition).
Outcome runPack(const std::string& arguments, const std::string& before = {})
{
    // The text of before lands directly in front of the program, so shell commands in it must end
    // with a semicolon, while a prefix such as "timeout 60" must not. With "timeout 60" the line
    // reads: timeout 60 'program' pack ... 2>&1.
    const std::string command = before + " '" + VANTOR_PACK_PROGRAM + "' " + arguments + " 2>&1";
    Outcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    char buffer[512];
    // The pipe is read to its end before pclose, since a program still printing into a closed pipe
    // would be ended by SIGPIPE and give the wrong status.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, hence the test in front of it.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The path itself must hold no single quote, which would end the shell word early.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// GoogleTest makes a new object of this class for each test, so no test sees files another one
// wrote.
class VantorPackTest : public ::testing::Test
{
protected:
    // Uses the program under test to make its own fixture. A failed ASSERT here keeps the test
    // body from running, so the tests can rely on data.zntz being there and on whole_ holding its
    // bytes.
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
        // The writer below lives until this method returns, so a caller reads the zip only after
        // the writer's destructor has run.
        const std::string path = folder_.file("data.zip");
        Znt::PhysicalFileSystem source(folder_.file("source"));
        Znt::ZipFileSystem writer(path, true);
        for (const char* name : {"presets/a.zntp", "readme.txt"})
        {
            // The && keeps a handle that failed to open from being dereferenced. EXPECT is used
            // because ASSERT needs a method that returns void.
            auto handle = source.openFile(name, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
            EXPECT_TRUE(handle && writer.addFile(*handle, name, 0, nullptr)) << name;
        }
        return path;
    }

    // Left out of an initializer, declared is 0 and minizip deflates the bytes itself: {"b.txt",
    // "b"} is an honest entry, while {"big.bin", tiny, 257 * mebibyte} is one that claims more
    // than it holds.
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
        // APPEND_STATUS_CREATE starts a new file, so writing the same name again in the next case
        // leaves none of the earlier entries.
        const zipFile writer = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(writer, nullptr);
        for (const ZipEntry& entry : entries)
        {
            // In raw mode minizip copies the bytes as they are, though the entry is still marked
            // as deflated. This gives a directory that claims any size, and content that can be
            // found again as plain text in the archive.
            const bool raw = entry.declared != 0;
            zip_fileinfo info{};
            EXPECT_EQ(zipOpenNewFileInZip2(writer, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(writer, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())),
                      ZIP_OK);
            // A raw entry gets its uncompressed size and CRC from the caller: 16 stored bytes can
            // claim 269484032 (257 MiB), with a CRC of 0. The other close writes the size and CRC
            // minizip worked out while deflating.
            EXPECT_EQ(raw ? zipCloseFileInZipRaw64(writer, entry.declared, 0) : zipCloseFileInZip(writer), ZIP_OK);
        }
        EXPECT_EQ(zipClose(writer, nullptr), ZIP_OK);
        return path;
    }

    /** The number of files and folders directly in a folder of the temporary folder. */
    std::size_t entriesIn(const std::string& relative) const
    {
        // Only one level is counted, links and folders included. An empty relative path counts the
        // temporary folder itself, which is how a stray temporary beside the output shows up.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.file(relative)))
            ++entries;
        return entries;
    }

    TestSupport::TemporaryFolder folder_;
    // The bytes of the container SetUp packed. Tests cut damaged archives from them and compare
    // them with data.zntz after a pack that had to leave it alone.
    std::string whole_;
};

// Offsets in a zip's records (little-endian fields).
constexpr std::size_t localCrc = 14;
// Counted from the directory record's signature. It is two more than in the local header, because
// the directory record has one more 16-bit field before it.
constexpr std::size_t directoryCrc = 16;
// A 16-bit field, changed with put16. A reader needs it to find the next record, so a wrong value
// here harms the records that follow as well.
constexpr std::size_t directoryNameLength = 28;

/** Where the record with signature (e.g. "PK\x01\x02") of the index-th entry starts in bytes. */
std::size_t recordOf(const std::string& bytes, const char* signature, int index)
{
    // index counts from 0, so 1 gives the second entry, and npos comes back when there are fewer.
    // It is a plain search through all the bytes, so the entries' content must not contain the
    // signature.
    std::size_t at = bytes.find(signature);
    for (int i = 0; i < index && at != std::string::npos; ++i)
        at = bytes.find(signature, at + 1);
    return at;
}

// Writes the low byte first: 11 becomes 0b 00. Both at and at + 1 must lie inside bytes, and the
// length stays the same, so offsets found earlier remain valid.
void put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST_F(VantorPackTest, AWholeArchiveIsListedAndExtractedWithSuccess)
{
    const Outcome listing = runPack("list " + quoted(archive()));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("presets/a.zntp"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("readme.txt"), std::string::npos) << listing.output;

    // The target folder does not exist yet, so extraction has to make it and the presets folder
    // below it.
    const Outcome extracted = runPack("extract " + quoted(archive()) + " " + quoted(folder_.file("out")));
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(folder_.read("out/readme.txt"), "hello");
    EXPECT_EQ(folder_.read("out/presets/a.zntp"), std::string(300, 'p'));
}

TEST_F(VantorPackTest, AFileThatIsNoArchiveIsAnErrorForListAndExtract)
{
    // The bytes come from a formula, so each run tests the same noise. They begin 0d fc, and as
    // 7919 is odd, each stretch of 256 bytes holds all 256 values once.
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
    // The same noise is expected to fail with different messages under .zntz and .zip, so the
    // file's name has a part in which message the user sees.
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

        // Each case has a target of its own, such as out-noise.zntz, so the check that no folder
        // was made cannot be upset by another case.
        const std::string target = folder_.file(std::string("out-") + c.name);
        const Outcome extracted = runPack("extract " + quoted(folder_.file(c.name)) + " " + quoted(target));
        EXPECT_NE(extracted.exitCode, 0) << c.why;
        EXPECT_NE(extracted.output.find(c.message), std::string::npos) << c.why << ": " << extracted.output;
        // Looks for the word of the closing report, so the target's name must not contain it.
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

    // Three bytes are gone from the end of the container, which hits the five bytes of readme.txt
    // and leaves presets/a.zntp whole in front of them.
    const Outcome listing = runPack("list " + quoted(folder_.file("cut.zntz")));
    EXPECT_NE(listing.exitCode, 0);
    EXPECT_NE(listing.output.find("presets/a.zntp"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("is damaged or truncated"), std::string::npos) << listing.output;

    const Outcome extracted =
        runPack("extract " + quoted(folder_.file("cut.zntz")) + " " + quoted(folder_.file("out")));
    // Getting some of the files out still counts as a failed run, so that a script looking only at
    // the exit code notices the loss.
    EXPECT_NE(extracted.exitCode, 0);
    EXPECT_NE(extracted.output.find("is damaged or truncated"), std::string::npos) << extracted.output;
    EXPECT_EQ(folder_.read("out/presets/a.zntp"), std::string(300, 'p')) << "what is whole is still extracted";
}

// A small archive may declare or inflate to far more than it is: extraction refuses
// it before writing anything, with one message naming the limit.
TEST_F(VantorPackTest, ExtractRefusesAnArchiveBeyondItsLimitsAndWritesNothing)
{
    // A 64-bit constant, so the products below are worked out in 64 bits.
    constexpr std::uint64_t mebibyte = 1ull << 20;
    // Sixteen bytes are enough for the entries that declare a size, since the refusal has to come
    // from the directory's claim and not from inflating them.
    const std::string tiny(16, 'x');
    struct Case
    {
        const char* why;
        std::vector<ZipEntry> entries;
        const char* message;
    };
    // 257 MiB is just over the limit for one file. Files of 250 MiB each pass that limit, and four
    // make 1000 MiB, still under 1024; the fifth brings 1250. The zeros pass both limits but
    // exceed 100 times any archive smaller than 20972 bytes. The first two cases are also far
    // beyond 100 times their archive, so their messages settle which limit is named when several
    // are broken.
    const Case cases[] = {
        {"one file over 256 MiB", {{"big.bin", tiny, 257 * mebibyte}}, "256 MiB per file"},
        {"files over 1 GiB together",
         {{"a.bin", tiny, 250 * mebibyte},
          {"b.bin", tiny, 250 * mebibyte},
          {"c.bin", tiny, 250 * mebibyte},
          {"d.bin", tiny, 250 * mebibyte},
          {"e.bin", tiny, 250 * mebibyte}},
         "1 GiB per archive"},
        {"2 MiB of zeros deflated to a few KiB",
         {{"zeros.bin", std::string(2 * mebibyte, '\0')}},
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
        // The target's absence shows that the refusal came before the folder was made, not only
        // before the first file.
        EXPECT_FALSE(std::filesystem::exists(target)) << c.why;
    }

    // The help has to name the same three limits, so changing one in the program means changing
    // its help and this test together.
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
    // A 32-bit generator that wraps around on overflow; its top byte is taken as the content. The
    // first state is 1015568748, whose top byte is 60. Such data hardly shrinks when deflated, so
    // large.bin stays large in the archive too, and it is the same in each run.
    for (std::uint32_t i = 0, state = 1; i < 300000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        large.push_back(static_cast<char>(state >> 24));
    }
    const std::string marker = "this content is damaged in the archive";
    // Only bad.txt declares a size, so its text is stored as it is. It stands between two good
    // files: readme.txt shows that extraction goes on after the failure.
    const std::string path =
        writeRawZip("mixed.zip", {{"large.bin", large}, {"bad.txt", marker, marker.size()}, {"readme.txt", "hello"}});
    std::string bytes = folder_.read("mixed.zip");
    // The text can be found because it was not deflated. Its first byte then becomes 0xff, whose
    // block type bits are 11, a value deflate reserves, so inflating stops at the very start.
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The stored "deflate" data is no deflate stream: inflating it fails.
    bytes[at] = '\xff';
    folder_.write("mixed.zip", bytes);

    // A file of that name is already in the target, so the test also sees whether a failed
    // extraction harms what was there.
    folder_.write("out/bad.txt", "an earlier copy");
    const Outcome extracted = runPack("extract " + quoted(path) + " " + quoted(folder_.file("out")));
    EXPECT_EQ(extracted.exitCode, 1) << extracted.output;
    EXPECT_NE(extracted.output.find("cannot extract bad.txt"), std::string::npos) << extracted.output;
    // Compared inside EXPECT_TRUE, so that a failure does not print 300000 bytes twice.
    EXPECT_TRUE(folder_.read("out/large.bin") == large) << "a file of several chunks arrives whole";
    EXPECT_EQ(folder_.read("out/readme.txt"), "hello");
    EXPECT_EQ(folder_.read("out/bad.txt"), "an earlier copy");
    // The three expected are large.bin, readme.txt and the earlier bad.txt.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.file("out")))
        ++files;
    EXPECT_EQ(files, 3u) << "no temporary file is left";
}

// Extraction reads an archive's index once and writes each file as itself: thousands of
// small files, packed from a folder or zipped, come out whole and under their own names.
TEST_F(VantorPackTest, ThousandsOfSmallFilesArePackedAndExtractedEachAsItself)
{
    // The number keeps each name unique while i % 10 spreads the files over ten folders: 4321
    // becomes d1/f4321.txt.
    const auto nameOf = [](int i) { return "d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt"; };
    // Each file's content holds its own number, so two files written under each other's names
    // would be noticed.
    const auto contentOf = [](int i) { return "line " + std::to_string(i) + "\n"; };
    for (const int count : {4000, 20000})
    {
        // The count is part of the folder, zip and container names, which keeps the two rounds
        // apart, and it is also the number the program's reports must show.
        const std::string tag = std::to_string(count);
        std::vector<ZipEntry> entries;
        for (int i = 0; i < count; ++i)
        {
            folder_.write("many-" + tag + "/" + nameOf(i), contentOf(i));
            // No size is declared, so these entries are deflated with correct sizes and CRCs. The
            // zip and the packed folder hold the same files and can be checked by one loop.
            entries.push_back({nameOf(i), contentOf(i)});
        }
        const std::string zip = writeRawZip("many-" + tag + ".zip", entries);
        const std::string container = folder_.file("many-" + tag + ".zntz");
        const Outcome packed = runPack("pack " + quoted(folder_.file("many-" + tag)) + " " + quoted(container));
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
        EXPECT_NE(packed.output.find("packed " + tag + " files"), std::string::npos) << packed.output;

        // Within the loop this name hides the fixture's method archive().
        for (const std::string& archive : {zip, container})
        {
            // The extension stays in the folder's name, as in out-many-4000.zip and
            // out-many-4000.zntz, so the two extractions do not mix.
            const std::string out = "out-" + std::filesystem::path(archive).filename().string();
            const Outcome extracted = runPack("extract " + quoted(archive) + " " + quoted(folder_.file(out)));
            ASSERT_EQ(extracted.exitCode, 0) << archive << ": " << extracted.output;
            EXPECT_NE(extracted.output.find("extracted " + tag + " files"), std::string::npos) << extracted.output;
            // Wrong files are counted instead of checked one by one, so a general failure gives
            // one message and not thousands.
            int wrong = 0;
            for (int i = 0; i < count; ++i)
                wrong += folder_.read(out + "/" + nameOf(i)) == contentOf(i) ? 0 : 1;
            EXPECT_EQ(wrong, 0) << archive;
            EXPECT_EQ(entriesIn(out), 10u) << archive << ": the ten folders and nothing else";
        }
    }
}

// Every zip entry that cannot be written as itself is named and makes the run fail;
// the others are still extracted, and nothing is half-written.
TEST_F(VantorPackTest, ExtractNamesEveryZipEntryItCannotWriteAsItselfAndFails)
{
    // The second name has 10 characters, which is what makes the length of 11 used below exactly
    // one too long.
    const std::vector<ZipEntry> three = {{"first.txt", "one"}, {"second.txt", "two"}, {"third.txt", "three"}};
    writeRawZip("three.zip", three);
    // minizip writes a second entry of the same name without complaint, which gives the duplicate
    // this test needs.
    writeRawZip("twice.zip", {{"a.txt", "first"}, {"b.txt", "b"}, {"a.txt", "second"}});
    const std::string base = folder_.read("three.zip");
    const std::string twice = folder_.read("twice.zip");
    // Each change works on a fresh copy of the good archive, so the cases do not add up.
    const auto damaged = [&](auto change) {
        std::string bytes = base;
        change(bytes);
        return bytes;
    };
    // The offset is taken once from the undamaged bytes and holds for all the copies, because the
    // changes overwrite bytes without moving them.
    const std::size_t second = recordOf(base, "PK\x01\x02", 1);
    ASSERT_NE(second, std::string::npos);

    struct Case
    {
        const char* why;
        std::string bytes;
        std::vector<const char*> messages;
        // The names and contents that must come out. The length of this list is also the number
        // expected in the closing report and in the target folder.
        std::vector<std::pair<const char*, const char*>> written;
    };
    // A directory record is 46 bytes plus its name, so the length decides where the next one is
    // looked for. With 0xffff both record 2 and record 3 are lost. With 11, record 2 can still be
    // read, but the next one is looked for one byte too late, so only record 3 counts as
    // unreadable. In the last case the offset 30 is the fixed part of the local header, after
    // which its copy of the name begins.
    const Case cases[] = {
        {"the second name's length runs past the archive's end",
         damaged([&](std::string& b) { put16(b, second + directoryNameLength, 0xffff); }),
         {"is damaged", "2 of its 3 directory records cannot be read", "record 2"},
         {{"first.txt", "one"}}},
        {"the second name's length is one too long: the record after it is lost too",
         damaged([&](std::string& b) { put16(b, second + directoryNameLength, 11); }),
         {"cannot extract second.txt", "1 of its 3 directory records cannot be read: record 3"},
         {{"first.txt", "one"}}},
        {"the second file's own header is damaged",
         damaged([&](std::string& b) { b[recordOf(b, "PK\x03\x04", 1) + 1] = 'X'; }),
         {"cannot extract second.txt: it cannot be opened"},
         {{"first.txt", "one"}, {"third.txt", "three"}}},
        {"the second file's CRC does not match its content",
         damaged([&](std::string& b) {
             // The same XOR is applied to both copies of the CRC. It changes the byte whatever it
             // was, and the two copies still agree, so the damage shows only when the CRC is
             // compared with the content.
             b[recordOf(b, "PK\x03\x04", 1) + localCrc] ^= 0x5a;
             b[second + directoryCrc] ^= 0x5a;
         }),
         {"cannot extract second.txt: its content is damaged"},
         {{"first.txt", "one"}, {"third.txt", "three"}}},
        {"a name twice",
         twice,
         {"cannot extract a.txt: the archive holds that name more than once"},
         {{"a.txt", "first"}, {"b.txt", "b"}}},
        {"the second file's local header names it otherwise than the directory",
         damaged([&](std::string& b) { b[recordOf(b, "PK\x03\x04", 1) + 30] = 'S'; }),
         {"is damaged or truncated: record 2 names its file \"second.txt\" in the directory and \"Second.txt\" in its "
          "local header"},
         {{"first.txt", "one"}, {"third.txt", "three"}}},
    };
    for (const Case& c : cases)
    {
        folder_.write("case.zip", c.bytes);
        // Without this, files from the case before would be counted as written by this one.
        std::filesystem::remove_all(folder_.file("out"));
        const Outcome extracted =
            runPack("extract " + quoted(folder_.file("case.zip")) + " " + quoted(folder_.file("out")));
        EXPECT_EQ(extracted.exitCode, 1) << c.why << ": " << extracted.output;
        for (const char* message : c.messages)
            EXPECT_NE(extracted.output.find(message), std::string::npos) << c.why << ": " << extracted.output;
        // The report with its count is printed even though the run fails, so a user learns both
        // what is missing and what arrived.
        EXPECT_NE(extracted.output.find("extracted " + std::to_string(c.written.size()) + " files"), std::string::npos)
            << c.why << ": " << extracted.output;
        for (const auto& [name, content] : c.written)
            EXPECT_EQ(folder_.read(std::string("out/") + name), content) << c.why << ": " << name;
        EXPECT_EQ(entriesIn("out"), c.written.size()) << c.why << ": no other file, no temporary one";
    }
}

// The packer walks the folder without following links to folders: two links to "."
// would never end, one to ".." would pack the parent. A link to a file inside is
// packed as that file; every other link is skipped, and named, as is every pipe and socket.
TEST_F(VantorPackTest, PackSkipsLinksToFoldersAndToOutsideAndSpecialFilesAndNamesEach)
{
    namespace fs = std::filesystem;
    folder_.write("outside.txt", "not in the folder");
    folder_.write("linked/readme.txt", "hello");
    folder_.write("linked/sub/b.txt", "bee");
    // Relative link targets are resolved from the folder that holds the link, not from the current
    // one: "." in linked is linked itself, and so is ".." in linked/sub.
    const fs::path linked = folder_.path() / "linked";
    fs::create_directory_symlink(".", linked / "a");
    fs::create_directory_symlink(".", linked / "b");
    fs::create_directory_symlink("..", linked / "sub" / "up");
    // An absolute link to the folder that contains linked, so following it would lead back into
    // linked as well.
    fs::create_directory_symlink(folder_.path(), linked / "sub" / "away");
    fs::create_symlink(folder_.file("outside.txt"), linked / "outside.txt");
    // The one link expected to be packed: its target is a file inside the folder. It is stored
    // under the link's own name, so the same content appears twice.
    fs::create_symlink("sub/b.txt", linked / "inside.txt");
    // Making a link does not need its target to exist.
    fs::create_symlink("missing.txt", linked / "dangling.txt");
    // A pipe would block a reader for ever, a socket cannot be read at all.
    ASSERT_EQ(::mkfifo((linked / "pipe").c_str(), 0600), 0);
    // The socket is needed only for the file that bind makes. That file stays after the descriptor
    // is closed, which is what the packer then meets.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (linked / "sub" / "socket").string();
    // The size must be strictly smaller, because the copy below takes size() + 1 bytes to include
    // the closing NUL.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);

    const std::string container = folder_.file("linked.zntz");
    const Outcome packed = runPack("pack " + quoted(linked.string()) + " " + quoted(container));
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    // The line for outside.txt is checked only up to "a link to ", while the others give the whole
    // reason.
    for (const char* skipped : {"skipped a: a link to a folder", "skipped b: a link to a folder",
                                "skipped sub/up: a link to a folder", "skipped sub/away: a link to a folder",
                                "skipped outside.txt: a link to ", "skipped dangling.txt: a link to nothing",
                                "skipped pipe: a named pipe (FIFO)", "skipped sub/socket: a socket"})
        EXPECT_NE(packed.output.find(skipped), std::string::npos) << skipped << ": " << packed.output;
    // The three files are readme.txt, sub/b.txt and inside.txt. The six links are a, b, sub/up,
    // sub/away, outside.txt and dangling.txt, and the two special files are the pipe and the
    // socket.
    EXPECT_NE(packed.output.find("packed 3 files into " + container + " (6 links and 2 special files skipped)\n"),
              std::string::npos)
        << packed.output;

    const Outcome listing = runPack("list " + quoted(container));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    // The whole output is compared, so an extra entry would fail too. The second column is the
    // size, 3 for "bee" and 5 for "hello", and the names come sorted.
    EXPECT_EQ(listing.output, "0\t3\tinside.txt\n0\t5\treadme.txt\n0\t3\tsub/b.txt\n");
    const Outcome extracted = runPack("extract " + quoted(container) + " " + quoted(folder_.file("out")));
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(folder_.read("out/inside.txt"), "bee") << "a link to a file inside is packed as that file";
}

// Extraction writes each file once, where the file system puts its name, and only
// inside its folder: spellings of one name are one file (the first is extracted), a
// name holding a NUL is refused, and no link on the way to a file is followed, one
// already in the folder included. Every other file is still extracted.
TEST_F(VantorPackTest, ExtractWritesEachNameOnceWhereTheFileSystemPutsItAndFollowsNoLink)
{
    namespace fs = std::filesystem;
    // minizip's writer takes a name up to its NUL: the NUL goes into the written bytes.
    writeRawZip("nul.zip", {{"aXb.txt", "cut short"}, {"b.txt", "b"}});
    // The name stands in the local header and again in the directory, and both have to change or
    // the two would disagree. A replaced name no longer matches, so searching on from the same
    // place finds the next one and the loop ends. Swapping X for a NUL keeps the length, so the
    // zip's offsets stay right.
    std::string nul = folder_.read("nul.zip");
    for (std::size_t at = nul.find("aXb.txt"); at != std::string::npos; at = nul.find("aXb.txt", at))
        nul[at + 1] = '\0';
    folder_.write("nul.zip", nul);
    writeRawZip("dot-inside.zip", {{"x/a.txt", "first"}, {"x/./a.txt", "second"}});
    writeRawZip("dot-dot-inside.zip", {{"x/y/../a.txt", "climbs back"}, {"b.txt", "b"}});
    // This archive and the next hold the same two names in opposite order, which shows that the
    // earlier entry wins whichever kind it is.
    writeRawZip("file-then-folder.zip", {{"a", "file"}, {"a/b.txt", "below"}});
    writeRawZip("folder-then-file.zip", {{"a/b.txt", "below"}, {"a", "file"}});
    writeRawZip("folder-name.zip", {{"a/.", "dot"}, {"b.txt", "b"}});
    writeRawZip("deep.zip", {{"x/y/z.txt", "deep"}, {"b.txt", "b"}});
    writeRawZip("plain.zip", {{"a.txt", "inside"}});
    // The slash is joined on at compile time, so the macro has to be a string literal.
    const std::string fixtures = VANTOR_TOOLS_TEST_ARCHIVES "/";
    const fs::path out = folder_.path() / "out";
    // Lies beside the target, not below it, so a file written through one of the links would turn
    // up here.
    const fs::path outside = folder_.path() / "outside";
    const auto nothing = [](const fs::path&) {};

    struct Case
    {
        const char* why;
        std::string archive;
        std::function<void(const fs::path&)> before; ///< what the target folder holds already
        int exitCode;
        std::vector<std::string> messages;
        std::vector<std::pair<std::string, std::string>> written;
    };
    // Where two spellings give one path, the entry that comes first is extracted and the later one
    // is named with both spellings. A name with ".." is refused outright even when no other entry
    // shares its path, and the NUL is printed as \0 so that the message shows the full name.
    const Case cases[] = {
        {"a name and its \"./\" spelling",
         fixtures + "two-spellings-dot-slash.zip",
         nothing,
         1,
         {"cannot extract ./a.txt: the archive holds that name more than once, as a.txt (the first is extracted)"},
         {{"a.txt", "first"}}},
        {"a name and its \"//\" spelling",
         fixtures + "two-spellings-double-slash.zip",
         nothing,
         1,
         {"cannot extract x//a.txt: the archive holds that name more than once, as x/a.txt"},
         {{"x/a.txt", "first"}}},
        {"a name and its \"/./\" spelling",
         folder_.file("dot-inside.zip"),
         nothing,
         1,
         {"cannot extract x/./a.txt: the archive holds that name more than once, as x/a.txt"},
         {{"x/a.txt", "first"}}},
        {"a \"..\" that stays inside: refused, as another spelling",
         folder_.file("dot-dot-inside.zip"),
         nothing,
         1,
         {"Refused path \"x/y/../a.txt\": \"..\" is not allowed inside a file system, and this name is a second "
          "spelling of \"x/a.txt\""},
         {{"b.txt", "b"}}},
        {"a name holding a NUL",
         folder_.file("nul.zip"),
         nothing,
         1,
         {"Refused path \"a\\0b.txt\": a NUL character would cut the name short"},
         {{"b.txt", "b"}}},
        {"a file, then a name below it",
         folder_.file("file-then-folder.zip"),
         nothing,
         1,
         {"cannot extract a/b.txt: the archive's a is a file where this name needs a folder"},
         {{"a", "file"}}},
        {"a name below a folder, then a file of the folder's name",
         folder_.file("folder-then-file.zip"),
         nothing,
         1,
         {"cannot extract a: the archive's a/b.txt needs that name as a folder"},
         {{"a/b.txt", "below"}}},
        {"a name of a folder",
         folder_.file("folder-name.zip"),
         nothing,
         1,
         {"Refused path \"a/.\": it names a folder, not a file"},
         {{"b.txt", "b"}}},
        {"a link in the folder to a folder outside",
         fixtures + "entry-a-x-txt.zip",
         [&](const fs::path& target) { fs::create_directory_symlink(outside, target / "a"); },
         1,
         {"cannot write " + (out / "a" / "x.txt").string() + ": a is a link, and extraction follows no link"},
         {}},
        {"a link deeper in the folder",
         folder_.file("deep.zip"),
         [&](const fs::path& target) {
             // x must be a real folder here, so that the link is met only at the second step of
             // x/y/z.txt.
             fs::create_directories(target / "x");
             fs::create_directory_symlink(outside, target / "x" / "y");
         },
         1,
         {"cannot write " + (out / "x" / "y" / "z.txt").string() + ": x/y is a link"},
         {{"b.txt", "b"}}},
        {"a link where the file goes is replaced, not written through",
         folder_.file("plain.zip"),
         [&](const fs::path& target) { fs::create_symlink(outside / "kept.txt", target / "a.txt"); },
         0,
         {},
         {{"a.txt", "inside"}}},
    };
    for (const Case& c : cases)
    {
        // remove_all deletes a link without entering it, so the links of the case before go away
        // and their targets are left to the next line.
        fs::remove_all(out);
        fs::remove_all(outside);
        folder_.write("outside/kept.txt", "kept");
        fs::create_directories(out);
        // Must come after the target folder is made, because the links are put inside it.
        c.before(out);
        const Outcome extracted = runPack("extract " + quoted(c.archive) + " " + quoted(out.string()));
        EXPECT_EQ(extracted.exitCode, c.exitCode) << c.why << ": " << extracted.output;
        // The prefix belongs to the search, so the text has to open a message of the program and
        // not merely occur within one.
        for (const std::string& message : c.messages)
            EXPECT_NE(extracted.output.find("vantor-pack: " + message), std::string::npos)
                << c.why << ": " << extracted.output;
        EXPECT_NE(extracted.output.find("extracted " + std::to_string(c.written.size()) + " files"), std::string::npos)
            << c.why << ": " << extracted.output;

        // Exactly the files written, each a file of its own, and nothing outside.
        std::set<std::string> expected;
        for (const auto& [name, content] : c.written)
        {
            expected.insert(name);
            // symlink_status does not follow links. In the case where a link stood at a.txt, this
            // shows that a real file took its place; a plain status would also accept a link to a
            // regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << c.why << ": " << name;
            EXPECT_EQ(folder_.read("out/" + name), content) << c.why << ": " << name;
        }
        std::set<std::string> found;
        // The iterator does not enter linked folders by default, and is_symlink is asked as well
        // because is_regular_file follows links. The links a case prepared are therefore not taken
        // for extracted files.
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file() && !entry.is_symlink())
                found.insert(entry.path().lexically_relative(out).string());
        EXPECT_EQ(found, expected) << c.why << ": no other file, no temporary one";
        // kept.txt is the only file put there, so a count of 1 together with its unchanged content
        // rules out both a new file and an overwritten one.
        EXPECT_EQ(entriesIn("outside"), 1u) << c.why << ": nothing was written outside";
        EXPECT_EQ(folder_.read("outside/kept.txt"), "kept") << c.why;
    }
}

// The output is compared with the files packed as a file, however it is named: one of
// them named as the output would be lost, and is refused. An earlier container there is
// the old copy of a container packed into its own folder, and is replaced.
TEST_F(VantorPackTest, PackRefusesAnOutputThatIsAFileItPacksAndReplacesAnEarlierContainerOfItsFolder)
{
    namespace fs = std::filesystem;
    // Both names lie outside the source folder but lead to a file in it, so comparing paths as
    // text would not be enough to refuse them.
    fs::create_symlink(folder_.file("source/readme.txt"), folder_.file("soft.zntz"));
    fs::create_hard_link(folder_.file("source/readme.txt"), folder_.file("hard.zntz"));
    const struct
    {
        std::string output;
        const char* reason;
    } refused[] = {
        {folder_.file("source/readme.txt"), "a file of the folder itself"},
        {folder_.file("source/presets/../readme.txt"), "the same by another path"},
        {folder_.file("soft.zntz"), "a link to a file of the folder"},
        {folder_.file("hard.zntz"), "a hard link to a file of the folder"},
    };
    for (const auto& c : refused)
    {
        const Outcome packed = runPack("pack " + quoted(folder_.file("source")) + " " + quoted(c.output));
        EXPECT_EQ(packed.exitCode, 1) << c.reason << ": " << packed.output;
        // The message repeats the output as the user typed it, with "presets/.." left in, but
        // names the file by its path within the folder.
        EXPECT_NE(packed.output.find("cannot write " + c.output + ": it is the file readme.txt of the folder"),
                  std::string::npos)
            << c.reason << ": " << packed.output;
        EXPECT_EQ(folder_.read("source/readme.txt"), "hello") << c.reason;
    }
    // The two are readme.txt and presets.
    EXPECT_EQ(entriesIn("source"), 2u) << "no temporary left in the folder";

    // The first run finds no data.zntz in the folder; the second finds the one the first wrote.
    // Both must report 2 files, where packing the old container would make it 3.
    for (int run = 0; run < 2; ++run)
    {
        const Outcome packed =
            runPack("pack " + quoted(folder_.file("source")) + " " + quoted(folder_.file("source/data.zntz")));
        EXPECT_EQ(packed.exitCode, 0) << "run " << run << ": " << packed.output;
        EXPECT_NE(packed.output.find("packed 2 files"), std::string::npos) << "run " << run << ": " << packed.output;
    }
    const Outcome listing = runPack("list " + quoted(folder_.file("source/data.zntz")));
    EXPECT_EQ(listing.output, "0\t300\tpresets/a.zntp\n0\t5\treadme.txt\n") << "the old copy is not packed";
}

// The packer never replaces itself, however the output names it. It runs here as a
// hard link of the built program in the temporary folder (a copy where no link can be
// made), so that a pack that did replace it would replace only that name.
TEST_F(VantorPackTest, PackRefusesAnOutputThatIsItsOwnProgramHoweverItIsNamed)
{
    namespace fs = std::filesystem;
    // With an error code the call reports a failure instead of throwing, for instance when the
    // temporary folder is on another file system, and the copy below is made instead.
    std::error_code linked;
    const std::string program = folder_.file("bin/vantor-pack");
    fs::create_directories(folder_.file("bin"));
    fs::create_hard_link(VANTOR_PACK_PROGRAM, program, linked);
    if (linked)
        fs::copy_file(VANTOR_PACK_PROGRAM, program);
    fs::create_symlink(program, folder_.file("bin/link.zntz"));
    // Taken before the cases run, to be compared after each of them.
    const auto programBytes = fs::file_size(program);
    const struct
    {
        std::string output;
        const char* reason;
    } cases[] = {
        {program, "the program itself"},
        {folder_.file("bin/../bin/vantor-pack"), "the same by another path"},
        {folder_.file("bin/link.zntz"), "a link to it"},
    };
    for (const auto& c : cases)
    {
        Outcome packed;
        // runPack starts the program by its built path, so the command is put together here to
        // start it from bin instead.
        std::FILE* pipe = ::popen(
            (quoted(program) + " pack " + quoted(folder_.file("source")) + " " + quoted(c.output) + " 2>&1").c_str(),
            "r");
        // The loop below would read from a null pipe if this only recorded a failure.
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            packed.output.append(buffer, got);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.reason << ": " << packed.output;
        // Two paths are expected: the output as it was given, and the program's own path in
        // brackets, which tells the user what the output leads to.
        EXPECT_NE(packed.output.find("cannot write " + c.output + ": it is the program vantor-pack (" + program +
                                     "), which is running"),
                  std::string::npos)
            << c.reason << ": " << packed.output;
        EXPECT_EQ(fs::file_size(program), programBytes) << c.reason;
        EXPECT_EQ(entriesIn("bin"), 2u) << c.reason << ": the program and the link, no temporary";
    }
}

// The container is written under a temporary name beside the output and takes its name
// only when whole: a pack that fails or is ended by a signal leaves the earlier one as it was.
TEST_F(VantorPackTest, ExtractAndPanelVersionsWriteNothingOverWhatTheRunReadsNorOverTheProgram)
{
    // Each output of either command is compared with what the run reads: the archive being
    // extracted (into its own folder, an entry of its name), and the program running.
    namespace fs = std::filesystem;
    std::error_code linked;
    const std::string program = folder_.file("bin/vantor-pack");
    fs::create_directories(folder_.file("bin"));
    fs::create_hard_link(VANTOR_PACK_PROGRAM, program, linked);
    if (linked)
        fs::copy_file(VANTOR_PACK_PROGRAM, program);
    const auto programBytes = fs::file_size(program);
    // Does what runPack does, but starts the program in bin, so that the file guarded as the
    // running program is one inside the temporary folder.
    const auto run = [&](const std::string& arguments) {
        Outcome outcome;
        std::FILE* pipe = ::popen((quoted(program) + " " + arguments + " 2>&1").c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        char buffer[512];
        // EXPECT lets the code go on after a failed popen, so the null pipe is tested again here.
        // ASSERT cannot be used in a lambda that returns a value.
        for (std::size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            outcome.output.append(buffer, got);
        // A status of -1 is not a normal exit, so it ends up as an exit code of -1 and fails the
        // check for 1.
        const int status = pipe != nullptr ? ::pclose(pipe) : -1;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    };
    // The archive is extracted into the folder it lies in, where its first entry would take the
    // archive's own place while it is being read. other.txt shows that the rest is still written.
    const std::string itself = writeRawZip("itself.zip", {{"itself.zip", "over the archive"}, {"other.txt", "x"}});
    const std::string itselfBytes = folder_.read("itself.zip");
    writeRawZip("bin/tools.zip", {{"vantor-pack", "over the program"}, {"readme.txt", "x"}});
    // One readable preset gives panel-versions something to write, so that the refusal comes from
    // the output and not from an empty folder.
    folder_.write("content/presets/One.zntp", R"({"fxs": [{"path": "@Gain"}]})");
    // Puts the program under the name panel-versions writes to. A successful call clears linked,
    // so the test below reflects this link alone.
    fs::create_hard_link(program, folder_.file("content/panelVersions.json"), linked);
    if (linked)
        GTEST_SKIP() << "no hard links here";
    const struct
    {
        const char* reason;
        std::string arguments;
        std::string named;
    } cases[] = {
        {"an entry named as the archive, extracted into its folder",
         "extract " + quoted(itself) + " " + quoted(folder_.file("")),
         "cannot extract itself.zip: cannot write " + folder_.file("") + "/itself.zip: it is the archive"},
        {"an entry named as the program, extracted into its folder",
         "extract " + quoted(folder_.file("bin/tools.zip")) + " " + quoted(folder_.file("bin")),
         "cannot write " + folder_.file("bin") + "/vantor-pack: it is the program vantor-pack"},
        {"panel versions written over the program", "panel-versions " + quoted(folder_.file("content")),
         "cannot write " + folder_.file("content") + "/panelVersions.json: it is the program vantor-pack"},
    };
    for (const auto& c : cases)
    {
        const Outcome outcome = run(c.arguments);
        // One refused entry makes the run fail, even when the others were written.
        EXPECT_EQ(outcome.exitCode, 1) << c.reason << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.named), std::string::npos) << c.reason << ": " << outcome.output;
        EXPECT_EQ(fs::file_size(program), programBytes) << c.reason;
        EXPECT_EQ(folder_.read("itself.zip"), itselfBytes) << c.reason;
    }
    EXPECT_EQ(folder_.read("other.txt"), "x") << "the other entries are extracted";
}

TEST_F(VantorPackTest, PanelVersionsWritesThroughItsOwnTemporaryNeverThroughALinkInItsPlace)
{
    // The file it once wrote by a name fixed in advance: another process could put a link there.
    folder_.write("content/presets/One.zntp", R"({"fxs": [{"path": "@Gain"}]})");
    folder_.write("victim.txt", "untouched");
    // The link stands at the output's name with .tmp added, so a program that wrote by that name
    // would write into victim.txt.
    std::filesystem::create_symlink(folder_.file("victim.txt"), folder_.file("content/panelVersions.json.tmp"));
    const Outcome written = runPack("panel-versions " + quoted(folder_.file("content")));
    ASSERT_EQ(written.exitCode, 0) << written.output;
    EXPECT_EQ(folder_.read("victim.txt"), "untouched");
    // The file must also have been written properly; an untouched victim alone would be true of a
    // run that did nothing.
    EXPECT_NE(folder_.read("content/panelVersions.json").find("\"@Gain\": 0"), std::string::npos);
    EXPECT_EQ(entriesIn("content"), 3u) << "the presets, the file and the link: no temporary";
}

TEST_F(VantorPackTest, APackThatFailsOrIsEndedLeavesTheEarlierContainerAsItWas)
{
    // 300 KiB is six times the 51200 bytes allowed by the limit of 100 blocks.
    folder_.write("source/large.bin", std::string(300 * 1024, 'l'));
    // The shell's limit is in blocks of 512 bytes: the container stops at 50 KiB.
    const struct
    {
        // An ignored signal stays ignored in the program the shell starts, so in the first case
        // the write fails and the program can report it. Without the trap, SIGXFSZ ends the
        // program in the middle of writing.
        const char* before;
        // Where SIGXFSZ is 25, as on most Linux systems, the shell reports 153. When the shell was
        // replaced by the program, pclose sees the signal itself and runPack gives -1.
        std::set<int>
            exitCodes; ///< ended by a signal: the shell's 128 + signal, or none when it gave way to the program
        const char* expected;
        const char* reason;
    } cases[] = {
        {"ulimit -f 100; trap '' XFSZ;", {1}, "cannot write", "a write that fails, as on a full disk"},
        {"ulimit -f 100;", {-1, 128 + SIGXFSZ}, "", "the signal of the file size limit"},
    };
    for (const auto& c : cases)
    {
        const Outcome packed = runPack("pack " + quoted(folder_.file("source")) + " " + quoted(archive()), c.before);
        // Either way of ending is accepted, so the check asks whether the code is in the set.
        EXPECT_EQ(c.exitCodes.count(packed.exitCode), 1u) << c.reason << ": " << packed.exitCode << packed.output;
        EXPECT_NE(packed.output.find(c.expected), std::string::npos) << c.reason << ": " << packed.output;
        EXPECT_EQ(folder_.read("data.zntz"), whole_) << c.reason;
        EXPECT_EQ(entriesIn(""), 2u) << c.reason << ": the folder and the container, no temporary";
    }
}

// Through a link named as the output, the file it names is replaced and keeps its
// permissions; the link stays. A folder named as the output is refused.
TEST_F(VantorPackTest, PackReplacesTheFileALinkNamesWithItsPermissionsAndRefusesAFolder)
{
    namespace fs = std::filesystem;
    // Group may read and others may not, which differs from the 0644 a new file commonly gets, so
    // permissions that were not carried over would show.
    ASSERT_EQ(::chmod(archive().c_str(), 0640), 0);
    fs::create_symlink(archive(), folder_.file("link.zntz"));
    const Outcome packed = runPack("pack " + quoted(folder_.file("source")) + " " + quoted(folder_.file("link.zntz")));
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    EXPECT_TRUE(fs::is_symlink(folder_.file("link.zntz"))) << "the link stays";
    struct stat status = {};
    ASSERT_EQ(::stat(archive().c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the container replaced keeps its permissions";
    // Listed by the file's own name and not through the link, to show that the new container
    // arrived in the file the link names.
    EXPECT_EQ(runPack("list " + quoted(archive())).output, "0\t300\tpresets/a.zntp\n0\t5\treadme.txt\n");

    fs::create_directory(folder_.file("folder.zntz"));
    const Outcome refused =
        runPack("pack " + quoted(folder_.file("source")) + " " + quoted(folder_.file("folder.zntz")));
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("cannot write " + folder_.file("folder.zntz") + ": it is a folder"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(entriesIn(""), 4u) << "the folder, the container, the link and the folder refused: no temporary";

    // A named pipe is refused without being opened: a read would wait for a writer for ever.
    ASSERT_EQ(::mkfifo(folder_.file("pipe.zntz").c_str(), 0600), 0);
    // Here before is a prefix to the program and not a command of its own. If the program did wait
    // on the pipe, timeout would end it after a minute with 124, and the test would fail instead
    // of hanging.
    const Outcome pipe =
        runPack("pack " + quoted(folder_.file("source")) + " " + quoted(folder_.file("pipe.zntz")), "timeout 60");
    EXPECT_EQ(pipe.exitCode, 1) << pipe.output;
    EXPECT_NE(pipe.output.find("it is no regular file"), std::string::npos) << pipe.output;
}

TEST_F(VantorPackTest, AnArchiveWithoutFilesIsAnErrorAndAnEmptyFolderIsNotPacked)
{
    // The first 48 bytes are still accepted as an archive, so the message is about missing files
    // and not "is not an archive" as for an empty file.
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
        // As with an unreadable archive, no empty target folder may be left behind.
        EXPECT_FALSE(std::filesystem::exists(target)) << name;
    }

    // The same message is expected when packing: a folder without files fails, and no container
    // without files is made.
    std::filesystem::create_directories(folder_.file("nothing"));
    const Outcome packed =
        runPack("pack " + quoted(folder_.file("nothing")) + " " + quoted(folder_.file("nothing.zntz")));
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_NE(packed.output.find("holds no files"), std::string::npos) << packed.output;
    EXPECT_FALSE(std::filesystem::exists(folder_.file("nothing.zntz")));
}

} // namespace

// panel-versions lists what the folder's presets play, at the module table's versions.
TEST_F(VantorPackTest, PanelVersionsListsEveryModuleThePresetsPlayAtItsRowsVersion)
{
    // A chain inside a rack, an effects bus, a layer, and paths that name no module.
    folder_.write("content/presets/One.zntp", R"({"path": "@ZntInstrument", "fxs": {"a": [
        {"path": "@ParallelChain", "fxs": {"a": [{"path": "@Delay"}]}}, {"path": "@Gain"}]},
        "fxBuses": [[{"path": "@Mono"}]], "layers": [{"path": "@ZntLayer", "oscs": [{"path": "@WTOSC",
        "sample": {"path": "samples/a.wav"}}]}]})");
    // Lies one folder deeper, so the presets have to be searched at all levels. Its empty bus list
    // adds nothing.
    folder_.write("content/presets/more/Two.zntp", R"({"mods": [{"path": "lFreeDrawStepper"}], "fxBuses": []})");
    // Neither in presets nor named .zntp, so @Pan must be missing from the result.
    folder_.write("content/readme.txt", R"({"path": "@Pan"})");
    const Outcome written = runPack("panel-versions " + quoted(folder_.file("content")));
    ASSERT_EQ(written.exitCode, 0) << written.output;
    // The seven include @FxBus, which no path names: One.zntp has a bus in its fxBuses.
    // @ZntInstrument, @ZntLayer and the sample's path are not counted.
    EXPECT_NE(written.output.find("wrote 7 modules"), std::string::npos) << written.output;
    // The whole text is compared, so the order and the layout are fixed as well: sorted by name,
    // with "@" before the small letters.
    EXPECT_EQ(folder_.read("content/panelVersions.json"),
              "{\n"
              "  \"panelVersions\": {\n"
              "    \"@Delay\": 258,\n"
              "    \"@FxBus\": 0,\n"
              "    \"@Gain\": 0,\n"
              "    \"@Mono\": 0,\n"
              "    \"@ParallelChain\": 0,\n"
              "    \"@WTOSC\": 0,\n"
              "    \"lFreeDrawStepper\": 1\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(entriesIn("content"), 3u) << "no temporary file is left behind";
}

// A preset it cannot read would leave its modules out: the old file stays as it was.
TEST_F(VantorPackTest, PanelVersionsWritesNothingWhileAPresetCannotBeRead)
{
    folder_.write("content/presets/One.zntp", R"({"fxs": [{"path": "@Gain"}]})");
    // The JSON breaks off before its closing brackets, so the file cannot be parsed, though the
    // name @Mono is there to be seen. The other preset is fine, which shows that one bad file is
    // enough to stop the write.
    folder_.write("content/presets/Broken.zntp", R"({"fxs": [{"path": "@Mono")");
    folder_.write("content/panelVersions.json", "old");
    const Outcome refused = runPack("panel-versions " + quoted(folder_.file("content")));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("Broken.zntp"), std::string::npos) << refused.output;
    EXPECT_EQ(folder_.read("content/panelVersions.json"), "old");
    // The two are the presets folder and the old panelVersions.json.
    EXPECT_EQ(entriesIn("content"), 2u) << "no temporary file is left behind";

    const Outcome missing = runPack("panel-versions " + quoted(folder_.file("nothing")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("is not a folder"), std::string::npos) << missing.output;
    // A command line that cannot be used ends with 2, which sets it apart from a run that was
    // started properly and failed with 1.
    EXPECT_EQ(runPack("panel-versions").exitCode, 2) << "the usage";
}
