#pragma once

#include "host/adapter/ZNTVSTPluginInstance.h"

#include <memory>

namespace juce {

// The plug-in format of the in-process engine. It only carries the creation function:
// no format object is ever made, and there is no file scanning, bundle loading or
// shell plug-in.
class ZNTVSTPluginFormat : public AudioPluginFormat
{
public:
    ZNTVSTPluginFormat() = delete;

    /**
     * Hosts the engine whose VST2 main-entry function is entry: a new instance created
     * with the block size and sample rate, the engine-parameter indices shown to the
     * host as meta-parameters and the product code; null when the engine cannot be made.
     */
    static std::unique_ptr<ZNTVSTPluginInstance> createCustomVSTFromMainCall(VstMainEntry entry, int blockSize,
                                                                             const Array<int>& exposedParameterIndices,
                                                                             const String& sku, double sampleRate);
};

} // namespace juce
