#include "engine/project/filesystem/ConfinedPath.h"

#include <vector>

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

    // The components as the name resolves: a ".." that stays inside still makes the name a
    // second spelling of another, which the message names.
    std::vector<std::string_view> resolved;
    bool climbs = false;
    bool climbsOut = false;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        if (component == "..")
        {
            climbs = true;
            climbsOut = climbsOut || resolved.empty();
            if (!resolved.empty())
                resolved.pop_back();
        }
        else if (!component.empty() && component != ".")
            resolved.push_back(component);
        start = end + 1;
    }
    if (climbsOut)
        return "Refused path " + quoted + ": \"..\" would leave the file system's root";
    if (climbs)
    {
        std::string plain;
        for (const std::string_view component : resolved)
            plain += (plain.empty() ? "" : "/") + std::string(component);
        return "Refused path " + quoted + ": \"..\" is not allowed inside a file system, and this name is a second " +
               "spelling of " + (plain.empty() ? std::string("the file system's root") : "\"" + plain + "\"");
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
