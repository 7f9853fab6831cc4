#pragma once

#include "host/adapter/ZNTVSTPluginInstance.h"

#include <memory>

namespace Znt {

/** The product code the hosting instance hands to its usage reporter. */
inline constexpr const char* productCode = "KWLM1";

/** Block size and sample rate the engine is created with; the host's own follow in prepareToPlay. */
inline constexpr int engineCreationBlockSize = 512;
inline constexpr double engineCreationSampleRate = 44100.0;

/** The engine parameters the host shows as meta-parameters (60 indices, ascending). */
juce::Array<int> exposedEngineParameters();

/**
 * The product's processor: a hosting instance around the engine whose main entry is
 * given, with the product's exposed parameters and product code; null when the engine
 * could not be made. In a standalone application with one top-level window that window
 * switches to the native title bar first.
 */
std::unique_ptr<juce::ZNTVSTPluginInstance> createInnerInstance(VstMainEntry entry, int blockSize, double sampleRate);

} // namespace Znt
