#pragma once

#include <cstdint>

namespace Znt {

// "loadSamplesInBackground" starts the process-wide sample-loader thread, which lives
// with the sample code a layer above the project. That code installs its starter
// here; without one the setting has no effect.

/** Makes the sample registries and the loader thread exist and starts it with queueSize entries. */
using BackgroundSampleLoaderStarter = void (*)(std::uint32_t queueSize);

/** Installs the sample code's starter; null removes it. */
void setBackgroundSampleLoaderStarter(BackgroundSampleLoaderStarter starter) noexcept;

/** Runs the installed starter; false when none is installed. */
bool startBackgroundSampleLoader(std::uint32_t queueSize);

} // namespace Znt
