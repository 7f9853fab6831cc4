#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dsplib/patch/files/Q7File.h"
#include "dsplib/patch/files/Q7PathHandler.h"

namespace Fenn::Q7M::Testing {

/**
    Files held in memory for tests, fuzz targets and benchmarks. While an instance is
    alive it is the library's file opener: reads are served from its files, writes
    land in them when the file is closed. A path handler of the same files answers
    the variables set with setVariable (the factory is installed too).
    One instance at a time; used on one thread.
*/
class MemoryFileSystem
{
public:
    MemoryFileSystem();
    ~MemoryFileSystem();

    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    void add(const std::string& path, std::string bytes) { files[path] = std::move(bytes); }
    void remove(const std::string& path) { files.erase(path); }
    bool exists(const std::string& path) const { return files.count(path) != 0; }
    /** A file's bytes (empty when it does not exist). */
    const std::string& bytesOf(const std::string& path) const;
    /** Files opened for reading so far. */
    int opensForReading() const noexcept { return readOpens; }

    /** A path variable ("%Session") the path handler answers. */
    void setVariable(const std::string& name, const std::string& value) { variables[name] = value; }
    /** The prefix the path handler puts before absolute paths it rewrites ("" leaves them). */
    void setRewritePrefix(const std::string& prefix) { rewritePrefix = prefix; }

    /** A file over bytes that the caller keeps alive. */
    static std::unique_ptr<Q7File> openBytes(const std::string& bytes);

private:
    static std::unique_ptr<Q7File> open(const char* path, bool forWriting);
    static std::unique_ptr<Q7PathHandler> makeHandler(Q7ContentManager* owner);

    friend class MemoryPathHandler;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> variables;
    std::string rewritePrefix;
    int readOpens = 0;
};

} // namespace Fenn::Q7M::Testing
