// vantor-pack: makes and inspects the data archive.
//
//   vantor-pack pack <folder> <container> [--flags N] [--flags-for EXT=N]...
//   vantor-pack list <archive>
//   vantor-pack extract <archive> <folder>
//
// pack writes every file of the folder (sorted by name) into a new container; flags
// 1 masks a file's content, 2 permutes it (both only hide it from a casual look).
// list prints the files of a container, zip or folder; extract copies them into a
// folder and refuses every name that would land outside it. A file that is no archive
// is an error; a damaged or truncated one gives what can be read, and an error.

#include "engine/project/filesystem/ArchiveProblem.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usage()
{
    std::fputs("usage: vantor-pack pack <folder> <container> [--flags N] [--flags-for EXT=N]...\n"
               "       vantor-pack list <archive>\n"
               "       vantor-pack extract <archive> <folder>\n",
               stderr);
    return 2;
}

bool parseFlags(const std::string& text, std::uint8_t& flags)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), isDigit))
        return false;
    const int value = std::stoi(text);
    if (value > 255)
        return false;
    flags = static_cast<std::uint8_t>(value);
    return true;
}

std::vector<std::string> listAll(const Znt::FileSystem& files)
{
    std::vector<std::string> paths;
    files.enumerate([&paths](const std::string& path) { paths.push_back(path); }, std::string{}, -1);
    return paths;
}

int pack(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string folder = argv[2];
    const std::string container = argv[3];
    std::uint8_t defaultFlags = 0;
    std::map<std::string, std::uint8_t> flagsByExtension;
    for (int i = 4; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--flags" && i + 1 < argc && parseFlags(argv[i + 1], defaultFlags))
        {
            ++i;
            continue;
        }
        if (option == "--flags-for" && i + 1 < argc)
        {
            const std::string rule = argv[++i];
            const std::size_t equals = rule.find('=');
            std::uint8_t flags = 0;
            if (equals != std::string::npos && equals > 0 && parseFlags(rule.substr(equals + 1), flags))
            {
                flagsByExtension["." + rule.substr(0, equals)] = flags;
                continue;
            }
        }
        return usage();
    }

    std::error_code error;
    if (!fs::is_directory(folder, error))
    {
        std::fprintf(stderr, "vantor-pack: %s is not a folder\n", folder.c_str());
        return 1;
    }
    Znt::PhysicalFileSystem source(folder);
    std::vector<std::string> paths = listAll(source);
    std::sort(paths.begin(), paths.end());

    // A container written inside the folder it packs must not pack its own old copy.
    const fs::path target = fs::weakly_canonical(container, error);
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const std::string& path) {
                                   std::error_code ignored;
                                   return fs::weakly_canonical(source.fullPath(path), ignored) == target;
                               }),
                paths.end());

    Znt::VirtualFileSystem archive(container);
    if (!archive.createContainer())
    {
        std::fprintf(stderr, "vantor-pack: cannot write %s\n", container.c_str());
        return 1;
    }
    for (const std::string& path : paths)
    {
        const auto rule = flagsByExtension.find(std::string(Znt::FileSystem::pathExtension(path)));
        const std::uint8_t flags = rule != flagsByExtension.end() ? rule->second : defaultFlags;
        auto handle = source.openFile(path, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
        if (!handle)
        {
            std::fprintf(stderr, "vantor-pack: cannot read %s\n", path.c_str());
            return 1;
        }
        if (!archive.addFile(*handle, path, flags, nullptr))
        {
            std::fprintf(stderr, "vantor-pack: cannot add %s: %s\n", path.c_str(), Znt::lastPathRefusal().c_str());
            return 1;
        }
    }
    std::printf("packed %zu files into %s\n", paths.size(), container.c_str());
    return 0;
}

int list(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const auto files = Znt::FileSystem::open(argv[2]);
    if (!files)
    {
        std::fprintf(stderr, "vantor-pack: nothing at %s\n", argv[2]);
        return 1;
    }
    const Znt::ArchiveProblem problem = Znt::archiveProblem(*files, argv[2]);
    if (!problem.readable)
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    const auto* container = dynamic_cast<const Znt::VirtualFileSystem*>(files.get());
    for (const std::string& path : listAll(*files))
    {
        Znt::VirtualFileSystem::Entry entry;
        if (container != nullptr && container->findEntry(path, entry))
            std::printf("%u\t%u\t%s\n", static_cast<unsigned>(entry.flags), entry.size, path.c_str());
        else
            std::printf("%s\n", path.c_str());
    }
    if (!problem.message.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    return 0;
}

int extract(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const auto source = Znt::FileSystem::open(argv[2]);
    if (!source)
    {
        std::fprintf(stderr, "vantor-pack: nothing at %s\n", argv[2]);
        return 1;
    }
    const Znt::ArchiveProblem problem = Znt::archiveProblem(*source, argv[2]);
    if (!problem.readable)
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    std::error_code error;
    fs::create_directories(argv[3], error);
    if (error)
    {
        std::fprintf(stderr, "vantor-pack: cannot create %s: %s\n", argv[3], error.message().c_str());
        return 1;
    }

    Znt::PhysicalFileSystem target(argv[3]);
    std::size_t copied = 0;
    std::size_t failed = 0;
    for (const std::string& path : listAll(*source))
    {
        // Names come from the archive: one that is absolute or climbs out with ".."
        // is refused here, and the folder file system would refuse it again.
        const std::string refusal = Znt::pathRefusal(path);
        if (!refusal.empty())
        {
            std::fprintf(stderr, "vantor-pack: %s\n", refusal.c_str());
            ++failed;
            continue;
        }
        auto handle = source->openFile(path, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
        bool added = false;
        try
        {
            added = handle && target.addFile(*handle, path, 0, nullptr);
        }
        catch (const fs::filesystem_error& problem)
        {
            std::fprintf(stderr, "vantor-pack: %s\n", problem.what());
        }
        if (!added)
        {
            std::fprintf(stderr, "vantor-pack: cannot extract %s\n", path.c_str());
            ++failed;
            continue;
        }
        ++copied;
    }
    std::printf("extracted %zu files into %s\n", copied, argv[3]);
    if (!problem.message.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "pack")
        return pack(argc, argv);
    if (command == "list")
        return list(argc, argv);
    if (command == "extract")
        return extract(argc, argv);
    return usage();
}
