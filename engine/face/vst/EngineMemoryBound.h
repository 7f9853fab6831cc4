#pragma once

#include <string>

namespace Tamber {

// What the face asks of an engine that bounds the memory its modules may take, before
// a prepare makes them grow: the modules size their lines and histories from the rate
// they run at, and the face sizes its block buffers from the block size. An engine
// without a bound does not implement it, and takes any rate and size.
//
// Threads: the UI thread, before the rate or size is applied.
class EngineMemoryBound
{
public:
    virtual ~EngineMemoryBound() = default;

    /**
     * Empty when the engine's modules, as they are now, fit the bound at rate (hertz,
     * the engine's own rate) with blockBytes more held for the face's blocks; else the
     * reason, naming the condition ("at 768000 Hz"), for the face to tell once.
     */
    virtual std::string refusePrepare(double rate, double blockBytes, const std::string& condition) = 0;
};

} // namespace Tamber
