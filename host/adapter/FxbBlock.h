#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace juce {

// The VST2 bank (fxb) and program (fxp) block formats: every block opens with the
// chunk magic, a byte size, the kind, the format version, the effect's id and
// version and a count; what follows depends on the kind.
namespace Fxb {

constexpr int32_t chunkMagic = vstFourCharCode('C', 'c', 'n', 'K');
/** A bank whose state is one opaque chunk. */
constexpr int32_t bankChunkMagic = vstFourCharCode('F', 'B', 'C', 'h');
/** A program whose state is one opaque chunk. */
constexpr int32_t programChunkMagic = vstFourCharCode('F', 'P', 'C', 'h');
/** A bank of parameter-list programs. */
constexpr int32_t bankMagic = vstFourCharCode('F', 'x', 'B', 'k');
/** One program as a parameter list. */
constexpr int32_t programMagic = vstFourCharCode('F', 'x', 'C', 'k');

/**
 * The id an engine without its data saved its blocks under before it knew its product's
 * (the one an effect that sets none has): such a block is the product's all the same.
 */
constexpr int32_t idWithoutData = vstFourCharCode('N', 'o', 'E', 'f');

/** The newest format version this host reads and the one it writes. */
constexpr int32_t formatVersion = 1;

// Offsets shared by every kind.
constexpr size_t kindOffset = 8;
constexpr size_t versionOffset = 12;
constexpr size_t effectIdOffset = 16;
constexpr size_t effectVersionOffset = 20;
constexpr size_t countOffset = 24;
constexpr size_t headerSize = 28;

// Program blocks ("FxCk", "FPCh"): a 28-byte name field, then values or chunk.
constexpr size_t nameOffset = 28;
constexpr size_t nameFieldSize = 28;
/** Longest name written; the field always keeps two zero bytes. */
constexpr size_t maxNameBytes = 26;
constexpr size_t programValuesOffset = 56;
constexpr size_t programChunkSizeOffset = 56;
constexpr size_t programChunkOffset = 60;

// Bank blocks ("FxBk", "FBCh"): 128 reserved bytes, then programs or chunk.
constexpr size_t bankProgramsOffset = 156;
constexpr size_t bankChunkSizeOffset = 156;
constexpr size_t bankChunkOffset = 160;

/** Bytes of an "FxCk" block for a number of parameters. */
constexpr int64_t programBlockSize(int64_t numParameters) noexcept
{
    return 56 + 4 * numParameters;
}

} // namespace Fxb

// A bank or program block as a host hands it back. It is read in the byte order it
// was written in, told by its chunk magic: big-endian as the format says, or wholly
// byte-reversed by a machine of the other order. No read goes past its end.
class FxbBlockReader
{
public:
    /** A view of size bytes; invalid unless they hold a header with a known chunk magic. */
    FxbBlockReader(const void* data, size_t size) noexcept;

    /** True when the bytes start with a chunk magic in either byte order and hold a whole header. */
    bool isValid() const noexcept { return valid; }

    /** True when length bytes from offset lie inside the block (no overflow for any values). */
    bool holds(int64_t offset, int64_t length) const noexcept;

    /** The 32-bit field at offset, in the block's byte order; the field must be inside. */
    int32_t intAt(size_t offset) const noexcept;

    /** The float whose bit pattern is the field at offset. */
    float floatAt(size_t offset) const noexcept;

    /** The name in the 28-byte field at offset, up to its first zero byte, as valid text (see textOfBoundedBytes). */
    String nameAt(size_t offset) const;

    /** The bytes from offset (inside the block). */
    const uint8_t* bytesAt(size_t offset) const noexcept { return bytes + offset; }

    /** The kind magic, read in the block's byte order. */
    int32_t kind() const noexcept { return intAt(Fxb::kindOffset); }

    /** A nested block of length bytes at offset, which must lie inside this one. */
    FxbBlockReader subBlock(int64_t offset, int64_t length) const noexcept;

    size_t getSize() const noexcept { return size; }

private:
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    bool reversed = false;
    bool valid = false;
};

/** Whose a block is, as its header says. */
enum class BlockOwner
{
    product,       ///< the product's own, to be read
    otherPlugIn,   ///< another plug-in's id
    otherByteCount ///< a byte count that says it is not the block it came in
};

/**
 * Whose a block (whole, as it came) is: the product's when it carries productId or the id
 * an engine without its data saved under (Fxb::idWithoutData), and a byte count of 0 (as
 * this host writes it) or of the block's bytes after the count. The hosting instance and
 * the renderer both ask it.
 */
BlockOwner ownerOf(const FxbBlockReader& block, int32_t productId) noexcept;

// Writes a block in the format's big-endian order into zero-filled memory.
class FxbBlockWriter
{
public:
    /** Writes into dest from offset; the memory there must already be sized and zeroed. */
    FxbBlockWriter(MemoryBlock& dest, size_t offset) noexcept;

    /** The seven header fields, with a zero byte size and the current format version. */
    void writeHeader(int32_t kind, int32_t effectId, int32_t effectVersion, int32_t count) noexcept;

    void writeInt(size_t offset, int32_t value) noexcept;
    void writeFloat(size_t offset, float value) noexcept;

    /** The name as UTF-8 into the 28-byte field at offset: at most 26 bytes, zero-padded. */
    void writeName(size_t offset, const String& name) noexcept;

    /** Copies raw bytes to offset. */
    void writeBytes(size_t offset, const void* source, size_t numBytes) noexcept;

private:
    uint8_t* base = nullptr;
    size_t available = 0;
};

} // namespace juce
