#pragma once

#include <atomic>

namespace Znt::Filter {

// A voice reset asked for on another thread (a script or the UI changing the module's
// settings) and done by the voice itself at the start of its next block, on the audio
// thread: a reset never runs while the voice renders. Asking is lock-free; a reset
// asked twice before the next block runs once.
class PendingVoiceReset
{
public:
    /** Any thread. */
    void request() noexcept { pending.store(true, std::memory_order_release); }

    /** Audio thread: true once per request, when the reset is to run now. */
    bool take() noexcept
    {
        return pending.load(std::memory_order_relaxed) && pending.exchange(false, std::memory_order_acq_rel);
    }

    /** A reset just ran for another reason: a request made before it is answered. */
    void clear() noexcept { pending.store(false, std::memory_order_relaxed); }

    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

private:
    std::atomic<bool> pending{false};
};

} // namespace Znt::Filter
