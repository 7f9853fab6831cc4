#include "tools/render/OutputFile.h"

#include "tools/render/AudioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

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

extern "C" void removeTemporariesAndEnd(int signal)
{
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
    struct sigaction action = {};
    action.sa_handler = &removeTemporariesAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void installSignalHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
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
    if (path.size() >= PATH_MAX)
        return -1;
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

// The temporary's descriptor as a JUCE stream, buffered (a render in blocks of one frame
// would otherwise make a system call per frame): the WAV writer seeks back to complete
// its header, the PNG writer writes straight through. What it cannot write makes the
// file fail, also when the buffer goes out as the stream ends.
class OutputFile::DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream(OutputFile& owner) : file(owner) { buffer.reserve(capacity); }
    ~DescriptorStream() override { flush(); }

    void flush() override
    {
        if (!buffer.empty() && !writeOut(buffer.data(), buffer.size()))
            file.writeFailed = true;
        buffer.clear();
    }

    bool setPosition(juce::int64 position) override
    {
        flush();
        return ::lseek(file.descriptor, static_cast<off_t>(position), SEEK_SET) == position;
    }

    juce::int64 getPosition() override
    {
        return ::lseek(file.descriptor, 0, SEEK_CUR) + static_cast<juce::int64>(buffer.size());
    }

    bool write(const void* data, size_t bytes) override
    {
        if (buffer.size() + bytes > capacity)
            flush();
        if (bytes >= capacity)
        {
            if (!writeOut(static_cast<const char*>(data), bytes))
                file.writeFailed = true;
        }
        else
            buffer.insert(buffer.end(), static_cast<const char*>(data), static_cast<const char*>(data) + bytes);
        return !file.writeFailed;
    }

private:
    static constexpr size_t capacity = 64 * 1024;

    bool writeOut(const char* next, size_t bytes) const
    {
        while (bytes > 0)
        {
            const ssize_t written = ::write(file.descriptor, next, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            next += written;
            bytes -= static_cast<size_t>(written);
        }
        return true;
    }

    OutputFile& file;
    std::vector<char> buffer;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::open(const std::string& filePath, std::string& error)
{
    discard();
    path = filePath;
    destination = absolutePath(path);
    writeFailed = false;
    struct stat link = {};
    if (::lstat(destination.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    {
        // The file a link names is the one replaced; the link stays.
        char* resolved = ::realpath(destination.c_str(), nullptr);
        if (resolved == nullptr)
        {
            error = "cannot write " + path + ": it is a link to nothing (" + systemError() + ")";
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
            "cannot write " + path +
            (S_ISDIR(existing.st_mode) ? ": it is a folder" : ": it is no regular file (a device, a pipe or a socket)");
        return false;
    }
    const std::filesystem::path target(destination);
    const long folderLimit = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
    const std::size_t longestName = folderLimit > 0 ? static_cast<std::size_t>(folderLimit) : NAME_MAX;
    std::string pattern = (target.parent_path() / temporaryName(target.filename().string(), longestName)).string();
    installSignalHandlers();
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
    {
        error = "cannot write " + path + ": no temporary file can be made beside it (" + systemError() + ")";
        return false;
    }
    temporary = pattern;
    slot = claimSlot(temporary);
    // The result keeps the permissions of the file it replaces, or gets those of a new file.
    ::fchmod(descriptor, exists ? (existing.st_mode & 0777) : newFileMode());
    return true;
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    jassert(isOpen());
    return std::make_unique<DescriptorStream>(*this);
}

bool OutputFile::commit(std::string& error)
{
    jassert(isOpen());
    // On disk before the rename: a crash after it must not find a name without its bytes.
    if (writeFailed || ::fsync(descriptor) != 0)
    {
        error = "cannot write " + path + " (disk full?)";
        discard();
        return false;
    }
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0 || ::rename(temporary.c_str(), destination.c_str()) != 0)
    {
        error = "cannot write " + path + ": " + systemError();
        ::unlink(temporary.c_str());
        releaseSlot(slot);
        slot = -1;
        return false;
    }
    releaseSlot(slot);
    slot = -1;
    return true;
}

void OutputFile::discard() noexcept
{
    if (descriptor < 0)
        return;
    ::close(descriptor);
    descriptor = -1;
    ::unlink(temporary.c_str());
    releaseSlot(slot);
    slot = -1;
}

std::string absolutePath(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)).getFullPathName().toStdString();
}

bool checkOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                  const std::vector<std::pair<std::string, std::string>>& inputs, std::string& error)
{
    namespace fs = std::filesystem;
    const auto resolved = [](const std::string& name) {
        std::error_code problem;
        const fs::path canonical = fs::weakly_canonical(absolutePath(name), problem);
        return problem ? fs::path(absolutePath(name)).lexically_normal() : canonical;
    };
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        // Named as the writer will open it: "sub/../in.wav" is in.wav, whether sub exists or not.
        const auto& [what, output] = outputs[i];
        const std::string written = absolutePath(output);
        if (!prepareOutputFolder(output, error))
            return false;
        std::error_code problem;
        for (const auto& [inputWhat, input] : inputs)
            if (!input.empty() && fs::equivalent(written, absolutePath(input), problem))
            {
                error =
                    "cannot write " + output + ": it is the " + inputWhat + " " + input + ", which the render reads";
                return false;
            }
        for (std::size_t j = 0; j < i; ++j)
        {
            // Neither may exist yet: then their names are compared, with the links they pass through followed.
            const std::string& other = outputs[j].second;
            const bool same = fs::exists(written, problem) && fs::exists(absolutePath(other), problem)
                                  ? fs::equivalent(written, absolutePath(other), problem)
                                  : resolved(output) == resolved(other);
            if (same)
            {
                error = "cannot write " + output + " as the " + what + ": it is the " + outputs[j].first + " " + other;
                return false;
            }
        }
    }
    return true;
}

} // namespace Render
