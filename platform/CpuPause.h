#pragma once

namespace Platform {

// Tells the processor we are in a spin-wait loop (lock-free list publication waits
// for readers this way), so a hyper-thread sibling is not starved.
inline void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace Platform
