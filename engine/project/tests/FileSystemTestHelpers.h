#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace FileSystemTesting {

/** Every file a file system lists below folder, sorted (folder listings come in disk order). */
inline std::vector<std::string> listed(const Znt::FileSystem& files, const std::string& folder = {}, int depth = -1)
{
    std::vector<std::string> paths;
    files.enumerate([&paths](const std::string& path) { paths.push_back(path); }, folder, depth);
    std::sort(paths.begin(), paths.end());
    return paths;
}

/** The 256 byte values in order, then a text: content no encoding can pass unnoticed. */
inline std::string awkwardBytes()
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    return bytes + "and some text after them";
}

inline std::string readDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeDiskFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A source handle over bytes held in memory; it can claim more bytes than it delivers,
// like a file that shrank after its size was taken.
class MemorySource : public Znt::FileSystem::Handle
{
public:
    explicit MemorySource(std::string bytes, std::size_t claimedSize = std::string::npos)
        : bytes_(std::move(bytes)), claimed_(claimedSize == std::string::npos ? bytes_.size() : claimedSize)
    {
    }

    bool open(const std::string&, unsigned) override { return true; }
    void close() override {}
    bool seek(std::int32_t offset, int whence) override
    {
        const auto size = static_cast<std::int64_t>(claimed_);
        const std::int64_t target = whence == SEEK_SET   ? offset
                                    : whence == SEEK_CUR ? position_ + offset
                                                         : size + offset;
        position_ = std::clamp<std::int64_t>(target, 0, size);
        return true;
    }
    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override
    {
        const auto available = bytes_.size() > static_cast<std::size_t>(position_)
                                   ? bytes_.size() - static_cast<std::size_t>(position_)
                                   : 0;
        const std::size_t elements = std::min(count, available / elementSize);
        std::memcpy(buffer, bytes_.data() + position_, elements * elementSize);
        position_ += static_cast<std::int64_t>(elements * elementSize);
        return elements;
    }
    std::size_t write(const void*, std::size_t, std::size_t) override { return 0; }
    std::int64_t tell() override { return position_; }
    bool eof() override { return static_cast<std::size_t>(position_) >= bytes_.size(); }

private:
    std::string bytes_;
    std::size_t claimed_;
    std::int64_t position_ = 0;
};

} // namespace FileSystemTesting
