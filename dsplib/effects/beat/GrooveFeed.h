#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/effects/beat/GrooveOffset.h"

namespace Fenn::Q7M {

/**
    Brings the host's groove to a step-sequenced effect. poll, from the effect's idle,
    asks the parent for its 'grve' data every tenth call (the first included) and hands
    a complete answer (16 offsets in beats, 64 bytes) over; takeUp, at the start of a
    block, copies the latest one into the effect's groove table.

    Threads: poll on the user-interface thread, takeUp on the audio thread; they share
    only atomics. A shorter or missing answer keeps the groove as it is.
*/
class GrooveFeed
{
public:
    static constexpr std::uint32_t key = kxFourCC("grve");
    /** Bytes of a complete answer: 16 32-bit floats. */
    static constexpr std::size_t recordBytes = GrooveOffset::numSteps * sizeof(float);

    /** User-interface thread: every tenth call asks the parent. */
    void poll(kxDSP_Parent* parent) noexcept;

    /** Audio thread: takes a groove handed over since the last call into groove. */
    void takeUp(GrooveOffset& groove) noexcept;

private:
    std::int32_t countdown = 1;
    std::array<std::atomic<float>, GrooveOffset::numSteps> offsets{};
    std::atomic<std::uint32_t> published{0};
    std::uint32_t taken = 0;
};

} // namespace Fenn::Q7M
