/*
 * Serves the library's file access from maps in memory. Constructing a MemoryFileSystem installs
 * static callbacks, which find the instance through the shared pointer current. Opening for
 * reading gives a view of a stored string, while opening for writing gives a buffer that reaches
 * the map when the file object is destroyed. The path handler uses the same instance for variables
 * and path prefixes.
 */
#include "dsplib/patch/testing/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

namespace Fenn::Q7M::Testing {

namespace {

// The installed callbacks are static functions without an instance argument, so this pointer is
// their way to the files. It is null when no instance is alive, and the callbacks check for that.
MemoryFileSystem* current = nullptr;

/** Reads from bytes it does not own. */
class MemoryFile : public Q7File
{
public:
    explicit MemoryFile(const std::string& bytes_) : bytes(bytes_) {}

    std::int64_t getSize() override { return static_cast<std::int64_t>(bytes.size()); }
    std::int64_t getPosition() override { return position; }
    // A negative position is stored as well as refused, so reads return 0 until the next valid
    // seek. Seeking past the end succeeds, and reads there return 0.
    bool seek(std::int64_t p) override
    {
        position = p;
        return p >= 0;
    }
    std::int64_t read(void* buffer, std::int64_t count) override
    {
        if (count <= 0 || position < 0 || position >= getSize())
            return 0;
        // Shortens a read at the end: at position 8 of a 10-byte file, a request for 4 bytes
        // returns 2.
        const std::int64_t n = std::min(count, getSize() - position);
        std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(n));
        position += n;
        return n;
    }
    bool write(const void*, std::int64_t) override { return false; }

private:
    // Refers to the caller's string or to the map entry. Adding other files leaves that entry in
    // place, but removing this path while the file is open would leave the reference dangling.
    const std::string& bytes;
    std::int64_t position = 0;
};

/** Collects what is written and stores it as a file when closed. */
class WrittenFile : public Q7File
{
public:
    explicit WrittenFile(std::string path_) : path(std::move(path_)) {}
    // Destruction is the close. The bytes replace earlier contents of the path, and a file that
    // was never written to is stored empty. If the file system is already gone, the bytes are
    // dropped.
    ~WrittenFile() override
    {
        if (current)
            current->add(path, bytes);
    }

    std::int64_t getSize() override { return 0; }
    std::int64_t getPosition() override { return position; }
    bool seek(std::int64_t p) override
    {
        position = p;
        return p >= 0;
    }
    std::int64_t read(void*, std::int64_t) override { return 0; }
    bool write(const void* data, std::int64_t count) override
    {
        if (count < 0 || position < 0)
            return false;
        const auto end = static_cast<std::size_t>(position + count);
        // Writing past the end fills the gap with zeros: seeking to 4 in an empty file and writing
        // 2 bytes leaves 6, the first four zero. Writing inside the file overwrites without
        // shortening it.
        if (bytes.size() < end)
            bytes.resize(end);
        if (count > 0)
            std::memcpy(bytes.data() + position, data, static_cast<std::size_t>(count));
        position += count;
        return true;
    }

private:
    std::string path;
    std::string bytes;
    std::int64_t position = 0;
};

} // namespace

// Stays outside the unnamed namespace because the header's friend declaration names this class in
// Testing. A class inside it would be a different one, without access to the private maps.
class MemoryPathHandler : public Q7PathHandler
{
public:
    // Returns 0 and leaves path untouched when there is no prefix or the result does not fit. The
    // capacity includes the terminator: "/a" before "/b.wav" needs 9.
    std::int32_t rewritePath(char* path, std::int32_t capacity) override
    {
        if (current == nullptr || current->rewritePrefix.empty())
            return 0;
        const std::string rewritten = current->rewritePrefix + path;
        if (rewritten.size() + 1 > static_cast<std::size_t>(capacity))
            return 0;
        std::memcpy(path, rewritten.c_str(), rewritten.size() + 1);
        return 1;
    }
    std::unique_ptr<Q7File> openFile(const char* path) override { return Fenn::Q7M::openFile(path, false); }
    // The pointer belongs to the stored string, so it holds only until that variable is set again
    // or the file system is destroyed.
    const char* getVariable(const char* name) override
    {
        if (current == nullptr)
            return nullptr;
        const auto found = current->variables.find(name);
        return found == current->variables.end() ? nullptr : found->second.c_str();
    }
};

// A second instance built while one is alive would take over current, and destroying either would
// uninstall the callbacks for both.
MemoryFileSystem::MemoryFileSystem()
{
    current = this;
    setFileOpener(&MemoryFileSystem::open);
    setPathHandlerFactory(&MemoryFileSystem::makeHandler);
}

MemoryFileSystem::~MemoryFileSystem()
{
    setFileOpener(nullptr);
    setPathHandlerFactory(nullptr);
    current = nullptr;
}

// A missing path yields a reference to a static empty string, so use exists() to tell it from an
// empty file.
const std::string& MemoryFileSystem::bytesOf(const std::string& path) const
{
    static const std::string none;
    const auto found = files.find(path);
    return found == files.end() ? none : found->second;
}

std::unique_ptr<Q7File> MemoryFileSystem::openBytes(const std::string& bytes)
{
    return std::make_unique<MemoryFile>(bytes);
}

std::unique_ptr<Q7File> MemoryFileSystem::open(const char* path, bool forWriting)
{
    if (current == nullptr)
        return nullptr;
    if (forWriting)
        return std::make_unique<WrittenFile>(path);
    const auto found = current->files.find(path);
    if (found == current->files.end())
        return nullptr;
    // Counts successful opens only. A missing path and openBytes leave the counter alone.
    ++current->readOpens;
    return std::make_unique<MemoryFile>(found->second);
}

std::unique_ptr<Q7PathHandler> MemoryFileSystem::makeHandler(Q7ContentManager*)
{
    return std::make_unique<MemoryPathHandler>();
}

} // namespace Fenn::Q7M::Testing
