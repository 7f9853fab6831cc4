#pragma once

// Shared by the file-system fuzz targets: the input bytes become a file on disk,
// are opened as one kind of file system, and everything it lists is read in every
// way a caller can. What reads back must copy into a fresh container unchanged.

#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace FuzzFileSystems {

// The scratch files of one fuzzing process, removed when it exits.
struct ScratchFiles
{
    ~ScratchFiles()
    {
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
    std::set<std::string> paths;
};

inline std::string scratchPath(const std::string& name)
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        return std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    }();
    static ScratchFiles scratch;
    std::string path = (folder / ("vantor-fuzz-" + std::to_string(::getpid()) + "-" + name)).string();
    scratch.paths.insert(path);
    return path;
}

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void readEveryWay(const Znt::FileSystem& files, const std::string& name)
{
    (void)files.exists(name);
    (void)files.isHidden(name);
    (void)files.readFile(name);

    auto handle = files.createHandle();
    if (!handle || !handle->open(name, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary))
        return;
    char buffer[64];
    const std::int32_t offsets[] = {0, 1, -1, 7, -100, 100, 1 << 30, -(1 << 30)};
    for (const int whence : {SEEK_SET, SEEK_CUR, SEEK_END})
        for (const std::int32_t offset : offsets)
        {
            handle->seek(offset, whence);
            const std::int64_t before = handle->tell();
            const std::size_t got = handle->read(buffer, 3, sizeof buffer / 3);
            if (before < 0 || handle->tell() < before || handle->tell() - before != static_cast<std::int64_t>(got * 3))
                __builtin_trap(); // the position must follow exactly what was read
            (void)handle->eof();
        }
}

inline void exercise(const Znt::FileSystem& files)
{
    std::vector<std::string> names;
    files.enumerate([&names](const std::string& path) { names.push_back(path); }, std::string{}, -1);
    if (!names.empty())
    {
        const std::string& first = names.front();
        const std::size_t slash = first.find('/');
        if (slash != std::string::npos)
            files.enumerate([](const std::string&) {}, first.substr(0, slash + 1), 0);
    }
    for (std::size_t i = 0; i < names.size() && i < 32; ++i)
        readEveryWay(files, names[i]);

    // Round trip through a fresh container with each encoding in turn.
    const std::string copyPath = scratchPath("copy.zntz");
    {
        Znt::VirtualFileSystem copy(copyPath);
        if (!copy.createContainer())
            return;
        std::uint8_t nextFlags = 0;
        copy.copyAllFilesFrom(files, [&nextFlags](const std::string&, std::uint8_t& flags) {
            flags = nextFlags;
            nextFlags = static_cast<std::uint8_t>((nextFlags + 1) % 3);
            return true;
        });
    }
    const Znt::VirtualFileSystem copied(copyPath);
    copied.enumerate(
        [&](const std::string& name) {
            if (copied.readFile(name) != files.readFile(name) && files.exists(name))
                __builtin_trap(); // a copied file must read back as it was read
        },
        std::string{}, -1);
}

} // namespace FuzzFileSystems
