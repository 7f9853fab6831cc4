/*
 * Adds a malloc tally to the operator new counter, fed by a sanitizer allocator hook in builds
 * that have one. Without a sanitizer mallocCount stays at zero and the operator new count stands
 * alone.
 */
#include "tests/support/BlockAllocationCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTOR_WATCH_MALLOC 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#else
#define VANTOR_WATCH_MALLOC 0
#endif

namespace TestSupport {

namespace {

// Plain thread-locals: the hook runs inside the allocator and must not allocate.
thread_local int armedDepth = 0;
thread_local std::size_t mallocCount = 0;

#if VANTOR_WATCH_MALLOC
// The hook is installed for the whole process, so the thread-local depth is what limits counting
// to threads with a live counter.
void onMalloc(const volatile void*, std::size_t) noexcept
{
    if (armedDepth > 0)
        ++mallocCount;
}

void onFree(const volatile void*) noexcept {}

const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
#endif

} // namespace

BlockAllocationCounter::BlockAllocationCounter() noexcept : startMallocs_(mallocCount)
{
    ++armedDepth;
}

BlockAllocationCounter::~BlockAllocationCounter()
{
    --armedDepth;
}

std::size_t BlockAllocationCounter::allocations() const noexcept
{
    // Zero means that neither tally moved since construction.
    return newCounter_.allocations() + (mallocCount - startMallocs_);
}

bool BlockAllocationCounter::watchesMalloc() noexcept
{
#if VANTOR_WATCH_MALLOC
    // False as well when the sanitizer refused the hooks, so a test can tell whether malloc is
    // really covered.
    return hooksInstalled;
#else
    return false;
#endif
}

} // namespace TestSupport
