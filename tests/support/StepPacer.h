#pragma once

#include <atomic>
#include <climits>

namespace TestSupport {

/**
    Keeps two threads of a concurrency test side by side by counted steps instead of
    sleeps or spins on a flag: before its step n a side waits until the other side has
    finished step n - lead (or all of its steps), so neither runs more than lead steps
    ahead. The threads then overlap on every step however loaded the machine is, and a
    wait always ends: a side that has finished lets the other one run to its end.

    The counters are relaxed on purpose: pacing orders no memory between the threads,
    so ThreadSanitizer still sees their work as unsynchronised and reports its races.
*/
class StepPacer
{
public:
    enum Side
    {
        first = 0,
        second = 1
    };

    explicit StepPacer(int lead = 2) : lead_(lead) {}

    /** Side's thread, before its step (counted from 0). */
    void awaitTurn(Side side, int step) const noexcept
    {
        const std::atomic<int>& other = done_[1 - side];
        int seen = other.load(std::memory_order_relaxed);
        while (seen < step - lead_)
        {
            other.wait(seen, std::memory_order_relaxed);
            seen = other.load(std::memory_order_relaxed);
        }
    }

    /** Side's thread, after each step. */
    void stepDone(Side side) noexcept
    {
        done_[side].fetch_add(1, std::memory_order_relaxed);
        done_[side].notify_all();
    }

    /** Side's thread, after its last step: the other side no longer waits for it. */
    void finish(Side side) noexcept
    {
        done_[side].store(INT_MAX, std::memory_order_relaxed);
        done_[side].notify_all();
    }

private:
    const int lead_;
    std::atomic<int> done_[2] = {0, 0};
};

} // namespace TestSupport
