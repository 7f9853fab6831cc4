/*
 * Packs bytes into a zlib stream and unpacks one under a size cap. Unpacking grows its output
 * chunk by chunk until zlib reports the stream's end, then accepts the result only if no input is
 * left over. The offset of any leftover byte goes back to the caller, and the last function here
 * turns such an offset into an error text.
 */
#include "framework/json/ZlibStream.h"

#include <zlib.h>

#include <algorithm>

namespace Tamber::Zlib {

std::optional<std::string> compress(std::string_view bytes)
{
    // compressBound gives the worst-case length, so the buffer has room even for bytes that do not
    // shrink; compress2 then overwrites size with the length really used.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 1);
    if (result != Z_OK)
        return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> inflate(std::string_view stream, std::size_t cap, std::size_t* bytesAfter)
{
    if (bytesAfter != nullptr)
        *bytesAfter = std::string_view::npos;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;

    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());

    std::string out;
    // For example, a 500-byte stream starts at 4096 bytes, since 4 * 500 is below the minimum;
    // later chunks double up to 16 MiB.
    std::size_t chunk = std::clamp<std::size_t>(stream.size() * 4, 4096, 1u << 20);
    int result = Z_OK;
    while (result != Z_STREAM_END)
    {
        if (out.size() >= cap)
        {
            // Full: one more byte of output means the stream exceeds the cap.
            char probe = 0;
            z.next_out = reinterpret_cast<Bytef*>(&probe);
            z.avail_out = 1;
            result = ::inflate(&z, Z_NO_FLUSH);
            // Output of exactly cap bytes is still accepted: zlib may have only the stream's end
            // left to process, which leaves the probe byte unwritten.
            if (result == Z_STREAM_END && z.avail_out == 1)
                break;
            inflateEnd(&z);
            return std::nullopt;
        }
        const std::size_t used = out.size();
        const std::size_t grow = std::min(chunk, cap - used);
        out.resize(used + grow);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = static_cast<uInt>(grow);
        result = ::inflate(&z, Z_NO_FLUSH);
        // Trims the part zlib left unfilled, so that the next round appends directly after the
        // real output.
        out.resize(used + grow - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
        {
            inflateEnd(&z); // truncated stream
            return std::nullopt;
        }
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        {
            inflateEnd(&z);
            return std::nullopt;
        }
        chunk = std::min<std::size_t>(chunk * 2, 16u << 20);
    }
    const std::size_t following = z.avail_in;
    inflateEnd(&z);
    if (following > 0)
    {
        // With 3 bytes left of a 100-byte stream this is 97, which the error text counts from 1 as
        // byte 98.
        if (bytesAfter != nullptr)
            *bytesAfter = stream.size() - following;
        return std::nullopt;
    }
    return out;
}

const std::string& bytesAfterStreamError()
{
    static const std::string message = "bytes after the compressed stream";
    return message;
}

std::string bytesAfterStreamError(std::size_t offset)
{
    return bytesAfterStreamError() + " at byte " + std::to_string(offset + 1);
}

} // namespace Tamber::Zlib
