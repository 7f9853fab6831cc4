#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A stack of seven band-limited oscillators, a master and six detuned voices around
    it, each a mix of a saw, a square and a square an octave down. Every oscillator
    event (one per period of the master's clock) drops a band-limited impulse into a
    shared 32-slot ring; a leaky integrator with a downward slope turns the impulses
    into the waveforms. The voice unit of the super-oscillator synth.

    A plain value type on its owner's audio thread: nothing allocates.
*/
struct VoiceStack6
{
    static constexpr int numVoices = 6;
    static constexpr int ringSize = 32;

    /** Each voice's period, less 1, in master periods per unit of spread. */
    static constexpr float detuneFactors[numVoices] = {-0.2775f, 0.04995f, 0.17205f, -0.06105f, 0.2775f, -0.160025f};
    /** The largest spread: voice periods from 0.445 to 1.555 of the master's. */
    static constexpr float maxSpread = 2.0f;

    float ring[ringSize] = {}; // output ring
    std::int32_t writeIndex = 0;
    float integrator = 0.0f;            // leaky integrator state
    float leak = 0.0f;                  // leak term: the slope that balances the saw's steps
    float time = 0.0f;                  // time accumulator, in master periods
    std::int32_t nextVoice = numVoices; // voice whose event is next; numVoices is the master
    float nextEventTime = 0.0f;
    float phases[numVoices] = {};                // next-reset phase of each voice
    float stepAmplitudes[2][numVoices + 1] = {}; // step signs, then sub-octave signs; six voices, then the master
    float spread = 0.0f;                         // 0..2: how far the voices' periods leave the master's
    float sawAmount = 1.0f;                      // 1 saw .. 0 square
    float subLevel = 0.0f;                       // level of the sub-octave square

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

    /** The sound of the coming samples: spread (held to 0..2), saw amount, sub level and
        the integrator's slope. */
    void setShape(float newSpread, float newSawAmount, float newSubLevel, float slope) noexcept;

    /**
        One output sample, the master advancing by increment periods (above 0; the
        owner keeps it well below 1). Every event passed on the way adds its impulse at
        its exact sub-sample time; the ring's slot for this sample then feeds the
        integrator.
    */
    float process(float increment) noexcept;
};

} // namespace Fenn::Q7M
