#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Tamber {

// A value handed from one writer thread to one reader thread, the reader always
// taking the newest complete one: a triple buffer. The writer fills its own slot
// and publishes it; the reader swaps in the newest published slot when there is
// one. Neither side locks, allocates or waits, and neither ever sees a slot the
// other is writing, so the audio thread can take data a UI-thread computation made.
template <class T>
class LatestValue
{
public:
    LatestValue() = default;
    LatestValue(const LatestValue&) = delete;
    LatestValue& operator=(const LatestValue&) = delete;

    /** The writer's slot, to fill before publish (it holds an older value). Writer thread. */
    T& writeSlot() noexcept { return slots_[back_]; }

    /** Makes the writer's slot the newest value and gives the writer another slot. Writer thread. */
    void publish() noexcept { back_ = middle_.exchange(back_ | freshBit, std::memory_order_acq_rel) & indexMask; }

    /** The newest published value (the initial one before any publish). Reader thread. */
    const T& read() noexcept
    {
        if ((middle_.load(std::memory_order_relaxed) & freshBit) != 0)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & indexMask;
        return slots_[front_];
    }

private:
    static constexpr std::uint32_t freshBit = 4;
    static constexpr std::uint32_t indexMask = 3;

    std::array<T, 3> slots_{};
    std::uint32_t back_ = 0;               // writer only
    std::atomic<std::uint32_t> middle_{1}; // the slot in between, with the fresh bit
    std::uint32_t front_ = 2;              // reader only
};

} // namespace Tamber
