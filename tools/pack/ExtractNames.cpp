#include "tools/pack/ExtractNames.h"

#include "engine/project/filesystem/ConfinedPath.h"

#include <algorithm>

namespace Znt {

std::vector<std::string> ExtractNames::landing(const std::string& name, std::string& why)
{
    // The archive gives a name with its length: a NUL inside would cut it short at the
    // file system, which would then write another name than the one listed.
    if (name.find('\0') != std::string::npos)
    {
        why = "Refused path \"" + shown(name) + "\": a NUL character would cut the name short";
        return {};
    }
    if (std::string refusal = pathRefusal(name); !refusal.empty())
    {
        why = std::move(refusal);
        return {};
    }
    std::vector<std::string> components;
    std::string last;
    for (std::size_t start = 0; start <= name.size();)
    {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        last = name.substr(start, slash - start);
        if (!last.empty() && last != ".")
            components.push_back(last);
        start = slash + 1;
    }
    // "a/." and "a/" are the folder a, "." and "" the target folder itself.
    if (components.empty() || last.empty() || last == ".")
    {
        why = "Refused path \"" + name + "\": it names a folder, not a file";
        return {};
    }
    return components;
}

std::string ExtractNames::claim(const std::string& name, const std::vector<std::string>& components)
{
    // Each folder on the way to the file, then the file, as paths below the target folder.
    std::vector<std::string> paths;
    for (const std::string& component : components)
        paths.push_back(paths.empty() ? component : paths.back() + "/" + component);
    const std::string& lands = paths.back();
    if (const auto earlier = files_.find(lands); earlier != files_.end())
        return "the archive holds that name more than once" +
               (earlier->second == name ? std::string{} : ", as " + shown(earlier->second)) +
               " (the first is extracted)";
    if (const auto inside = folders_.find(lands); inside != folders_.end())
        return "the archive's " + shown(inside->second) + " needs that name as a folder";
    const auto folders = std::vector<std::string>(paths.begin(), paths.end() - 1);
    for (const std::string& folder : folders)
        if (const auto file = files_.find(folder); file != files_.end())
            return "the archive's " + shown(file->second) + " is a file where this name needs a folder";
    files_.emplace(lands, name);
    for (const std::string& folder : folders)
        folders_.emplace(folder, name);
    return {};
}

std::string ExtractNames::shown(const std::string& name)
{
    std::string text;
    for (const char c : name)
        text += c == '\0' ? std::string("\\0") : std::string(1, c);
    return text;
}

} // namespace Znt
