#include "framework/singletons/Executionner.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Tamber {
namespace {

// Constant-initialised and trivially destroyed: usable from every
// static destructor.
std::mutex registryMutex;

// Allocated while singletons live and freed once the last one is torn down, so a
// plug-in that its host unloads leaves nothing behind. No static destructor frees
// it: a singleton made during process exit still finds a registry.
std::vector<IExecutionner*>* liveRegistry = nullptr;

std::vector<IExecutionner*>& teardownRegistry()
{
    if (liveRegistry == nullptr)
        liveRegistry = new std::vector<IExecutionner*>();
    return *liveRegistry;
}

} // namespace

void IExecutionner::registerExecutionner(IExecutionner* executionner)
{
    if (executionner == nullptr)
        return;
    std::lock_guard lock(registryMutex);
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
                std::lock_guard lock(registryMutex);
                auto& registry = teardownRegistry();
                if (registry.empty())
                {
                    delete liveRegistry;
                    liveRegistry = nullptr;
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
        std::lock_guard lock(registryMutex);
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
    std::lock_guard lock(registryMutex);
    return liveRegistry != nullptr ? liveRegistry->size() : 0;
}

} // namespace Tamber
