#pragma once

#include <cstdint>

namespace Tamber {

// What a UI root needs of the engine whose parameters it shows: current values, the
// parameter count and display texts. The engine answers through it, so the scripted
// editor does not depend on the engine shell.
class CustomPluginUIHost
{
public:
    virtual ~CustomPluginUIHost() = default;

    /** The current value of the host parameter index (0 outside the list). */
    virtual float getUiParameter(int32_t index) = 0;
    /** The number of host parameters. */
    virtual int32_t getUiNumParameters() = 0;
};

} // namespace Tamber
