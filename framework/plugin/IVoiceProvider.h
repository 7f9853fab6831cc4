#pragma once

#include <cstdint>

namespace Tamber {

class IVoice;

// How a parent voice reaches the voices of a module: start one for a note, stop
// it again, or take an idle one from the module's pool.
class IVoiceProvider
{
public:
    virtual ~IVoiceProvider() = default;

    /** Starts a voice for a note under parentVoice; null when none could start. */
    virtual IVoice* startVoice(uint8_t note, uint8_t velocity, uint8_t channel, IVoice* parentVoice) = 0;

    /** Releases a voice started by startVoice. */
    virtual void stopVoice(IVoice* voice) = 0;

    /** Takes an idle voice out of the pool; null when the pool is empty. */
    virtual IVoice* popFreeVoice() = 0;
};

} // namespace Tamber
