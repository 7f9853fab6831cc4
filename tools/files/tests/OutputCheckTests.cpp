// The one comparison of an output with what a run reads or loads: however either is
// named, an output never lands on a file read, nor inside a folder read.
#include "tests/support/TemporaryFolder.h"
#include "tools/files/OutputCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

using Tools::ReadFile;

TEST(OutputCheckTest, AnOutputIsComparedWithEveryFileReadHoweverEitherIsNamed)
{
    TestSupport::TemporaryFolder folder;
    namespace fs = std::filesystem;
    folder.write("in.wav", "input");
    folder.write("sub/x", "");
    folder.write("bundle/Contents/x86_64-linux/Plug.so", "library");
    // A hard link shares the input's device and inode but not its path, so resolving names alone
    // would not reveal it.
    fs::create_hard_link(folder.file("in.wav"), folder.file("hard.wav"));
    fs::create_symlink(folder.file("in.wav"), folder.file("soft.wav"));
    fs::create_symlink(folder.file("bundle"), folder.file("bundle-link"));
    fs::create_symlink(folder.file("bundle/Contents"), folder.file("contents-link"));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The order counts: outputClash() returns at the first entry that matches. The library stands
    // before its bundle so that writing to Plug.so is reported as the library itself, not as
    // something inside the bundle.
    const std::vector<ReadFile> read{
        {"the input file in.wav", folder.file("in.wav"), "which the render reads"},
        {"the plug-in's library Plug.so", folder.file("bundle/Contents/x86_64-linux/Plug.so"),
         "which the render loads"},
        {"the plug-in's bundle", folder.file("bundle"), "which the render loads", true},
        Tools::thisProgram("the-tests"),
    };
    const struct
    {
        std::string output;
        // Otherwise a part of the message, so a case may give just the words that tell it apart.
        std::string expected; ///< empty: it may be written
        const char* reason;
    } cases[] = {
        {folder.file("in.wav"), "it is the input file in.wav, which the render reads", "the file read itself"},
        {folder.file("sub/../in.wav"), "it is the input file", "by another path"},
        {folder.file("hard.wav"), "it is the input file", "a hard link to it"},
        {folder.file("soft.wav"), "it is the input file", "a link to it"},
        {folder.file("bundle/Contents/x86_64-linux/Plug.so"),
         "it is the plug-in's library Plug.so, which the render loads", "the library loaded"},
        {folder.file("bundle/Contents/x86_64-linux/other.wav"),
         "it lies inside the plug-in's bundle, which the render loads", "a new file inside the bundle"},
        {folder.file("bundle/Contents/new/deeper/out.wav"), "it lies inside the plug-in's bundle",
         "below folders inside the bundle not made yet"},
        {folder.file("bundle-link/out.wav"), "it lies inside the plug-in's bundle", "through a link to the bundle"},
        {folder.file("contents-link/out.wav"), "it lies inside the plug-in's bundle",
         "through a link to a folder inside the bundle"},
        {self, "(" + self + "), which is running", "the program itself"},
        {folder.file("out.wav"), "", "a file beside them"},
        {folder.file("sub/in.wav"), "", "the same name in another folder"},
        {folder.file("in.wav.png"), "", "a name that starts as an input's"},
        {folder.file("bundle.wav"), "", "a name that starts as the bundle's"},
    };
    for (const auto& c : cases)
    {
        // For bundle/Contents/new/deeper/out.wav the search climbs past deeper and new, which do
        // not exist, to Contents, then finds the bundle as its parent. For contents-link/out.wav
        // the link is resolved first; climbing the path as written would miss the bundle.
        const std::string clash = Tools::outputClash(c.output, "OUT", read);
        // An empty expectation needs its own check: find("") succeeds in any string, so the test
        // below would accept every clash.
        if (c.expected.empty())
        {
            EXPECT_EQ(clash, "") << c.reason;
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(clash.rfind("cannot write OUT: ", 0), 0u) << c.reason << ": " << clash;
        EXPECT_NE(clash.find(c.expected), std::string::npos) << c.reason << ": " << clash;
    }
    // The comparison opens nothing for writing, so the input must still hold its bytes.
    EXPECT_EQ(folder.read("in.wav"), "input");
}
