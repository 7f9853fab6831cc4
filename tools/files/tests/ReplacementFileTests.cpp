// A file replaced whole or not at all: its temporary is the signal handler's before it
// exists, a fault never waits for a hold, and a new file takes the mode the umask gives
// without the process's umask changing under its other threads.
#include "tests/support/TemporaryFolder.h"
#include "tools/files/ReplacementFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

using Tools::ReplacementFile;

namespace {

// Every call of umask in this program is counted: setting it, even for a moment, changes
// the mode of the files every other thread makes meanwhile.
std::atomic<int> umaskCalls{0};

} // namespace

extern "C" mode_t umask(mode_t mask)
{
    umaskCalls.fetch_add(1);
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

bool writeText(ReplacementFile& file, const std::string& text)
{
    return ::write(file.descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

/** How a child process ended: its wait status, or -1 when it was still running after limit (and was killed). */
int endOf(pid_t child, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        if (::waitpid(child, &status, WNOHANG) == child)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

bool registeredWhenMade = false;

void noteWhetherRegistered(const std::string& path)
{
    const std::vector<std::string> known = ReplacementFile::temporariesASignalRemoves();
    registeredWhenMade = std::find(known.begin(), known.end(), path) != known.end();
}

void endByTerminate(const std::string&)
{
    ::raise(SIGTERM);
}

} // namespace

// A signal that lands as the temporary appears (the first instant it exists) finds it
// among the files to remove: it was published before it was made.
TEST(ReplacementFileTest, ATemporaryIsKnownToTheSignalHandlerBeforeItExists)
{
    TestSupport::TemporaryFolder folder;
    folder.write("out.zntz", "the earlier container");
    std::string error;
    {
        ReplacementFile::setCreationObserver(&noteWhetherRegistered);
        ReplacementFile file;
        registeredWhenMade = false;
        ASSERT_TRUE(file.open(folder.file("out.zntz"), "out.zntz", error)) << error;
        ReplacementFile::setCreationObserver(nullptr);
        EXPECT_TRUE(registeredWhenMade) << "the handler knew " << file.path() << " when it was made";
    }
    EXPECT_TRUE(ReplacementFile::temporariesASignalRemoves().empty()) << "a temporary gone is forgotten";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::signal(SIGTERM, SIG_DFL);
        ReplacementFile::setCreationObserver(&endByTerminate);
        ReplacementFile file;
        std::string ignored;
        file.open(folder.file("out.zntz"), "out.zntz", ignored);
        std::_Exit(4);
    }
    const int status = endOf(child, std::chrono::seconds(60));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.zntz"}) << "a kill as it is made leaves no temporary";
    EXPECT_EQ(folder.read("out.zntz"), "the earlier container");
}

// A hold lets a sent signal wait; a fault cannot: returning from its handler would run the
// faulting instruction again, for ever, at a whole core. It removes the temporaries and
// ends the process as it would have, hold or none. The sanitizer builds take the faults
// themselves: each child gives them back to the default first, as a plain build has them.
TEST(ReplacementFileTest, AFaultInsideAHoldEndsTheProcessAndLeavesNoTemporary)
{
    TestSupport::TemporaryFolder folder;
    folder.write("out.wav", "the earlier render");
    folder.write("empty", "");
    const struct
    {
        int signal;
        void (*fault)(const std::string& folder);
        const char* reason;
    } cases[] = {
        {SIGSEGV,
         [](const std::string&) {
             void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile char*>(page) = 1;
         },
         "a write to memory that may not be written"},
        {SIGBUS,
         [](const std::string& empty) {
             const int descriptor = ::open(empty.c_str(), O_RDONLY);
             void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, descriptor, 0);
             [[maybe_unused]] const char byte = *static_cast<volatile char*>(page);
         },
         "a read past the end of a mapped file"},
    };
    for (const auto& c : cases)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(c.signal, SIG_DFL);
            ReplacementFile file;
            std::string error;
            if (!file.open(folder.file("out.wav"), "out.wav", error) || !writeText(file, "half of a render"))
                std::_Exit(3);
            const ReplacementFile::HeldSignals held;
            c.fault(folder.file("empty"));
            std::_Exit(4);
        }
        const int status = endOf(child, std::chrono::seconds(30));
        EXPECT_NE(status, -1) << c.reason << ": the fault is not run again for ever";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.reason << ": status " << status;
        EXPECT_EQ(folder.names(), (std::set<std::string>{"empty", "out.wav"})) << c.reason;
        EXPECT_EQ(folder.read("out.wav"), "the earlier render") << c.reason;
        for (const std::string& name : folder.names())
            if (name != "out.wav" && name != "empty")
                std::filesystem::remove(folder.path() / name);
    }
}

TEST(ReplacementFileTest, ANewFileGetsTheModeTheUmaskGivesAndTheUmaskIsNeverChanged)
{
    TestSupport::TemporaryFolder folder;
    const mode_t before = static_cast<mode_t>(::syscall(SYS_umask, 022));
    const struct
    {
        mode_t mask;
        mode_t expected;
        const char* reason;
    } cases[] = {
        {022, 0644, "the usual: the others read"},
        {077, 0600, "a private umask: only the user"},
        {002, 0664, "a group that writes"},
        {027, 0640, "the group reads, the others nothing"},
    };
    for (const auto& c : cases)
    {
        ::syscall(SYS_umask, c.mask);
        const std::string name = "new-" + std::to_string(c.mask) + ".wav";
        umaskCalls.store(0);
        ReplacementFile file;
        std::string error;
        ASSERT_TRUE(file.open(folder.file(name), name, error)) << c.reason << ": " << error;
        EXPECT_EQ(umaskCalls.load(), 0) << c.reason << ": the process's umask is left as it is";
        ASSERT_TRUE(writeText(file, "new"));
        ASSERT_TRUE(file.commit(error)) << c.reason << ": " << error;
        struct stat status = {};
        ASSERT_EQ(::stat(folder.file(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, c.expected) << c.reason;
    }
    ::syscall(SYS_umask, before);
}
