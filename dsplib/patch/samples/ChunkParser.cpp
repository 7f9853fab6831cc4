#include "dsplib/patch/samples/ChunkParser.h"

#include <algorithm>
#include <cstring>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"

namespace Fenn::Q7M {

namespace {

constexpr std::uint32_t idRIFF = kxFourCC("RIFF");
constexpr std::uint32_t idRF64 = kxFourCC("RF64");
constexpr std::uint32_t idFORM = kxFourCC("FORM");
constexpr std::uint32_t idLIST = kxFourCC("LIST");
constexpr std::uint32_t idWave64 = kxFourCC("riff");
static_assert(ChunkParser::waveContainer == kxFourCC("WAVE") && ChunkParser::aiffContainer == kxFourCC("AIFF") &&
              ChunkParser::aifcContainer == kxFourCC("AIFC"));

} // namespace

ChunkParser::~ChunkParser() = default;

void ChunkParser::setMessage(const char* text) noexcept
{
    kxCopyTextInto(message, sizeof message, text);
}

void ChunkParser::fromBigEndian(void* field, std::int32_t width) const noexcept
{
    if (!hostBigEndian)
        reverseBytes(field, width);
}

void ChunkParser::fromLittleEndian(void* field, std::int32_t width) const noexcept
{
    if (hostBigEndian)
        reverseBytes(field, width);
}

void ChunkParser::fromContainerOrder(void* field, std::int32_t width) const noexcept
{
    if (fileBigEndian != hostBigEndian)
        reverseBytes(field, width);
}

const std::uint8_t* ChunkParser::readBytes(std::int64_t count, std::int64_t position)
{
    if (position < 0)
        position = offset;
    if (!fieldFits(position, count, length))
        return nullptr;
    if (wholeFile)
    {
        offset = position + count;
        return wholeFile.get() + position;
    }
    if (file == nullptr || !file->seek(position))
        return nullptr;
    if (count > blockCapacity || !block)
    {
        block =
            std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
        blockCapacity = count;
    }
    if (file->read(block.get(), count) != count)
        return nullptr;
    offset = position + count;
    return block.get();
}

std::unique_ptr<std::uint8_t[]> ChunkParser::readBytesCopy(std::int64_t count, std::int64_t position)
{
    const std::uint8_t* bytes = readBytes(count, position);
    if (bytes == nullptr)
        return nullptr;
    auto copy =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
    std::memcpy(copy.get(), bytes, static_cast<std::size_t>(count));
    return copy;
}

bool ChunkParser::parse(Q7File* file_, std::int32_t wholeFileMiB, std::int64_t length_)
{
    message[0] = '\0';
    fileBigEndian = false;
    hostBigEndian = hostIsBigEndian();
    resumeOffset = 0;
    offset = 0;
    listDepth = 0;
    file = file_;
    wholeFile.reset();
    block.reset();
    blockCapacity = 0;

    length = length_ != 0 ? length_ : (file ? file->getSize() : 0);
    if (file && length > file->getSize())
        length = file->getSize();
    if (length <= 0 || file == nullptr)
    {
        setMessage("Invalid file length");
        return false;
    }
    // Offsets inside a chunk are 32-bit: what lies past that cannot be addressed.
    length = std::min<std::int64_t>(length, INT32_MAX);

    if (length < std::int64_t{wholeFileMiB} * 1048576)
    {
        std::int64_t size = length;
        wholeFile = readFileBlock(*file, size, 0);
        if (!wholeFile)
            return false;
        file = nullptr;
    }

    const bool result = [&] {
        const std::uint8_t* header = readBytes(8, 0);
        if (header == nullptr)
            return false;
        const std::uint32_t id = loadBigEndian32(header);
        std::uint32_t containerType = 0;
        std::int64_t declared = 0;
        std::int64_t available = 0;
        if (id == idRIFF || id == idRF64 || id == idFORM)
        {
            fileBigEndian = id == idFORM;
            const std::uint32_t size = fileBigEndian ? loadBigEndian32(header + 4) : loadLittleEndian32(header + 4);
            const std::uint8_t* form = readBytes(4);
            if (form == nullptr)
                return false;
            containerType = loadBigEndian32(form);
            declared = std::int64_t{size} - 4;
            if ((containerType != aiffContainer && containerType != aifcContainer && containerType != waveContainer) ||
                declared <= 0)
                return false;
            available = length - 12;
        }
        else if (id == cafContainer)
        {
            fileBigEndian = true;
            containerType = cafContainer;
            declared = available = length - 8;
        }
        else if (id == idWave64)
        {
            const std::uint8_t* rest = readBytes(32);
            if (rest == nullptr)
                return false;
            // rest starts at file offset 8: the size at 16, the form GUID at 24.
            declared = std::int64_t{loadLittleEndian32(rest + 8)} - 40;
            if (loadBigEndian32(rest + 16) != wave64Container)
                return false;
            fileBigEndian = false;
            available = length - 40;
            containerType = wave64Container;
        }
        else
        {
            return false;
        }
        const std::int64_t body = declared == available - 4 ? declared + 4 : std::min(declared, available);
        return walkChunks(containerType, body);
    }();
    wholeFile.reset();
    block.reset();
    blockCapacity = 0;
    file = nullptr;
    return result;
}

bool ChunkParser::walkChunks(std::uint32_t containerType, std::int64_t remaining)
{
    const bool wave64 = containerType == wave64Container;
    const bool caf = containerType == cafContainer;
    const std::int64_t headerSize = wave64 ? 24 : caf ? 12 : 8;
    if (remaining < 9)
        return true;
    std::int64_t position = offset;
    for (;;)
    {
        // A header is read only when the body still holds all of it.
        if (remaining < headerSize)
            return true;
        const std::uint8_t* header = readBytes(headerSize, position);
        if (header == nullptr)
        {
            setMessage("File is corrupt");
            return false;
        }
        std::uint32_t chunkId = loadBigEndian32(header);
        std::int64_t chunkLength = 0;
        if (wave64)
        {
            chunkLength = static_cast<std::int32_t>(loadLittleEndian32(header + 16)) - std::int64_t{24};
        }
        else if (caf)
        {
            chunkLength = static_cast<std::int32_t>(loadBigEndian32(header + 8));
        }
        else
        {
            std::uint32_t size = 0;
            std::memcpy(&size, header + 4, 4);
            fromContainerOrder(&size, 4);
            chunkLength = static_cast<std::int32_t>(size);
        }
        remaining -= headerSize;
        if (chunkLength < 0 || chunkLength > remaining)
        {
            setMessage("File is corrupt");
            return false;
        }
        const std::int64_t dataOffset = position + headerSize;
        offset = dataOffset;
        if (!onChunk(containerType, chunkId, static_cast<std::int32_t>(chunkLength),
                     static_cast<std::int32_t>(dataOffset)))
            return false;
        std::int64_t padded = chunkLength;
        if (wave64)
            padded = (chunkLength + 7) & ~std::int64_t{7};
        else if (!caf)
            padded = (chunkLength + 1) & ~std::int64_t{1};
        remaining -= padded;
        position = dataOffset + padded;
        // Only forward: a handler cannot make the walk read a chunk twice.
        if (resumeOffset > 0)
        {
            if (resumeOffset > dataOffset && resumeOffset <= length)
            {
                remaining += position - resumeOffset;
                position = resumeOffset;
            }
            resumeOffset = 0;
        }
        if (remaining <= 8)
            return true;
    }
}

bool ChunkParser::onChunk(std::uint32_t containerType, std::uint32_t chunkId, std::int32_t chunkLength,
                          std::int32_t dataOffset)
{
    // A list needs its 4-byte type; a shorter one, or one nested too deep, is skipped.
    if (chunkId != idLIST || containerType == cafContainer || containerType == wave64Container || chunkLength < 4 ||
        listDepth >= maxListDepth)
        return true;
    const std::uint8_t* type = readBytes(4, dataOffset);
    if (type == nullptr)
        return true;
    const std::uint32_t listType = loadBigEndian32(type);
    ++listDepth;
    const bool ok = walkChunks(listType, chunkLength - 4);
    --listDepth;
    return ok;
}

} // namespace Fenn::Q7M
