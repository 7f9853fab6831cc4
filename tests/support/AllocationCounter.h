#pragma once

#include <cstddef>

namespace TestSupport {

// Counts the global operator new calls that the calling thread makes while an
// instance is alive. Audio-path tests arm one around a block and expect zero.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /** Allocations made by this thread since construction (or the last reset). */
    std::size_t allocations() const noexcept;

    /** Bytes asked for by those allocations. */
    std::size_t bytes() const noexcept;

    /** Starts counting again from zero. */
    void reset() noexcept;

private:
    std::size_t startCount_;
    std::size_t startBytes_;
};

} // namespace TestSupport
