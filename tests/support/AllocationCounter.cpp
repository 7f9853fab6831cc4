#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Plain thread-locals: they must not allocate, since operator new reads them.
thread_local int armedDepth = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t allocatedBytes = 0;

void note(std::size_t size) noexcept
{
    if (armedDepth > 0)
    {
        ++allocationCount;
        allocatedBytes += size;
    }
}

void* allocate(std::size_t size)
{
    note(size);
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    note(size);
    auto align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    std::size_t rounded = (size + align - 1) / align * align;
    if (rounded == 0)
        rounded = align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace TestSupport {

AllocationCounter::AllocationCounter() noexcept
    : startCount_(allocationCount), startBytes_(allocatedBytes)
{
    ++armedDepth;
}

AllocationCounter::~AllocationCounter()
{
    --armedDepth;
}

std::size_t AllocationCounter::allocations() const noexcept
{
    return allocationCount - startCount_;
}

std::size_t AllocationCounter::bytes() const noexcept
{
    return allocatedBytes - startBytes_;
}

void AllocationCounter::reset() noexcept
{
    startCount_ = allocationCount;
    startBytes_ = allocatedBytes;
}

} // namespace TestSupport

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned(size, a); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned(size, a); } catch (...) { return nullptr; }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
