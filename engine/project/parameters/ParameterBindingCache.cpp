#include "engine/project/parameters/ParameterBindingCache.h"

#include "framework/plugin/InternalPlugin.h"
#include "platform/CpuPause.h"
#include "platform/UiThread.h"

#include <algorithm>

namespace Znt {

ParameterBindingCache::Reader::Reader(ParameterBindingCache& owner) noexcept : cache(owner)
{
    cache.readers.fetch_add(1);
    usable = !cache.frozen.load();
}

ParameterBindingCache::Reader::~Reader()
{
    cache.readers.fetch_sub(1);
}

void ParameterBindingCache::freeze() noexcept
{
    frozen.store(true);
    while (readers.load() != 0)
        Platform::cpuPause();
}

Tamber::InternalPlugin* ParameterBindingCache::lookUp(ParameterModuleResolver* instrument, const std::string& name,
                                                      bool mayLookUp)
{
    // The instrument's module list changes on the UI thread; only that thread searches it.
    if (!mayLookUp || instrument == nullptr || name.empty())
        return nullptr;
    return instrument->findModuleByName(name);
}

Tamber::InternalPlugin* ParameterBindingCache::moduleFor(ParameterTarget& target, ParameterModuleResolver* instrument,
                                                         bool mayLookUp)
{
    if (auto* cached = target.module.get())
        return cached;
    auto* found = lookUp(instrument, target.moduleName, mayLookUp);
    target.module.set(found);
    return found;
}

ModulatorLinks* ParameterBindingCache::modulatorFor(ParameterTarget& target, ParameterModuleResolver* instrument,
                                                    bool mayLookUp)
{
    if (auto* cached = target.modulator.get())
        return cached;
    auto* module = moduleFor(target, instrument, mayLookUp);
    if (module == nullptr || !mayLookUp || instrument == nullptr)
        return nullptr;
    auto* links = instrument->getModulatorLinks(module);
    target.modulator.set(links);
    return links;
}

Tamber::InternalPlugin* ParameterBindingCache::displayModuleFor(ParameterRecord& parameter,
                                                                ParameterModuleResolver* instrument, float x)
{
    if (auto* cached = parameter.displayModule.get())
        return cached;
    const bool mayLookUp = Platform::UiThread::isCurrent();
    Tamber::InternalPlugin* found = nullptr;
    if (!parameter.displayModuleName.empty())
        found = lookUp(instrument, parameter.displayModuleName, mayLookUp);
    else
    {
        auto inRange = std::find_if(parameter.targets.begin(), parameter.targets.end(),
                                    [x](const ParameterTarget& target) { return target.contains(x); });
        if (inRange == parameter.targets.end())
            inRange = parameter.targets.begin();
        if (inRange != parameter.targets.end())
            found = moduleFor(*inRange, instrument, mayLookUp);
    }
    parameter.displayModule.set(found);
    return found;
}

void ParameterBindingCache::bind(std::vector<ParameterRecord>& records, ParameterModuleResolver* instrument)
{
    for (auto& parameter : records)
    {
        if (!parameter.macroIndices.empty())
            continue;
        for (auto& target : parameter.targets)
        {
            moduleFor(target, instrument, true);
            if (target.modulator.get() == nullptr && target.module.get() != nullptr && instrument != nullptr)
                target.modulator.set(instrument->getModulatorLinks(target.module.get()));
        }
        if (parameter.displayModule.get() == nullptr)
        {
            Tamber::InternalPlugin* found = nullptr;
            if (!parameter.displayModuleName.empty())
                found = lookUp(instrument, parameter.displayModuleName, true);
            else
            {
                auto inRange = std::find_if(parameter.targets.begin(), parameter.targets.end(),
                                            [](const ParameterTarget& target) { return target.contains(0.0f); });
                if (inRange == parameter.targets.end())
                    inRange = parameter.targets.begin();
                if (inRange != parameter.targets.end())
                    found = inRange->module.get();
            }
            parameter.displayModule.set(found);
        }
    }
}

void ParameterBindingCache::clear(std::vector<ParameterRecord>& records)
{
    freeze();
    for (auto& parameter : records)
    {
        for (auto& target : parameter.targets)
        {
            target.module.set(nullptr);
            target.modulator.set(nullptr);
        }
        parameter.displayModule.set(nullptr);
    }
}

void ParameterBindingCache::forget(std::vector<ParameterRecord>& records, Tamber::InternalPlugin* module)
{
    if (module == nullptr)
        return;
    const bool wasFrozen = frozen.load();
    freeze();
    const void* object = dynamic_cast<const void*>(module);
    for (auto& parameter : records)
    {
        for (auto& target : parameter.targets)
        {
            auto* links = target.modulator.get();
            if (target.module.get() == module || (links != nullptr && dynamic_cast<const void*>(links) == object))
            {
                target.module.set(nullptr);
                target.modulator.set(nullptr);
            }
        }
        if (parameter.displayModule.get() == module)
            parameter.displayModule.set(nullptr);
    }
    frozen.store(wasFrozen);
}

} // namespace Znt
