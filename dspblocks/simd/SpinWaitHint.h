#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <thread>
#endif

/**
    The processor told that this thread spins, waiting for another (a loader waiting for
    the audio thread to leave its render): the core's sibling hyper-thread, which may be
    the very thread waited for, is not starved, and the wait's memory reads do not flood
    the pipeline. Where there is no such instruction, the thread yields instead.
*/
[[gnu::always_inline]] inline void spinWaitHint() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}
