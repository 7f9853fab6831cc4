#include "dsplib/core/Q7Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Fenn::Q7M {

namespace {
// Set from loading code on one thread while another may log: plain atomics, no lock.
std::atomic<int> logMask{0};
std::atomic<kxLogCallback> logCallback{&printLogLine};
} // namespace

void setLogMask(int mask) noexcept
{
    logMask.store(mask, std::memory_order_relaxed);
}

int getLogMask() noexcept
{
    return logMask.load(std::memory_order_relaxed);
}

void setLogCallback(kxLogCallback callback) noexcept
{
    logCallback.store(callback ? callback : &printLogLine, std::memory_order_release);
}

void printLogLine(const char* text)
{
    std::fputs("[Q7] ", stdout);
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
}

bool isLogEnabled(int category) noexcept
{
    return category == 0 || (category & getLogMask()) != 0;
}

void emitLogText(const char* text)
{
    logCallback.load(std::memory_order_acquire)(text);
}

} // namespace Fenn::Q7M
