/*
 * Makes a uniquely named folder on construction and deletes it on destruction; the other methods
 * resolve their relative paths against it.
 */
#include "tests/support/TemporaryFolder.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace TestSupport {

TemporaryFolder::TemporaryFolder()
{
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, and the atomic counter separates
    // folders within one program.
    path_ = std::filesystem::temp_directory_path() /
            ("vantor-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // A process id can be reused, so a folder left by an earlier run is emptied out first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::file(const std::string& relative) const
{
    return (path_ / relative).string();
}

void TemporaryFolder::write(const std::string& relative, const std::string& bytes) const
{
    const auto target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TemporaryFolder::read(const std::string& relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::set<std::string> TemporaryFolder::names(const std::string& relative) const
{
    std::set<std::string> found;
    // Not recursive: subfolders appear by name only. A folder that does not exist makes the
    // iterator throw.
    for (const auto& entry : std::filesystem::directory_iterator(path_ / relative))
        found.insert(entry.path().filename().string());
    return found;
}

} // namespace TestSupport
