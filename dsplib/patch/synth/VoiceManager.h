#pragma once

#include <cstdint>

#include "dsplib/patch/synth/Q7VyxSynthVoiceBase.h"

namespace Fenn::Q7M {

/**
    The fixed voice set of a sample-stamped synth: N voice pointers, filled by the
    instrument, of which the first count are active in list order and the rest free.
    Allocation takes the first free one; removal swaps the voice with the last active
    one. Threads: the thread that renders the synth.
*/
template <std::int32_t N>
class VoiceManager
{
public:
    static constexpr std::int32_t capacity = N;

    VoiceManager() noexcept = default;
    virtual ~VoiceManager() = default;
    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;

    /** Installs the voice of slot i (while none is active). */
    void setVoice(std::int32_t i, Q7VyxSynthVoiceBase* voice) noexcept { voices[i] = voice; }

    /** The next free voice, now active; null when all N are active. A unison manager
        hands out stacks instead. */
    virtual Q7VyxSynthVoiceBase* allocateVoice() noexcept { return count < N ? voices[count++] : nullptr; }

    /** Makes active voice i free again (the last active one takes its place). */
    void removeAt(std::int32_t i) noexcept
    {
        Q7VyxSynthVoiceBase* v = voices[i];
        voices[i] = voices[count - 1];
        voices[count - 1] = v;
        --count;
    }

    /** Makes voice free again when it is active (the last active one takes its place);
        a voice that is not active is left alone. */
    void giveBack(Q7VyxSynthVoiceBase* voice) noexcept
    {
        for (std::int32_t i = 0; i < count; ++i)
            if (voices[i] == voice)
            {
                removeAt(i);
                return;
            }
    }

    /** Makes every voice free. */
    void clear() noexcept { count = 0; }

    std::int32_t activeCount() const noexcept { return count; }
    Q7VyxSynthVoiceBase* active(std::int32_t i) const noexcept { return voices[i]; }

private:
    Q7VyxSynthVoiceBase* voices[N] = {};
    std::int32_t count = 0;
};

} // namespace Fenn::Q7M
