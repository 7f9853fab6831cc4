/*
 * Puts the voice stack in its note-start state, with time and nextEventTime both equal to 1.
 */
#include "dsplib/effects/shared/VoiceStack6.h"

#include "dsplib/effects/shared/RandomSources.h"

namespace Fenn::Q7M {

void VoiceStack6::reset() noexcept
{
    clearState();
    integrator = -3.0f;
    leak = 0.0f;
    time = 1.0f;
    nextVoice = numVoices;
    nextEventTime = 1.0f;
    for (float& phase : phases)
        phase = randomUnipolar();
    for (auto& amplitudes : stepAmplitudes)
    {
        for (int v = 0; v < numVoices; ++v)
            amplitudes[v] = 0.707f;
        // In bounds, since each row has numVoices + 1 entries.
        amplitudes[numVoices] = 1.0f;
    }
}

} // namespace Fenn::Q7M
