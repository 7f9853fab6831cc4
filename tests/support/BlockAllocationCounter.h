#pragma once

#include "tests/support/AllocationCounter.h"

#include <cstddef>

namespace TestSupport {

// Counts the calling thread's heap allocations while alive: operator new through the
// shared counter and, in the sanitizer builds, also malloc and realloc, which JUCE's
// containers (MidiBuffer, AudioBuffer) use instead of operator new.
class BlockAllocationCounter
{
public:
    BlockAllocationCounter() noexcept;
    ~BlockAllocationCounter();

    BlockAllocationCounter(const BlockAllocationCounter&) = delete;
    BlockAllocationCounter& operator=(const BlockAllocationCounter&) = delete;

    /** Allocations seen since construction. */
    std::size_t allocations() const noexcept;

    /** True when malloc itself is watched (a sanitizer build). */
    static bool watchesMalloc() noexcept;

private:
    AllocationCounter newCounter_;
    std::size_t startMallocs_;
};

} // namespace TestSupport
