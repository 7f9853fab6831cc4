#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace Platform {

// Switches flush-to-zero and denormals-are-zero on for the audio block and puts the
// previous mode back when it goes out of scope: denormal feedback tails would
// otherwise cost hundreds of cycles per sample.
class FloatingPointModeGuard
{
public:
    FloatingPointModeGuard() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        previous_ = _mm_getcsr();
        _mm_setcsr(previous_ | ftzBit | dazBit);
#endif
    }

    ~FloatingPointModeGuard() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(previous_);
#endif
    }

    FloatingPointModeGuard(const FloatingPointModeGuard&) = delete;
    FloatingPointModeGuard& operator=(const FloatingPointModeGuard&) = delete;

    /** True when the current thread flushes denormals (used by tests). */
    static bool flushesDenormals() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        return (_mm_getcsr() & (ftzBit | dazBit)) == (ftzBit | dazBit);
#else
        return false;
#endif
    }

private:
    static constexpr unsigned ftzBit = 0x8000;
    static constexpr unsigned dazBit = 0x0040;
    unsigned previous_ = 0;
};

} // namespace Platform
