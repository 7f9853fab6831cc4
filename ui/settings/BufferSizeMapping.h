#pragma once

#include "platform/PicoJson.h"

#include <cstdint>
#include <string>

namespace Znt {

// The buffer-size slider's logarithmic travel: positions 0 to 1 give the even sizes
// 64 to 2048, each fifth of the travel an octave. Both directions are computed in the
// given precision (single where it says so), so that the shown numbers are exactly
// those of the mapping (a stored 96 shows 94).
class BufferSizeMapping
{
public:
    /** The size of a document without an integer "bufferSize". */
    static constexpr int32_t defaultBufferSize = 512;

    /** ln(size) / ln 2 (its single-precision value) - 6, then / 5 in single precision; 0 for a size of 0 or below. */
    static float positionFromSize(int32_t size);
    /** exp2f(5 position + 6) truncated, lowest bit cleared; positions outside the int range are held at its ends. */
    static int32_t sizeFromPosition(float position);
    /** "bufferSize" when it is an integer (its low 32 bits), else 512. */
    static int32_t getBufferSize(const picojson::value& settings);
    /** The face's number for a stored size: the size of its position, or the size itself when it has no position. */
    static std::string shownText(int32_t storedSize);
};

} // namespace Znt
