// The library's files: the default standard-I/O file, block reads and free file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dsplib/patch/files/Q7File.h"
#include "dsplib/patch/files/Q7PathHandler.h"
#include "tests/support/TemporaryFolder.h"

using namespace Fenn::Q7M;

namespace {

/** makeUniqueFileName on a path in a buffer of 1024 bytes. */
std::string unique(const std::string& path, bool* found = nullptr)
{
    // The name is changed in place and can grow by a number, so the buffer is much larger than the
    // path. The size is passed along to bound that growth.
    char buffer[1024];
    std::strcpy(buffer, path.c_str());
    const bool ok = makeUniqueFileName(buffer, sizeof buffer);
    if (found)
        *found = ok;
    return buffer;
}

} // namespace

TEST(Q7FileTest, ReadsStopAtTheMeasuredEnd)
{
    TestSupport::TemporaryFolder folder;
    folder.write("a.bin", "0123456789");
    auto file = openFile(folder.file("a.bin").c_str(), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSize(), 10);
    char buffer[16] = {};
    ASSERT_TRUE(file->seek(6));
    // From position 6 of 10 just 4 bytes remain, so the request for 16 is cut short instead of
    // failing.
    EXPECT_EQ(file->read(buffer, 16), 4);
    EXPECT_EQ(file->getPosition(), 10);
    EXPECT_EQ(file->read(buffer, 1), 0) << "at the end: nothing read";
    EXPECT_EQ(file->getPosition(), 10) << "and the position stays";
    EXPECT_EQ(openFile(folder.file("missing").c_str(), false), nullptr);

    auto written = openFile(folder.file("b.bin").c_str(), true);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->getSize(), 0) << "a file opened for writing reports no size";
    EXPECT_TRUE(written->write("xyz", 3));
}

TEST(Q7FileTest, BlockReadsAnswerWholeBlocksOrNothing)
{
    TestSupport::TemporaryFolder folder;
    folder.write("a.bin", "0123456789");
    auto file = openFile(folder.file("a.bin").c_str(), false);
    ASSERT_TRUE(file);
    // The size goes in as a request and comes back as the result. 0 asks for everything from the
    // offset to the end, here 10 bytes.
    std::int64_t size = 0;
    auto whole = readFileBlock(*file, size, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::memcmp(whole.get(), "0123456789", 10), 0);

    size = 3;
    auto middle = readFileBlock(*file, size, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(std::memcmp(middle.get(), "456", 3), 0);

    // Set anew because the last call left 3 in it. An offset equal to the file's size leaves
    // nothing to read, which gives null and not an empty block.
    size = 0;
    EXPECT_EQ(readFileBlock(*file, size, 10), nullptr) << "an offset at the end";
    EXPECT_EQ(size, 0);
    size = 1ll << 40;
    EXPECT_EQ(readFileBlock(*file, size, 0), nullptr) << "more than the file holds is refused before allocating";
    // A refused read also sets the size to 0, so the caller can't go on with the length it asked
    // for.
    EXPECT_EQ(size, 0);
}

TEST(Q7FileTest, ATakenNameGetsTheNextFreeNumberBeforeItsExtension)
{
    TestSupport::TemporaryFolder folder;
    const std::string take = folder.file("Take.wav");
    bool found = false;
    EXPECT_EQ(unique(take, &found), take) << "a free name stays";
    EXPECT_TRUE(found);

    folder.write("Take.wav", "x");
    EXPECT_EQ(unique(take), folder.file("Take.1.wav"));
    // With both names taken the search goes on to 2, and the number replaces the 1 instead of
    // being appended to it.
    folder.write("Take.1.wav", "x");
    EXPECT_EQ(unique(take), folder.file("Take.2.wav"));

    folder.write(".hidden", "x");
    EXPECT_EQ(unique(folder.file(".hidden")), folder.file(".hidden.1")) << "a leading dot is no extension";

    // The dot stands before the last slash, so the number goes to the end of the name and not into
    // the folder's.
    folder.write("dir.d/Take", "x");
    EXPECT_EQ(unique(folder.file("dir.d/Take")), folder.file("dir.d/Take.1")) << "a dot in a folder is no extension";

    // Two bytes, the slash and the terminator. The root folder exists, so a number would be
    // needed, and there is no space to write it.
    char tight[] = "/";
    EXPECT_FALSE(makeUniqueFileName(tight, sizeof tight)) << "no room for a number";
}

TEST(Q7PathHandlerTest, TheDefaultHandlerLeavesPathsAndKnowsNoVariables)
{
    auto handler = createPathHandler(nullptr);
    ASSERT_TRUE(handler);
    char path[] = "/a/b.wav";
    // 0 reports that nothing was rewritten, and the buffer must then be unchanged.
    EXPECT_EQ(handler->rewritePath(path, sizeof path), 0);
    EXPECT_STREQ(path, "/a/b.wav");
    EXPECT_EQ(handler->getVariable("%Session"), nullptr);
    EXPECT_EQ(handler->openFile("/no/such/file"), nullptr);
}
