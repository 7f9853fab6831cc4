#pragma once

#include <cstddef>

namespace TestSupport {

// Counts the global operator new calls that the calling thread makes while an
// instance is alive. Audio-path tests arm one around a block and expect zero; tests
// of readers fed hostile sizes check the peak of memory held at once.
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

    /**
     * The most bytes this thread held at once, through operator new, above what it
     * held at construction (or the last reset): what it allocated less what it freed.
     */
    std::size_t peakBytes() const noexcept;

    /** Bytes this thread holds through operator new now, above what it held at construction (or the last reset);
     * negative when it freed more. */
    long long heldNow() const noexcept;

    /** Starts counting again from zero. */
    void reset() noexcept;

private:
    std::size_t startCount_;
    std::size_t startBytes_;
    long long startHeld_;
    long long outerPeak_; // the peak of an enclosing counter, restored when this one ends
};

} // namespace TestSupport
