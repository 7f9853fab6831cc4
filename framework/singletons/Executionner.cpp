#include "framework/singletons/Executionner.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Tamber {
namespace {

// Never freed: the registry must outlive every static destructor, and nothing is
// torn down at process exit.
std::vector<IExecutionner*>& teardownRegistry()
{
    static auto* registry = new std::vector<IExecutionner*>();
    return *registry;
}

std::mutex& registryMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

} // namespace

void IExecutionner::registerExecutionner(IExecutionner* executionner)
{
    if (executionner == nullptr)
        return;
    std::lock_guard lock(registryMutex());
    teardownRegistry().push_back(executionner);
}

void IExecutionner::executeAll(void* key)
{
    if (key == nullptr)
    {
        // Newest first. Each entry leaves the registry before it runs, so a
        // destructor that registers a singleton after all only adds an entry that
        // this loop deletes next instead of one left behind.
        for (;;)
        {
            IExecutionner* last = nullptr;
            {
                std::lock_guard lock(registryMutex());
                auto& registry = teardownRegistry();
                if (registry.empty())
                {
                    registry.shrink_to_fit();
                    return;
                }
                last = registry.back();
                registry.pop_back();
            }
            delete last;
        }
    }

    IExecutionner* found = nullptr;
    {
        std::lock_guard lock(registryMutex());
        auto& registry = teardownRegistry();
        const auto it = std::find_if(registry.begin(), registry.end(),
                                     [key](IExecutionner* e) { return e != nullptr && e->getKey() == key; });
        if (it == registry.end())
            return;
        found = *it;
        registry.erase(it);
    }
    delete found;
}

std::size_t IExecutionner::registeredCount()
{
    std::lock_guard lock(registryMutex());
    return teardownRegistry().size();
}

} // namespace Tamber
