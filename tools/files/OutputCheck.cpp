#include "tools/files/OutputCheck.h"

#include <filesystem>

namespace Tools {

namespace fs = std::filesystem;

namespace {

/** The folder a file at written goes into, as the system resolves it: the first folder on its way that exists. */
fs::path existingFolderOf(const fs::path& written)
{
    for (fs::path folder = written.parent_path(); !folder.empty(); folder = folder.parent_path())
    {
        std::error_code problem;
        fs::path real = fs::canonical(folder, problem);
        if (!problem)
            return real;
        if (folder == folder.root_path())
            break;
    }
    return {};
}

} // namespace

ReadFile thisProgram(const std::string& programName)
{
    // The system's own name for the program's file: a copy renamed, or a link to it, is that file too.
    const std::string self = "/proc/self/exe";
    std::error_code problem;
    const fs::path file = fs::read_symlink(self, problem);
    return {"the program " + programName + " (" + (problem ? self : file.string()) + ")", self, "which is running"};
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code problem;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, problem) && !problem;
}

std::string outputClash(const std::string& written, const std::string& shown, const std::vector<ReadFile>& read)
{
    const fs::path folder = existingFolderOf(written);
    for (const ReadFile& file : read)
    {
        if (file.path.empty())
            continue;
        if (sameFile(written, file.path))
            return "cannot write " + shown + ": it is " + file.shown + ", " + file.use;
        if (!file.folder)
            continue;
        for (fs::path inside = folder; !inside.empty(); inside = inside.parent_path())
        {
            if (sameFile(inside.string(), file.path))
                return "cannot write " + shown + ": it lies inside " + file.shown + ", " + file.use;
            if (inside == inside.root_path())
                break;
        }
    }
    return {};
}

} // namespace Tools
