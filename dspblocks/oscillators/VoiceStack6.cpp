/*
 * Renders the stack from a schedule of events: process() advances one clock, and each event it
 * passes adds a scaled impulse to the ring and picks the event that follows. The integrator then
 * sums the ring into the waveform. reset() zeroes the slope, so setShape() has to come after it.
 */
#include "dspblocks/oscillators/VoiceStack6.h"

#include <algorithm>
#include <cassert>

#include "dspblocks/oscillators/MinimumPhaseImpulseTable.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

void VoiceStack6::reset() noexcept
{
    clearState();
    integrator = -3.0f;
    leak = 0.0f;
    // Clock and master event both stand at 1, so the first positive increment fires the master,
    // which then books the first voice.
    time = 1.0f;
    nextVoice = numVoices;
    nextEventTime = 1.0f;
    for (float& phase : phases)
        phase = randomUnipolar();
    for (auto& amplitudes : stepAmplitudes)
    {
        for (int v = 0; v < numVoices; ++v)
            amplitudes[v] = 0.707f;
        amplitudes[numVoices] = 1.0f;
    }
}

void VoiceStack6::setShape(float newSpread, float newSawAmount, float newSubLevel, float slope) noexcept
{
    // At 2 the shortest period is 1 - 2 × 0.2775 = 0.445; past about 3.6 it would reach 0 and the
    // event loop in process() could not end.
    spread = std::clamp(newSpread, 0.0f, maxSpread);
    sawAmount = newSawAmount;
    subLevel = newSubLevel;
    leak = slope;
}

float VoiceStack6::process(float increment) noexcept
{
    assert(increment < 1.0f);
    if (increment > 0.0f)
    {
        time += increment;
        const float samplesPerPeriod = 1.0f / increment;
        while (time >= nextEventTime)
        {
            const int j = nextVoice;
            // How long ago the event was, in 64ths of a sample.
            const float position = std::clamp((time - nextEventTime) * samplesPerPeriod * 64.0f, 0.0f, 64.0f);
            // An event a full sample old gives position 64, read as phase 63 with fraction 1, so
            // that k1 stays inside the table.
            const int phase = std::min(static_cast<int>(position), minimumPhaseImpulsePhases - 1);
            const float fraction = position - static_cast<float>(phase);
            float& step = stepAmplitudes[0][j];
            float& sub = stepAmplitudes[1][j];
            const float amplitude = subLevel * sub + sawAmount + step;
            const float* kernel = minimumPhaseImpulseTable.data() + phase;
            for (int n = 0; n < ringSize; ++n)
            {
                const float k0 = kernel[minimumPhaseImpulsePhases * n];
                const float k1 = kernel[minimumPhaseImpulsePhases * n + 1];
                ring[(writeIndex + n) & (ringSize - 1)] += amplitude * (k0 + (k1 - k0) * fraction);
            }
            // The square flips at every event, the sub-octave square at every second one.
            if (step < 0.0f)
                sub = -sub;
            step = -step;

            if (j == numVoices)
            {
                for (float& t : phases)
                    if (t >= 1.0f)
                        t -= 1.0f;
                time -= 1.0f;
            }
            // The master (at 1) wins ties; a voice that comes next is booked a period on.
            int next = numVoices;
            float earliest = 1.0f;
            for (int v = 0; v < numVoices; ++v)
                if (phases[v] < earliest)
                {
                    earliest = phases[v];
                    next = v;
                }
            // With spread 2, voice 4 at 0.9 moves to 0.9 + 1.555 = 2.455; the master's next wrap
            // leaves 1.455, so it skips that whole period.
            if (next < numVoices)
                phases[next] += 1.0f + spread * detuneFactors[next];
            nextVoice = next;
            nextEventTime = earliest;
        }
    }
    // Read after the events, because their tap 0 lands in this slot.
    const float r = ring[writeIndex];
    ring[writeIndex] = 0.0f;
    writeIndex = (writeIndex + 1) & (ringSize - 1);
    integrator = integrator + r - (leak + integrator) * increment;
    return integrator;
}

} // namespace Fenn::Q7M
