#pragma once

#include <cstdint>

namespace Znt {

// What the device settings panel needs of the engine: the host's vendor-specific call
// of its VST2 face, and the host tempo a typed tempo goes to. The engine implements
// it; the panel's library sits below the engine shell and knows the engine only so.
//
// Threads: the UI thread.
class DeviceSettingsEngine
{
public:
    virtual ~DeviceSettingsEngine() = default;

    /** The host's vendor-specific call with the four values unchanged; the host's answer. */
    virtual intptr_t askHostVendorSpecific(intptr_t lArg1, intptr_t lArg2, void* ptrArg, float floatArg) = 0;
    /** Makes tempo the engine's host tempo (its listeners hear of a change). */
    virtual void applyHostTempo(float tempo) = 0;
};

} // namespace Znt
