/*
 * Replaces the global operator new and delete so that a test can measure what a stretch of code
 * allocates. The new forms go through allocate or allocateAligned and the delete forms through
 * release, which update thread-local tallies while armedDepth is above zero. A counter copies the
 * tallies when it starts and reports the difference since, so counters can nest. It must be built,
 * read and destroyed on one thread.
 */
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Plain thread-locals: they must not allocate, since operator new reads them.
thread_local int armedDepth = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t allocatedBytes = 0;
// Bytes held through operator new while armed (blocks freed while armed count against
// it, wherever they came from), and the most held at once.
thread_local long long heldBytes = 0;
thread_local long long peakHeld = 0;

void note(std::size_t size) noexcept
{
    if (armedDepth > 0)
    {
        ++allocationCount;
        allocatedBytes += size;
    }
}

// Adds the allocator's usable size, not the size asked for, because release gets a bare pointer
// and must subtract the same figure.
void noteHeld(void* p) noexcept
{
    if (armedDepth > 0 && p != nullptr)
    {
        heldBytes += static_cast<long long>(malloc_usable_size(p));
        peakHeld = std::max(peakHeld, heldBytes);
    }
}

void release(void* p) noexcept
{
    // The size has to be read before free, while the block still exists.
    if (armedDepth > 0 && p != nullptr)
        heldBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void* allocate(std::size_t size)
{
    // Noted before size is raised to 1, so a request for 0 bytes counts as one allocation of 0
    // bytes. A request that then fails is counted too.
    note(size);
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
    {
        noteHeld(p);
        return p;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    note(size);
    auto align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    // aligned_alloc gets a whole multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
    // 128.
    std::size_t rounded = (size + align - 1) / align * align;
    if (rounded == 0)
        rounded = align;
    if (void* p = std::aligned_alloc(align, rounded))
    {
        noteHeld(p);
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

namespace TestSupport {

AllocationCounter::AllocationCounter() noexcept
    : startCount_(allocationCount), startBytes_(allocatedBytes), startHeld_(heldBytes), outerPeak_(peakHeld)
{
    // Restarts the shared peak from the present level; outerPeak_ has already kept the old one.
    peakHeld = heldBytes;
    ++armedDepth;
}

AllocationCounter::~AllocationCounter()
{
    --armedDepth;
    peakHeld = std::max(peakHeld, outerPeak_);
}

std::size_t AllocationCounter::allocations() const noexcept
{
    return allocationCount - startCount_;
}

std::size_t AllocationCounter::bytes() const noexcept
{
    return allocatedBytes - startBytes_;
}

long long AllocationCounter::heldNow() const noexcept
{
    return heldBytes - startHeld_;
}

std::size_t AllocationCounter::peakBytes() const noexcept
{
    // An inner counter begun after frees can leave peakHeld below startHeld_. The clamp keeps that
    // negative difference from turning into a huge unsigned number.
    return static_cast<std::size_t>(std::max(0LL, peakHeld - startHeld_));
}

void AllocationCounter::reset() noexcept
{
    startCount_ = allocationCount;
    startBytes_ = allocatedBytes;
    startHeld_ = heldBytes;
    // Must come before peakHeld is lowered, or an enclosing counter would lose a peak reached
    // before the reset.
    outerPeak_ = std::max(outerPeak_, peakHeld);
    peakHeld = heldBytes;
}

} // namespace TestSupport

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// allocate reports failure by throwing, which this form has to turn into a null pointer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
