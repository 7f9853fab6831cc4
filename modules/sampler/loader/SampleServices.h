#pragma once

#include <cstdint>

namespace Znt {

// Connects the sample code to the project: once installed, a project whose
// description sets "loadSamplesInBackground" makes the sample registries and the
// loader thread exist (in that order, each registered for teardown) and starts the
// loader with the description's queue size. The engine installs it at start-up.
namespace SampleServices {

/** Installs the background-loader starter into the project layer. */
void install() noexcept;

/** What the installed starter does: the three singletons, then the loader started with queueSize. */
void startBackgroundLoader(std::uint32_t queueSize);

} // namespace SampleServices
} // namespace Znt
