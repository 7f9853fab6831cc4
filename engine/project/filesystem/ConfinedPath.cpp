#include "engine/project/filesystem/ConfinedPath.h"

namespace Znt {

namespace {

// Per thread, like errno: handles of one file system may be used on several threads.
thread_local std::string lastRefusal;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string pathRefusal(std::string_view path)
{
    const std::string quoted = "\"" + std::string(path) + "\"";
    if (!path.empty() && isSeparator(path.front()))
        return "Refused path " + quoted + ": absolute paths are not allowed inside a file system";

    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return "Refused path " + quoted + ": \"..\" would leave the file system's root";
        start = end + 1;
    }
    return {};
}

bool acceptConfinedPath(std::string_view path)
{
    std::string refusal = pathRefusal(path);
    if (refusal.empty())
        return true;
    lastRefusal = std::move(refusal);
    return false;
}

bool refusePath(std::string reason)
{
    lastRefusal = std::move(reason);
    return false;
}

const std::string& lastPathRefusal()
{
    return lastRefusal;
}

} // namespace Znt
