/*
 * Tests how log messages are filtered by category mask, cut to length and delivered, either to a
 * callback or to standard output. The callback and mask are global, so the fixture sets them
 * before each test and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsplib/core/Q7Log.h"

using namespace Fenn::Q7M;

namespace {

// Kept at namespace scope because the callback receives only the text and has no way to reach the
// fixture.
std::vector<std::string> lines;

void record(const char* text)
{
    // Stores a copy, so the line stays readable after the callback returns.
    lines.emplace_back(text);
}

class LibraryLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lines.clear();
        setLogCallback(&record);
        setLogMask(0);
    }
    void TearDown() override
    {
        setLogCallback(nullptr);
        setLogMask(0);
    }
};

} // namespace

TEST_F(LibraryLog, WithMaskZeroOnlyCategoryZeroIsPrinted)
{
    logMessage(kxLogObjects, "content %p", static_cast<void*>(&lines));
    logMessage(kxLogContent, "loaded %s", "a.wav");
    logMessage(kxLogAlways, "render failed: %d", 3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "render failed: 3");
}

TEST_F(LibraryLog, AMaskEnablesTheCategoriesThatShareItsBits)
{
    // 33 is 32 + 1, so categories 1 and 32 pass while 2 shares no bit with it.
    setLogMask(33);
    logMessage(1, "patch %d", 1);
    logMessage(32, "content %.1f MB", 2.5);
    logMessage(2, "never");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "patch 1");
    EXPECT_EQ(lines[1], "content 2.5 MB");
}

TEST_F(LibraryLog, ALongMessageIsCutTo1023Characters)
{
    const std::string longText(3000, 'q');
    logMessage(0, "%s", longText.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1023u);
}

TEST_F(LibraryLog, TheDefaultOutputPrintsThePrefixOnStandardOutput)
{
    setLogCallback(nullptr);
    ::testing::internal::CaptureStdout();
    logMessage(0, "hello %d", 7);
    // Flushed so that buffered text reaches the capture before it is read.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Q7] hello 7\n");
}
