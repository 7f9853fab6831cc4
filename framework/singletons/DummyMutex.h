#pragma once

namespace Tamber {

// The lock type of containers that are only touched from one thread (the UI
// thread, or the audio thread for voice pools): it satisfies the Lockable shape
// and does nothing, so the containers can share code with locked variants.
struct DummyMutex
{
    void lock() noexcept {}
    void unlock() noexcept {}
    bool try_lock() noexcept { return true; }
};

} // namespace Tamber
