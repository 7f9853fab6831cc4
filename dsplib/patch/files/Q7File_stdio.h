#pragma once

#include <cstdio>

#include "dsplib/patch/files/Q7File.h"

namespace Fenn::Q7M {

/** A file of the C standard I/O library: the library's default file. */
class Q7File_stdio : public Q7File
{
public:
    /** Opens path ("wb" or "rb"); absent when that fails. A file read is measured once. */
    static std::unique_ptr<Q7File> open(const char* path, bool forWriting);

    ~Q7File_stdio() override;

    std::int64_t getSize() override { return size; }
    std::int64_t getPosition() override { return position; }
    bool seek(std::int64_t position) override;
    /** Reads no further than the size measured at opening. */
    std::int64_t read(void* buffer, std::int64_t count) override;
    bool write(const void* data, std::int64_t count) override;

private:
    explicit Q7File_stdio(std::FILE* stream_) noexcept : stream(stream_) {}

    std::int64_t position = 0;
    std::int64_t size = 0;
    std::FILE* stream = nullptr;
};

} // namespace Fenn::Q7M
