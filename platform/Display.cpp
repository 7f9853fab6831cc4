/*
 * Answers the display size through a replaceable callback guarded by a mutex.
 */
#include "platform/Display.h"

#include <mutex>

namespace Platform {
namespace {

std::mutex providerMutex;
std::function<DisplaySize()> provider;

} // namespace

DisplaySize mainDisplaySize()
{
    // Copied under the lock but called after its release, so a provider may install another one
    // without deadlocking.
    std::function<DisplaySize()> current;
    {
        std::lock_guard lock(providerMutex);
        current = provider;
    }
    if (current)
        return current();
    return {1920, 1080};
}

void setMainDisplaySizeProvider(std::function<DisplaySize()> newProvider)
{
    std::lock_guard lock(providerMutex);
    provider = std::move(newProvider);
}

} // namespace Platform
