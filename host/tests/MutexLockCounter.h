#pragma once

#include <cstddef>

namespace HostTest {

// Counts the mutexes the calling thread takes (pthread_mutex_lock and
// pthread_mutex_trylock, under JUCE's CriticalSection and std::mutex alike) while an
// instance is alive: audio-path tests arm one around a block and expect zero. The
// program that links it replaces both functions with counting ones that go on to the
// next definition (the sanitizer's, then the C library's).
class MutexLockCounter
{
public:
    MutexLockCounter() noexcept;
    ~MutexLockCounter();

    MutexLockCounter(const MutexLockCounter&) = delete;
    MutexLockCounter& operator=(const MutexLockCounter&) = delete;

    /** Mutexes this thread took, or tried to take, since construction. */
    std::size_t locks() const noexcept;

private:
    std::size_t start_;
};

} // namespace HostTest
