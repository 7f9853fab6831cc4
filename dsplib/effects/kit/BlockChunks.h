#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace Fenn::Q7M {

/** Calls piece(first, count) for consecutive pieces of at most maxPiece frames that
    cover frames 0 .. numSamples - 1: an effect whose scratch memory holds one block
    processes a longer call this way, never past that memory. */
template <class Piece>
void forEachPiece(std::int64_t numSamples, std::int32_t maxPiece, Piece&& piece) noexcept
{
    assert(maxPiece > 0);
    for (std::int64_t done = 0; done < numSamples;)
    {
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(numSamples - done, maxPiece));
        piece(done, count);
        done += count;
    }
}

} // namespace Fenn::Q7M
