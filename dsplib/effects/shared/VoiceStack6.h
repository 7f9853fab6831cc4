#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The state of a stacked six-voice oscillator unit: an output ring, a leaky
    integrator and the event clock of the six voices and their master. The instrument
    that owns it runs the generator on these fields.
*/
struct VoiceStack6
{
    static constexpr int numVoices = 6;
    static constexpr int ringSize = 32;

    float ring[ringSize] = {};            // output ring
    std::int32_t writeIndex = 0;
    float integrator = 0.0f;              // leaky integrator state
    float leak = 0.0f;                    // leak term
    float time = 0.0f;                    // time accumulator
    std::int32_t nextVoice = numVoices;   // voice whose event is next; numVoices is the master
    float nextEventTime = 0.0f;
    float phases[numVoices] = {};         // next-reset phase of each voice
    float stepAmplitudes[2][numVoices + 1] = {};  // six voices, then the master entry

    /** The note-start reset: the ring cleared, the integrator at -3, the clock at 1 with
        the master's event next, each voice's phase drawn at random from [0, 1) by the
        library's per-thread generator (no lock, so it may run on the audio thread),
        and every step amplitude 0.707 (1 for the master). */
    void reset() noexcept;

    /** Zeroes the output ring and its write index (a note start clears them first). */
    void clearState() noexcept
    {
        for (float& v : ring)
            v = 0.0f;
        writeIndex = 0;
    }
};

} // namespace Fenn::Q7M
