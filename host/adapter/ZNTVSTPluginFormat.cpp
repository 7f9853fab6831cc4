/*
 * Wraps an entry function in a file-less module handle and passes it on to the instance's
 * creation, answering null for a null entry.
 */
#include "host/adapter/ZNTVSTPluginFormat.h"

namespace juce {

std::unique_ptr<ZNTVSTPluginInstance> ZNTVSTPluginFormat::createCustomVSTFromMainCall(
    VstMainEntry entry, int blockSize, const Array<int>& exposedParameterIndices, const String& sku, double sampleRate)
{
    ModuleHandle::Ptr module(new ModuleHandle(File(), entry));
    if (!module->open())
        return nullptr;
    return ZNTVSTPluginInstance::create(module, blockSize, exposedParameterIndices, sku, sampleRate);
}

} // namespace juce
