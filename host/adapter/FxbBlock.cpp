/*
 * Reads and writes the big-endian blocks of VST2 banks and programs. The reader is a view over
 * memory it doesn't own: its constructor settles byte order and validity once, and the later field
 * reads rely on that. Bounds are the caller's to check with holds, because the jasserts vanish in
 * release builds. The writer likewise points into a block that must not be resized or freed while
 * it is in use.
 */
#include "host/adapter/FxbBlock.h"

#include "host/adapter/BoundedText.h"

#include <cstring>

namespace juce {

FxbBlockReader::FxbBlockReader(const void* data, size_t numBytes) noexcept
    : bytes(static_cast<const uint8_t*>(data)), size(data != nullptr ? numBytes : 0)
{
    // Null data has size 0 and stops here too, so the magic is read only from a whole header.
    if (size < Fxb::headerSize)
        return;
    const auto magic = static_cast<int32_t>(ByteOrder::bigEndianInt(bytes));
    reversed = magic == static_cast<int32_t>(ByteOrder::swap(static_cast<uint32>(Fxb::chunkMagic)));
    valid = reversed || magic == Fxb::chunkMagic;
}

bool FxbBlockReader::holds(int64_t offset, int64_t length) const noexcept
{
    const auto total = static_cast<int64_t>(size);
    // Subtracting after offset <= total can't overflow, as offset + length could: with 100 bytes,
    // offset 96 admits length 4 but not 5.
    return offset >= 0 && length >= 0 && offset <= total && length <= total - offset;
}

int32_t FxbBlockReader::intAt(size_t offset) const noexcept
{
    jassert(holds(static_cast<int64_t>(offset), 4));
    const uint32 value =
        reversed ? ByteOrder::littleEndianInt(bytes + offset) : ByteOrder::bigEndianInt(bytes + offset);
    return static_cast<int32_t>(value);
}

float FxbBlockReader::floatAt(size_t offset) const noexcept
{
    const auto pattern = static_cast<uint32_t>(intAt(offset));
    float value = 0.0f;
    std::memcpy(&value, &pattern, sizeof(value));
    return value;
}

String FxbBlockReader::nameAt(size_t offset) const
{
    jassert(holds(static_cast<int64_t>(offset), Fxb::nameFieldSize));
    return textOfBoundedBytes(bytes + offset, Fxb::nameFieldSize);
}

FxbBlockReader FxbBlockReader::subBlock(int64_t offset, int64_t length) const noexcept
{
    jassert(holds(offset, length));
    // The constructor runs again, so a nested block finds its own byte order and needs its own
    // isValid check.
    return FxbBlockReader(bytes + offset, static_cast<size_t>(length));
}

BlockOwner ownerOf(const FxbBlockReader& block, int32_t productId) noexcept
{
    jassert(block.isValid());
    const int32_t id = block.intAt(Fxb::effectIdOffset);
    if (id != productId && id != Fxb::idWithoutData)
        return BlockOwner::otherPlugIn;
    // Blocks written here leave the byte count 0; a host that fills it in counts what follows it.
    const int64_t byteCount = block.intAt(4);
    // A 68-byte block passes with a count of 0 or 60, as the magic and the count itself take 8
    // bytes.
    if (byteCount != 0 && byteCount != static_cast<int64_t>(block.getSize()) - 8)
        return BlockOwner::otherByteCount;
    return BlockOwner::product;
}

FxbBlockWriter::FxbBlockWriter(MemoryBlock& dest, size_t offset) noexcept
    : base(static_cast<uint8_t*>(dest.getData()) + offset), available(dest.getSize() - offset)
{
    jassert(offset <= dest.getSize());
}

void FxbBlockWriter::writeHeader(int32_t kind, int32_t effectId, int32_t effectVersion, int32_t count) noexcept
{
    writeInt(0, Fxb::chunkMagic);
    writeInt(4, 0);
    writeInt(Fxb::kindOffset, kind);
    writeInt(Fxb::versionOffset, Fxb::formatVersion);
    writeInt(Fxb::effectIdOffset, effectId);
    writeInt(Fxb::effectVersionOffset, effectVersion);
    writeInt(Fxb::countOffset, count);
}

void FxbBlockWriter::writeInt(size_t offset, int32_t value) noexcept
{
    jassert(offset + 4 <= available);
    const uint32 bigEndian = ByteOrder::swapIfLittleEndian(static_cast<uint32>(value));
    std::memcpy(base + offset, &bigEndian, sizeof(bigEndian));
}

void FxbBlockWriter::writeFloat(size_t offset, float value) noexcept
{
    uint32_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof(pattern));
    writeInt(offset, static_cast<int32_t>(pattern));
}

void FxbBlockWriter::writeName(size_t offset, const String& name) noexcept
{
    jassert(offset + Fxb::nameFieldSize <= available);
    // Clears what a longer earlier name left and supplies the terminating zeros.
    std::memset(base + offset, 0, Fxb::nameFieldSize);
    const auto utf8 = name.toRawUTF8();
    // The cut counts bytes, so it can split a character: 25 ASCII letters and a two-byte one leave
    // a lone lead byte, which textOfBoundedBytes drops on reading.
    std::memcpy(base + offset, utf8, std::min(std::strlen(utf8), Fxb::maxNameBytes));
}

void FxbBlockWriter::writeBytes(size_t offset, const void* source, size_t numBytes) noexcept
{
    jassert(offset + numBytes <= available);
    // With nothing to copy, source may be null, which memcpy doesn't allow.
    if (numBytes > 0)
        std::memcpy(base + offset, source, numBytes);
}

} // namespace juce
