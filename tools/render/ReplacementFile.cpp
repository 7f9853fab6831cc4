#include "tools/render/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace Render {

namespace {

// The temporaries a signal must not leave behind. The handler may only call what is
// safe in a signal (unlink, raise): the paths wait in fixed storage, each slot
// published by its flag once its path is written.
constexpr int temporarySlots = 8;
std::array<std::array<char, PATH_MAX>, temporarySlots> temporaryPaths;
std::array<volatile std::sig_atomic_t, temporarySlots> temporaryInUse;
// Every signal whose default action ends the process (the real-time signals too);
// SIGKILL cannot be caught.
constexpr int cleanedSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

// Between the renames of files that belong together a signal waits (HeldSignals): the
// handler only notes it, on whichever thread it lands, and the hold raises it once all are done.
std::atomic<int> holdingSignals{0};
std::atomic<int> heldSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");

extern "C" void removeTemporariesAndEnd(int signal);

void armHandler(int signal) noexcept
{
    struct sigaction action = {};
    action.sa_handler = &removeTemporariesAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    if (holdingSignals.load() != 0)
    {
        heldSignal.store(signal);
        armHandler(signal);
        return;
    }
    for (int slot = 0; slot < temporarySlots; ++slot)
        if (temporaryInUse[static_cast<std::size_t>(slot)] != 0)
            ::unlink(temporaryPaths[static_cast<std::size_t>(slot)].data());
    // The handler was installed to run once: the signal now ends the process as it would have.
    ::raise(signal);
}

void installSignalHandler(int signal)
{
    struct sigaction previous = {};
    // A signal the caller ignores (nohup) stays ignored, and one that a library handles
    // (a sanitizer's SIGSEGV) stays its own.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
        return;
    armHandler(signal);
}

// At every open: a signal whose default action was given back since (a forked child's) is
// taken again, and one already taken is left as it is.
void installSignalHandlers()
{
    for (const int signal : cleanedSignals)
        installSignalHandler(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        installSignalHandler(signal);
}

/**
 * The name of the temporary beside a file named name: "." + name + ".XXXXXX", with name
 * cut (at a character's start) so that the whole fits in longest bytes: a name the
 * folder takes has a temporary it takes.
 */
std::string temporaryName(const std::string& name, std::size_t longest)
{
    constexpr std::size_t around = 8; // the dot before, ".XXXXXX" after
    std::string kept = name;
    if (kept.size() + around > longest)
    {
        std::size_t cut = longest > around ? longest - around : 0;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xc0) == 0x80)
            --cut;
        kept.resize(cut);
    }
    return "." + kept + ".XXXXXX";
}

int claimSlot(const std::string& path) noexcept
{
    for (int slot = 0; slot < temporarySlots; ++slot)
    {
        const auto index = static_cast<std::size_t>(slot);
        if (temporaryInUse[index] == 0)
        {
            std::memcpy(temporaryPaths[index].data(), path.c_str(), path.size() + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            temporaryInUse[index] = 1;
            return slot;
        }
    }
    return -1;
}

void releaseSlot(int slot) noexcept
{
    if (slot >= 0)
        temporaryInUse[static_cast<std::size_t>(slot)] = 0;
}

std::string systemError()
{
    return std::strerror(errno);
}

/** The permissions a new file of this process gets. */
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    discard();
}

bool ReplacementFile::open(const std::string& destinationPath, const std::string& name, std::string& error)
{
    discard();
    shownName = name;
    destination = destinationPath;
    temporary.clear();
    struct stat link = {};
    if (::lstat(destination.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    {
        // The file a link names is the one replaced; the link stays.
        char* resolved = ::realpath(destination.c_str(), nullptr);
        if (resolved == nullptr)
        {
            error = "cannot write " + shownName + ": it is a link to nothing (" + systemError() + ")";
            return false;
        }
        destination = resolved;
        std::free(resolved);
    }
    struct stat existing = {};
    const bool exists = ::stat(destination.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
    {
        error =
            "cannot write " + shownName +
            (S_ISDIR(existing.st_mode) ? ": it is a folder" : ": it is no regular file (a device, a pipe or a socket)");
        return false;
    }
    const std::filesystem::path target(destination);
    const long folderLimit = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
    const std::size_t longestName = folderLimit > 0 ? static_cast<std::size_t>(folderLimit) : NAME_MAX;
    std::string pattern = (target.parent_path() / temporaryName(target.filename().string(), longestName)).string();
    // The signal handler's storage holds any path the system takes.
    if (pattern.size() >= PATH_MAX)
    {
        error = "cannot write " + shownName + ": its path is too long";
        return false;
    }
    installSignalHandlers();
    temporaryDescriptor = ::mkstemp(pattern.data());
    if (temporaryDescriptor < 0)
    {
        error = "cannot write " + shownName + ": no temporary file can be made beside it (" + systemError() + ")";
        return false;
    }
    temporary = pattern;
    slot = claimSlot(temporary);
    // The result keeps the permissions of the file it replaces, or gets those of a new file.
    ::fchmod(temporaryDescriptor, exists ? (existing.st_mode & 0777) : newFileMode());
    return true;
}

bool ReplacementFile::settle(std::string& error)
{
    assert(isOpen());
    if (settled)
        return true;
    // On disk before the rename: a crash after it must not find a name without its bytes.
    if (::fsync(temporaryDescriptor) != 0)
    {
        error = "cannot write " + shownName + " (disk full?)";
        discard();
        return false;
    }
    const int closed = ::close(temporaryDescriptor);
    temporaryDescriptor = -1;
    settled = true;
    if (closed != 0)
    {
        error = "cannot write " + shownName + ": " + systemError();
        discard();
        return false;
    }
    return true;
}

bool ReplacementFile::commit(std::string& error)
{
    if (!settle(error))
        return false;
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
    {
        error = "cannot write " + shownName + ": " + systemError();
        discard();
        return false;
    }
    settled = false;
    releaseSlot(slot);
    slot = -1;
    return true;
}

void ReplacementFile::discard() noexcept
{
    if (!isOpen())
        return;
    if (temporaryDescriptor >= 0)
        ::close(temporaryDescriptor);
    temporaryDescriptor = -1;
    settled = false;
    ::unlink(temporary.c_str());
    releaseSlot(slot);
    slot = -1;
}

ReplacementFile::HeldSignals::HeldSignals()
{
    heldSignal.store(0);
    holdingSignals.store(1);
}

ReplacementFile::HeldSignals::~HeldSignals()
{
    holdingSignals.store(0);
    // Raised again, it now finds the handler as it was: the temporaries are gone by then,
    // and the process ends by the signal as it would have.
    if (const int signal = heldSignal.exchange(0); signal != 0)
        ::raise(signal);
}

} // namespace Render
