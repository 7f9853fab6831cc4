#pragma once

#include <atomic>
#include <cstdint>

namespace Fenn::Q7M {

/**
    A request to empty an echo's memory at its next block: raised by a MIDI all-sound-off
    or by keyed data, possibly from the user-interface thread while the audio thread
    runs, and taken up by process. One flag, exchanged atomically.
*/
class ClearRequest
{
public:
    /** Asks for a clear at the next block (any thread). */
    void raise() noexcept { requested.store(true, std::memory_order_relaxed); }

    /** Keyed data: raises the request for clearKey and answers whether the key was it. */
    bool raiseFor(std::uint32_t key, std::uint32_t clearKey) noexcept
    {
        if (key != clearKey)
            return false;
        raise();
        return true;
    }

    /** Whether a clear was asked for since the last call; the request is then gone (audio thread). */
    bool take() noexcept { return requested.exchange(false, std::memory_order_relaxed); }

    /** Whether raw MIDI bytes are controller 120 (all sound off) on the first channel. */
    static bool isAllSoundOff(const void* message) noexcept
    {
        const auto* bytes = static_cast<const std::uint8_t*>(message);
        return bytes != nullptr && bytes[0] == 0xB0 && bytes[1] == 120;
    }

private:
    std::atomic<bool> requested{true};
};

} // namespace Fenn::Q7M
