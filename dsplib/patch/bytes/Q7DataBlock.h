#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    An owned block of bytes for keyed data exchange (a DSP's state, a text handed to a
    part). Single-threaded.
*/
class Q7DataBlock
{
public:
    Q7DataBlock() noexcept = default;

    /**
        Copies length bytes of source; a length of 0 takes source as a NUL-terminated
        text and copies it with its terminator. False (the block unchanged) for an absent
        source or a negative length.
    */
    bool set(const void* source, std::int32_t length);

    /** The bytes (the block keeps them) and their number. */
    const void* get(std::int32_t* size) const noexcept;
    const void* get() const noexcept { return data.get(); }

private:
    std::unique_ptr<std::uint8_t[]> data;
    std::int32_t size = 0;
};

/** A text as data: its characters with the terminator (size 0 for an absent text). */
const char* getTextData(const char* text, std::int32_t* size) noexcept;
const char* getTextData(const char* const* holder, std::int32_t* size) noexcept;

/**
    Replaces what holder owns by a copy of length bytes of source, or by nothing when
    the length is below 2 (an empty text with its terminator is no text). Answers true.
*/
bool setDataCopy(std::unique_ptr<char[]>& holder, const void* source, std::int32_t length);

/** Frees what holder owns and leaves it empty. */
void clearDataCopy(std::unique_ptr<char[]>& holder) noexcept;

} // namespace Fenn::Q7M
