#include "platform/UiThread.h"

#include <atomic>
#include <thread>

namespace Platform {
namespace {

// std::thread::id is trivially copyable, so it can live in an atomic.
std::atomic<std::thread::id> uiThreadId{};

} // namespace

void UiThread::setCurrent() noexcept
{
    uiThreadId.store(std::this_thread::get_id(), std::memory_order_release);
}

bool UiThread::isCurrent() noexcept
{
    return uiThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void UiThread::reset() noexcept
{
    uiThreadId.store(std::thread::id{}, std::memory_order_release);
}

} // namespace Platform
