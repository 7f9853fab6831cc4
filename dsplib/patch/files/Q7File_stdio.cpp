/*
 * Serves files from C streams, keeping its own position and size beside the stream. open measures
 * a file for reading once, and read uses that size as its limit, so a file that grows later is
 * still read only up to the old end. The stream belongs to the object and is closed with it.
 */
#include "dsplib/patch/files/Q7File_stdio.h"

#include <algorithm>

namespace Fenn::Q7M {

std::unique_ptr<Q7File> Q7File_stdio::open(const char* path, bool forWriting)
{
    if (path == nullptr)
        return nullptr;
    std::FILE* stream = std::fopen(path, forWriting ? "wb" : "rb");
    if (stream == nullptr)
        return nullptr;
    // The object owns the stream before the measuring starts. The private constructor rules out
    // std::make_unique here.
    std::unique_ptr<Q7File_stdio> file(new Q7File_stdio(stream));
    if (!forWriting)
    {
        if (fseeko(stream, 0, SEEK_END) == 0)
            file->size = ftello(stream);
        // A file that cannot be measured or rewound gets size 0, which makes read answer 0. A file
        // opened for writing keeps size 0 as well.
        if (file->size < 0 || fseeko(stream, 0, SEEK_SET) != 0)
            file->size = 0;
    }
    return file;
}

Q7File_stdio::~Q7File_stdio()
{
    if (stream)
        std::fclose(stream);
}

bool Q7File_stdio::seek(std::int64_t p)
{
    position = p;
    return stream != nullptr && p >= 0 && fseeko(stream, p, SEEK_SET) == 0;
}

std::int64_t Q7File_stdio::read(void* buffer, std::int64_t count)
{
    if (stream == nullptr || buffer == nullptr || count <= 0 || position >= size)
        return 0;
    // With size 100 and position 90, a request for 20 bytes is cut to 10.
    const std::int64_t n = std::min(count, size - position);
    position += n;
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(n), stream));
}

bool Q7File_stdio::write(const void* data, std::int64_t count)
{
    // Zero bytes with null data are accepted and count as written.
    if (stream == nullptr || count < 0 || (count > 0 && data == nullptr))
        return false;
    position += count;
    return std::fwrite(data, 1, static_cast<std::size_t>(count), stream) == static_cast<std::size_t>(count);
}

} // namespace Fenn::Q7M
