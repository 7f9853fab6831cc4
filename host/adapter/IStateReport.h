#pragma once

#include <pluginterfaces/base/funknown.h>

namespace juce {

// What became of the last state a host gave the plug-in, as the engine tells it: refused,
// or taken, and then what it left out. The
// bundle's VST3 component answers this interface to queryInterface (the hosting
// instance serves it), so that a host in the same process, the offline renderer, learns
// the outcome from the engine itself rather than from what reaches standard error. A
// reference counted object of the instance that answered; one its holder keeps after the
// instance has gone answers -1 (the engine cannot tell).
//
// Threads: the host's message thread, as the state was given.
class IStateReport : public Steinberg::FUnknown
{
public:
    /**
     * Writes what the last state applied left out (the engine's message, UTF-8) into
     * text, cut to capacity bytes with its terminating zero (nothing with a null text),
     * and answers the whole message's length in bytes: 0 for a state taken whole (or
     * refused), -1 when the engine cannot tell.
     */
    virtual Steinberg::int32 PLUGIN_API getLeftOut(char* text, Steinberg::int32 capacity) = 0;

    /**
     * 1 when the engine refused the last state a host set (it plays on as it was, and keeps
     * the state only to give it back), 0 when it took it, whole or in part; -1 when the
     * engine cannot tell.
     */
    virtual Steinberg::int32 PLUGIN_API refusedLastState() = 0;
};

DECLARE_CLASS_IID(IStateReport, 0x55279fbe, 0x2b1441fa, 0x9844256e, 0x01fdb001)

} // namespace juce
