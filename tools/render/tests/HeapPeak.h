#pragma once

// The most heap memory the process held at once while a HeapPeak was alive, through
// every allocator (operator new and malloc alike: JUCE's audio buffers come from
// malloc). It needs AddressSanitizer's allocation hooks; without them available() is
// false and a test skips.
#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator interface (GCC ships no header for it).
extern "C"
{
    int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const void*, std::size_t),
                                                  void (*freed)(const void*));
    std::size_t __sanitizer_get_allocated_size(const void* pointer);
}
#endif

namespace RenderTestSupport {

class HeapPeak
{
public:
    HeapPeak() noexcept
    {
        held().store(0);
        peak().store(0);
        armed().store(true);
    }

    ~HeapPeak() { armed().store(false); }

    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    /** Whether the process can be watched. */
    static bool available() noexcept
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        return installed;
#else
        return false;
#endif
    }

    /** The most bytes held at once above what was held at construction. */
    std::size_t bytes() const noexcept
    {
        return static_cast<std::size_t>(std::max(0LL, peak().load()));
    }

private:
    static std::atomic<bool>& armed() noexcept
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<long long>& held() noexcept
    {
        static std::atomic<long long> bytes{0};
        return bytes;
    }
    static std::atomic<long long>& peak() noexcept
    {
        static std::atomic<long long> bytes{0};
        return bytes;
    }

#if defined(__SANITIZE_ADDRESS__)
    static void allocated(const void*, std::size_t size)
    {
        if (!armed().load(std::memory_order_relaxed))
            return;
        const long long now = held().fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long highest = peak().load();
        while (now > highest && !peak().compare_exchange_weak(highest, now))
        {
        }
    }

    static void freed(const void* pointer)
    {
        if (armed().load(std::memory_order_relaxed) && pointer != nullptr)
            held().fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)));
    }
#endif
};

} // namespace RenderTestSupport
