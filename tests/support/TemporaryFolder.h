#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    /** The folder's path. */
    const std::filesystem::path& path() const noexcept { return path_; }

    /** The path of a file inside the folder. */
    std::string file(const std::string& relative) const;

    /** Writes bytes to a file inside the folder, creating its parent folders. */
    void write(const std::string& relative, const std::string& bytes) const;

    /** Reads a file inside the folder; empty when it does not exist. */
    std::string read(const std::string& relative) const;

    /** The names directly in a folder inside it (by default the folder itself): what a run left there. */
    std::set<std::string> names(const std::string& relative = {}) const;

private:
    std::filesystem::path path_;
};

} // namespace TestSupport
