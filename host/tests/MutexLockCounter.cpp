#include "host/tests/MutexLockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace HostTest {

namespace {

// Plain thread-locals: the counting functions run inside every lock of the process.
thread_local int armedDepth = 0;
thread_local std::size_t lockCount = 0;

using LockFunction = int (*)(pthread_mutex_t*);

// The definition after ours: the sanitizer's interceptor when there is one, so it still
// sees every lock, else the C library's. A runtime linked into the program (clang's
// ThreadSanitizer) gives its interceptor only as a weak alias, which ours replaced: it is
// found under its own name.
LockFunction nextDefinition(std::atomic<LockFunction>& cached, const char* interceptor, const char* name) noexcept
{
    LockFunction next = cached.load(std::memory_order_acquire);
    if (next == nullptr)
    {
        next = reinterpret_cast<LockFunction>(dlsym(RTLD_DEFAULT, interceptor));
        if (next == nullptr)
            next = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
        cached.store(next, std::memory_order_release);
    }
    return next;
}

std::atomic<LockFunction> nextLock{nullptr};
std::atomic<LockFunction> nextTryLock{nullptr};

} // namespace

MutexLockCounter::MutexLockCounter() noexcept : start_(lockCount)
{
    ++armedDepth;
}

MutexLockCounter::~MutexLockCounter()
{
    --armedDepth;
}

std::size_t MutexLockCounter::locks() const noexcept
{
    return lockCount - start_;
}

} // namespace HostTest

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    if (HostTest::armedDepth > 0)
        ++HostTest::lockCount;
    return HostTest::nextDefinition(HostTest::nextLock, "__interceptor_pthread_mutex_lock",
                                    "pthread_mutex_lock")(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
{
    if (HostTest::armedDepth > 0)
        ++HostTest::lockCount;
    return HostTest::nextDefinition(HostTest::nextTryLock, "__interceptor_pthread_mutex_trylock",
                                    "pthread_mutex_trylock")(mutex);
}
