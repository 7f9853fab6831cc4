#pragma once

#include "platform/CpuPause.h"

#include <atomic>
#include <cstdint>

namespace Tamber {

// Holds the audio thread off while the UI thread changes structures it walks
// without locks (modulation links and their pool, link lists of voices).
//
// The audio thread brackets each block with tryEnterBlock / leaveBlock and skips
// the block when tryEnterBlock answers false. The UI thread brackets its edit
// with suspend / resume. Both sides announce themselves before they look at the
// other (sequentially consistent), so either the block sees the suspension and
// skips, or the editor sees the block and waits for it to end: the two never
// overlap. The audio side never waits; suspend must never run on the audio
// thread, which would wait for its own block.
class ProcessingSuspendGate
{
public:
    /** Audio thread, at the start of a block: true when the block may run (then call leaveBlock). */
    bool tryEnterBlock() noexcept
    {
        busy_.store(true);
        if (suspendCount_.load() > 0)
        {
            busy_.store(false);
            return false;
        }
        return true;
    }

    /** Audio thread, at the end of a block that tryEnterBlock let run. */
    void leaveBlock() noexcept { busy_.store(false); }

    /** UI thread: waits for a running block to end; later blocks are skipped until resume. */
    void suspend() noexcept
    {
        suspendCount_.fetch_add(1);
        while (busy_.load())
            Platform::cpuPause();
    }

    /** UI thread: ends one suspend. */
    void resume() noexcept { suspendCount_.fetch_sub(1); }

    /** Whether an editor holds processing off. */
    bool isSuspended() const noexcept { return suspendCount_.load() > 0; }

    // A suspension for the length of a scope.
    class ScopedSuspend
    {
    public:
        explicit ScopedSuspend(ProcessingSuspendGate& gate) noexcept : gate_(gate) { gate_.suspend(); }
        ~ScopedSuspend() { gate_.resume(); }
        ScopedSuspend(const ScopedSuspend&) = delete;
        ScopedSuspend& operator=(const ScopedSuspend&) = delete;

    private:
        ProcessingSuspendGate& gate_;
    };

private:
    std::atomic<bool> busy_{false};
    std::atomic<std::int32_t> suspendCount_{0};
};

} // namespace Tamber
