#pragma once

#include <cstdint>
#include <string>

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
    /** The display text of the host parameter index; empty when the host shows none. */
    virtual std::string getUiParameterDisplay(int32_t index)
    {
        (void)index;
        return {};
    }
};

} // namespace Tamber
