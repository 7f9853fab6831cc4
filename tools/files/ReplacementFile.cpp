#include "tools/files/ReplacementFile.h"

#include <fcntl.h>
#include <sys/random.h>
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
#include <random>

namespace Tools {

namespace {

// The temporaries a signal must not leave behind. The handler may only call what is
// safe in a signal (unlink, raise), on whichever thread it lands: the paths wait in fixed
// storage, each slot claimed by one thread at a time and published once its path is
// written, before the file is made.
constexpr int temporarySlots = 8;
enum SlotState : int
{
    freeSlot,
    writingSlot,  ///< claimed, its path being written
    publishedSlot ///< its path is whole: the handler removes that file
};
std::array<std::array<char, PATH_MAX>, temporarySlots> temporaryPaths;
std::array<std::atomic<int>, temporarySlots> slotStates;
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");

// Every signal whose default action ends the process (the real-time signals too);
// SIGKILL cannot be caught.
constexpr int cleanedSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

// Between the renames of files that belong together a signal waits (HeldSignals): the
// handler only notes it, on whichever thread it lands, and the hold raises it once all are done.
std::atomic<int> holdingSignals{0};
std::atomic<int> heldSignal{0};

std::atomic<void (*)(const std::string&)> creationObserver{nullptr};

/**
 * True for a signal that cannot wait: a fault the kernel raised at an instruction (a bad
 * access, a division by zero, an illegal instruction: the handler's return would run it
 * again, for ever) or an abort, after which the program cannot go on.
 */
bool cannotWait(int signal, const siginfo_t* info) noexcept
{
    if (signal == SIGABRT)
        return true;
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
                       signal == SIGTRAP || signal == SIGSYS;
    // A fault's code is the kernel's own (SEGV_MAPERR, BUS_ADRERR...); kill and raise send SI_USER or SI_TKILL.
    return fault && info != nullptr && info->si_code > 0;
}

extern "C" void removeTemporariesAndEnd(int signal, siginfo_t* info, void*);

void armHandler(int signal) noexcept
{
    struct sigaction action = {};
    action.sa_sigaction = &removeTemporariesAndEnd;
    action.sa_flags = SA_RESETHAND | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

extern "C" void removeTemporariesAndEnd(int signal, siginfo_t* info, void*)
{
    if (holdingSignals.load() != 0 && !cannotWait(signal, info))
    {
        heldSignal.store(signal);
        armHandler(signal);
        return;
    }
    for (std::size_t slot = 0; slot < temporarySlots; ++slot)
        if (slotStates[slot].load(std::memory_order_acquire) == publishedSlot)
            ::unlink(temporaryPaths[slot].data());
    // The handler was installed to run once: the signal now ends the process as it would have.
    ::raise(signal);
}

void installSignalHandler(int signal)
{
    struct sigaction previous = {};
    // A signal the caller ignores (nohup) stays ignored, and one that a library handles
    // (a sanitizer's SIGSEGV) stays its own.
    if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        previous.sa_handler != SIG_DFL)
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

/** The last six characters of pattern made up afresh, as mkstemp makes them: letters and digits no one can foresee. */
void fillUnforeseeable(std::string& pattern)
{
    static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t count = sizeof characters - 1;
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    {
        std::random_device device;
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(device());
    }
    for (std::size_t i = 0; i < sizeof random; ++i)
        pattern[pattern.size() - sizeof random + i] = characters[random[i] % count];
}

int claimSlot() noexcept
{
    for (int slot = 0; slot < temporarySlots; ++slot)
    {
        int expected = freeSlot;
        if (slotStates[static_cast<std::size_t>(slot)].compare_exchange_strong(expected, writingSlot))
            return slot;
    }
    return -1;
}

/** Publishes path in a slot this thread claimed: from now on a signal removes the file of that name. */
void publishSlot(int slot, const std::string& path) noexcept
{
    if (slot < 0)
        return;
    const auto index = static_cast<std::size_t>(slot);
    // A name made afresh after a clash replaces the one published: never read half written.
    slotStates[index].store(writingSlot, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(temporaryPaths[index].data(), path.c_str(), path.size() + 1);
    slotStates[index].store(publishedSlot, std::memory_order_release);
}

void releaseSlot(int slot) noexcept
{
    if (slot >= 0)
        slotStates[static_cast<std::size_t>(slot)].store(freeSlot, std::memory_order_release);
}

std::string systemError()
{
    return std::strerror(errno);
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
    // The handler knows each name before a file of that name is made: a signal that lands
    // as the file appears removes it. A new file gets the permissions the umask gives (the
    // system applies it to the mode asked for); a replaced one keeps its own.
    slot = claimSlot();
    const mode_t mode = exists ? (existing.st_mode & 0777) : 0666;
    int made = -1;
    for (int attempt = 0; made < 0 && attempt < 100; ++attempt)
    {
        fillUnforeseeable(pattern);
        publishSlot(slot, pattern);
        made = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made < 0 && errno != EEXIST)
            break;
    }
    if (made < 0)
    {
        error = "cannot write " + shownName + ": no temporary file can be made beside it (" + systemError() + ")";
        releaseSlot(slot);
        slot = -1;
        return false;
    }
    temporaryDescriptor = made;
    temporary = pattern;
    if (exists)
        ::fchmod(temporaryDescriptor, existing.st_mode & 0777);
    if (auto* observer = creationObserver.load())
        observer(temporary);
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
    settled = true;
    return true;
}

bool ReplacementFile::commit(std::string& error)
{
    if (!settle(error))
        return false;
    // The bytes went through the descriptor: the name is renamed only while it still is
    // that file, not one another process put in its place (a link would take the output's name).
    struct stat written = {};
    struct stat named = {};
    if (::fstat(temporaryDescriptor, &written) != 0 || ::lstat(temporary.c_str(), &named) != 0 ||
        written.st_dev != named.st_dev || written.st_ino != named.st_ino)
    {
        error = "cannot write " + shownName + ": its temporary " + temporary +
                " was replaced by another file while it was written";
        // What stands there now is not ours to remove.
        temporary.clear();
        discard();
        return false;
    }
    const int closed = ::close(temporaryDescriptor);
    temporaryDescriptor = -1;
    if (closed != 0)
    {
        error = "cannot write " + shownName + ": " + systemError();
        discard();
        return false;
    }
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
    if (temporaryDescriptor >= 0)
        ::close(temporaryDescriptor);
    temporaryDescriptor = -1;
    settled = false;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
    releaseSlot(slot);
    slot = -1;
}

std::vector<std::string> ReplacementFile::temporariesASignalRemoves()
{
    std::vector<std::string> paths;
    for (std::size_t slot = 0; slot < temporarySlots; ++slot)
        if (slotStates[slot].load(std::memory_order_acquire) == publishedSlot)
            paths.emplace_back(temporaryPaths[slot].data());
    return paths;
}

void ReplacementFile::setCreationObserver(void (*observer)(const std::string& path)) noexcept
{
    creationObserver.store(observer);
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

} // namespace Tools
