// The files a render writes: whole or not at all, never over what the render reads.
#include "tests/support/TemporaryFolder.h"
#include "tools/render/OutputFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

using namespace Render;

namespace {

// The stream is used unchecked, so call this only once open has succeeded; the tests assert that
// or stop on it first. The result is that of the write alone and says nothing about the name,
// which is commit's business.
bool writeText(OutputFile& file, const std::string& text)
{
    return file.createStream()->write(text.data(), text.size());
}

} // namespace

// Three outputs in turn over one folder: one abandoned, one committed over an existing file, one
// committed through a link.
TEST(OutputFileTest, AnOutputTakesItsNameOnlyWhenCommittedAndLeavesNothingOtherwise)
{
    TestSupport::TemporaryFolder folder;
    folder.write("out.wav", "the earlier render");
    std::string error;
    {
        // The inner scope is the test: its closing brace destroys the file without a commit, which
        // is how a render that fails part way gives up its output.
        OutputFile file;
        ASSERT_TRUE(file.open(folder.file("out.wav"), error)) << error;
        ASSERT_TRUE(writeText(file, "half of a render"));
        EXPECT_EQ(folder.read("out.wav"), "the earlier render") << "nothing replaces it before the commit";
        EXPECT_EQ(folder.names().size(), 2u) << "the temporary waits beside it";
    }
    EXPECT_EQ(folder.read("out.wav"), "the earlier render") << "an output not committed changes nothing";
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.wav"}) << "and leaves no temporary";

    ::chmod(folder.file("out.wav").c_str(), 0640);
    // Opened after the mode is changed to 0640, a mode a new file would not get under the common
    // umask of 022 (0666 becomes 0644), so that the check below can tell a kept mode from a
    // default one.
    OutputFile file;
    ASSERT_TRUE(file.open(folder.file("out.wav"), error)) << error;
    ASSERT_TRUE(writeText(file, "the new render"));
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(folder.read("out.wav"), "the new render");
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.wav"});
    struct stat status = {};
    ASSERT_EQ(::stat(folder.file("out.wav").c_str(), &status), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the file replaced keeps its permissions";

    // Through a link, the file it names is replaced and the link stays.
    std::filesystem::create_directories(folder.file("elsewhere"));
    folder.write("elsewhere/target.wav", "old");
    std::filesystem::create_symlink(folder.file("elsewhere/target.wav"), folder.file("link.wav"));
    OutputFile linked;
    ASSERT_TRUE(linked.open(folder.file("link.wav"), error)) << error;
    ASSERT_TRUE(writeText(linked, "through the link"));
    ASSERT_TRUE(linked.commit(error)) << error;
    // is_symlink looks at the link itself. A rename straight onto link.wav would put a regular
    // file in its place and leave the target holding its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.wav")));
    EXPECT_EQ(folder.read("elsewhere/target.wav"), "through the link");
}

// Every signal whose default action ends the process, as a user, a shell, a closed pipe
// or a timer sends it. Not here: the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL), which the
// sanitizer builds' own handlers take.
TEST(OutputFileTest, AnInterruptedRunLeavesNoTemporaryBehind)
{
    // Each signal gets a child process of its own, since the expected outcome is that the process
    // dies. The parent only waits and then looks at the folder they share.
    TestSupport::TemporaryFolder folder;
    folder.write("out.wav", "the earlier render");
    const struct
    {
        int signal;
        const char* reason;
    } cases[] = {
        {SIGINT, "Ctrl-C"},
        {SIGTERM, "kill"},
        {SIGHUP, "the terminal closed"},
        {SIGQUIT, "Ctrl-\\"},
        {SIGPIPE, "a reader that went away"},
        {SIGUSR1, "a user signal nobody handles"},
        {SIGUSR2, "the other user signal"},
        {SIGALRM, "a timer"},
        {SIGVTALRM, "a virtual timer"},
        {SIGPROF, "a profiling timer"},
        {SIGXCPU, "a CPU time limit"},
        {SIGPWR, "a power failure"},
        {SIGSYS, "a bad system call"},
        {SIGRTMIN, "the first real-time signal"},
        {SIGRTMAX, "the last real-time signal"},
    };
    for (const auto& c : cases)
    {
        // This local hides the C function of the same name, hence std::signal in the child.
        const int signal = c.signal;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Signals that dump a core leave none here.
            const rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // A render started as a user starts it, whatever this program inherited: nohup
            // ignores SIGHUP, a script's background job SIGINT and SIGQUIT.
            std::signal(signal, SIG_DFL);
            // The child does what a render does until the user stops it.
            OutputFile file;
            // The child uses plain conditions and _Exit, not assertions: a failed ASSERT would
            // merely return, and the child would carry on as a second test runner. Exit code 3
            // means the setup failed.
            std::string error;
            if (!file.open(folder.file("out.wav"), error) || !writeText(file, "half of a render"))
                std::_Exit(3);
            ::raise(signal);
            // Reached only if the signal did not end the process. On Linux the parent's message
            // then shows status 1024 (4 times 256), against 768 for a failed setup.
            std::_Exit(4);
        }
        int status = 0;
        // Waiting comes before any look at the folder, so that what it holds is final.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << c.reason << ": the signal still ends the process: status " << status;
        EXPECT_EQ(folder.names(), std::set<std::string>{"out.wav"}) << c.reason << " (signal " << signal << ")";
        EXPECT_EQ(folder.read("out.wav"), "the earlier render") << c.reason;
        // A leftover has already been reported above; removing it keeps one failing signal from
        // failing the cases after it.
        for (const std::string& name : folder.names())
            if (name != "out.wav")
                std::filesystem::remove(folder.path() / name);
    }
}

// Outputs that belong together (the audio and its picture) take their names under one
// hold: a signal between the renames waits until the last is done, and then ends the
// process as it would have.
TEST(OutputFileTest, ASignalBetweenTheRenamesOfAPairWaitsUntilBothHaveTheirNames)
{
    TestSupport::TemporaryFolder folder;
    const struct
    {
        int signal;
        const char* reason;
    } cases[] = {
        {SIGTERM, "kill"},
        {SIGINT, "Ctrl-C"},
        {SIGRTMIN, "a real-time signal"},
    };
    for (const auto& c : cases)
    {
        // Written anew for each case, because the case before has replaced both files.
        folder.write("out.wav", "the earlier render");
        folder.write("out.png", "the earlier picture");
        const int signal = c.signal;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::signal(signal, SIG_DFL);
            OutputFile audio;
            OutputFile picture;
            std::string error;
            // Both outputs are written and settled before the hold begins, so that only the two
            // commits happen while signals wait.
            if (!audio.open(folder.file("out.wav"), error) || !writeText(audio, "the new render") ||
                !picture.open(folder.file("out.png"), error) || !writeText(picture, "the new picture") ||
                !audio.settle(error) || !picture.settle(error))
                std::_Exit(3);
            {
                // The hold lasts until the closing brace of this block. Without it the kill below
                // would end the child with the new audio beside the earlier picture.
                const OutputFile::HeldSignals held;
                if (!audio.commit(error))
                    std::_Exit(3);
                ::kill(::getpid(), signal);
                if (!picture.commit(error))
                    std::_Exit(3);
            }
            // The waiting signal should end the child as the hold is released, so reaching this
            // line means it was lost.
            std::_Exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed between the commits would pass this check too; the reads below are what
        // tell the two apart.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << c.reason << ": the signal still ends the process, once both are renamed: status " << status;
        EXPECT_EQ(folder.read("out.wav"), "the new render") << c.reason;
        EXPECT_EQ(folder.read("out.png"), "the new picture") << c.reason << ": never beside the earlier picture";
        EXPECT_EQ(folder.names(), (std::set<std::string>{"out.png", "out.wav"})) << c.reason;
    }
}

// A name the file system takes is one the renderer writes: its temporary, eight bytes
// longer, is cut to fit (at a character's start).
TEST(OutputFileTest, AnOutputOfTheLongestNameAFolderTakesIsWritten)
{
    TestSupport::TemporaryFolder folder;
    std::string accents;
    // 127 characters of two bytes in UTF-8 make 254 bytes. With eight bytes added, 247 of the 255
    // are left for the name; that is odd, so the cut falls inside the 124th character and 123
    // whole ones, 246 bytes, can stay.
    for (int i = 0; i < 127; ++i)
        accents += "\u00e9";
    const struct
    {
        std::string name;
        const char* reason;
    } cases[] = {
        {std::string(243, 'a') + ".wav", "247 bytes: its temporary just fits"},
        {std::string(244, 'a') + ".wav", "248 bytes: its temporary would be 256"},
        {std::string(251, 'a') + ".wav", "255 bytes, the longest"},
        {accents + "a", "255 bytes of two-byte characters and one more"},
        {accents, "254 bytes, the cut inside a character"},
    };
    for (const auto& c : cases)
    {
        // Guards the table itself: a longer name would be refused by the file system, whatever the
        // renderer did.
        ASSERT_LE(c.name.size(), 255u) << c.reason;
        std::string error;
        OutputFile file;
        ASSERT_TRUE(file.open(folder.file(c.name), error)) << c.reason << ": " << error;
        ASSERT_TRUE(writeText(file, c.reason));
        ASSERT_TRUE(file.commit(error)) << c.reason << ": " << error;
        EXPECT_EQ(folder.read(c.name), c.reason);
        EXPECT_EQ(folder.names(), std::set<std::string>{c.name}) << c.reason << ": no temporary left";
        // The check above expects a single name in the folder, so each case clears its own file
        // for the next.
        std::filesystem::remove(folder.file(c.name));
    }
}

TEST(OutputFileTest, AnOutputThatIsAnInputTheOtherOutputOrNoRegularFileIsRefused)
{
    TestSupport::TemporaryFolder folder;
    folder.write("in.wav", "input");
    folder.write("state.zntp", "state");
    // A hard link shares no path with the input, only the file itself, so comparing names cannot
    // catch it.
    std::filesystem::create_hard_link(folder.file("in.wav"), folder.file("hard.wav"));
    std::filesystem::create_symlink(folder.file("state.zntp"), folder.file("soft.wav"));
    std::filesystem::create_symlink(folder.file("nowhere/x.wav"), folder.file("dangling.wav"));
    ASSERT_EQ(::mkfifo(folder.file("pipe.wav").c_str(), 0600), 0);
    // The last input has an empty path, as an input not given would; the accepted pair at the end
    // shows that it matches no output.
    const std::vector<Tools::ReadFile> inputs{
        {"the input file in.wav", folder.file("in.wav"), "which the render reads"},
        {"the saved state state.zntp", folder.file("state.zntp"), "which the render reads"},
        {"the automation file", "", "which the render reads"}};
    const struct
    {
        std::string output;
        std::string picture;
        const char* expected;
        const char* reason;
    } cases[] = {
        {folder.file("in.wav"), folder.file("out.png"), "it is the input file", "the input itself"},
        {folder.file("sub/../in.wav"), folder.file("out.png"), "it is the input file", "the input by another path"},
        {folder.file("hard.wav"), folder.file("out.png"), "it is the input file", "a hard link to the input"},
        {folder.file("soft.wav"), folder.file("out.png"), "it is the saved state", "a link to the state"},
        {folder.file("out.wav"), folder.file("in.wav"), "it is the input file", "a picture over the input"},
        {folder.file("out.wav"), folder.file("out.wav"), "it is the audio output", "a picture over the audio"},
        {folder.file("out.wav"), folder.file("./out.wav"), "it is the audio output", "the same, named otherwise"},
        {folder.file("pipe.wav"), folder.file("out.png"), "no regular file", "a pipe"},
        {"/dev/null", folder.file("out.png"), "no regular file", "a device, which must survive a render"},
        {folder.file("dangling.wav"), folder.file("out.png"), "a link to nothing", "a link to nothing"},
    };
    // No case creates out.wav, so the audio and picture cases must be matched by path, there being
    // no file to compare. The folder sub does not exist either: sub/../in.wav matches only once
    // the path is reduced.
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(checkOutputs({{"audio output", c.output}, {"picture", c.picture}}, inputs, error)) << c.reason;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
    }
    std::string error;
    // Neither output exists yet, which is no reason to refuse them.
    EXPECT_TRUE(
        checkOutputs({{"audio output", folder.file("out.wav")}, {"picture", folder.file("out.png")}}, inputs, error))
        << error;
    // Renaming a finished file over the device would have left a regular file here.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(folder.read("in.wav"), "input");
}
