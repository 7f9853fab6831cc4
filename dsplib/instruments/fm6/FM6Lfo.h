#pragma once

#include <cstdint>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M::FM6 {

/**
    One LFO of the FM6 modulation: stepped once per control period of 64 samples, a
    wave in -1..1 of phase shaped into 0..1 around 0.5, with a start delay (output 0)
    and a fade-in. Plain data held by value by a voice or the instrument.
*/
struct FM6Lfo
{
    static constexpr std::int32_t RampUp = 0, RampDown = 1, Triangle = 2, Sine = 3, Square = 4, Random1 = 5,
                                  Random2 = 6;

    float phase = 0.0f;
    float phaseShift = 0.0f;
    float lastPhase = 0.0f;
    float increment = 0.0f;
    float level = 1.0f;
    std::int32_t wave = -1;
    float currentRandom = 0.5f;
    float previousRandom = 0.5f;
    std::int64_t delayCount = 0;
    float fade = 1.0f;
    std::int64_t fadeRemaining = -1;
    float fadeIncrement = 0.0f;
    float output = 0.5f;

    // The library's thread-local generator: the C library's rand takes a lock.
    static float randomValue() noexcept { return randomUnipolar(); }

    /** A voice LFO at note start: phase 0 and a fade from 0 over fadePeriods (0: at once). */
    void start(std::int64_t delayPeriods, std::int64_t fadePeriods) noexcept
    {
        phase = 0.0f;
        phaseShift = 0.0f;
        lastPhase = 0.0f;
        delayCount = delayPeriods;
        fade = 0.0f;
        if (fadePeriods > 0)
        {
            fadeRemaining = fadePeriods;
            fadeIncrement = 1.0f / static_cast<float>(fadePeriods);
        }
        else
        {
            fadeRemaining = 0;
            fadeIncrement = 0.0f;
        }
    }

    /** The control update's set-up: wave, rate (cycles per second), phase control and level. */
    void setup(std::int32_t newWave, float rateHz, float sampleRate, float phaseControl, float levelControl) noexcept
    {
        if (newWave != wave && (newWave == Random1 || newWave == Random2))
        {
            previousRandom = currentRandom;
            currentRandom = randomValue();
        }
        wave = newWave;
        const float cycles = rateHz * 64.0f / sampleRate;
        increment = 2.0f * (cycles < 0.5f ? cycles : 0.5f);
        phaseShift += phaseControl - lastPhase;
        lastPhase = phaseControl;
        level = levelControl;
    }

    /** One control period; returns the output in 0..1 (0 while delayed). */
    float step() noexcept
    {
        if (delayCount > 0)
        {
            --delayCount;
            output = 0.0f;
            return output;
        }
        float p = phase + phaseShift;
        phaseShift = 0.0f;
        if (p >= 1.0f)
        {
            p -= 2.0f;
            if (wave == Random1 || wave == Random2)
            {
                previousRandom = currentRandom;
                currentRandom = randomValue();
            }
        }
        phase = p + increment;
        if (fadeRemaining >= 0)
        {
            fade = 1.0f - static_cast<float>(fadeRemaining) * fadeIncrement;
            --fadeRemaining;
        }
        else
        {
            fade = 1.0f;
        }
        float w = 0.5f;
        switch (wave)
        {
        case RampUp: w = (p + 1.0f) * 0.5f; break;
        case RampDown: w = 1.0f - (p + 1.0f) * 0.5f; break;
        case Triangle: w = p < 0.0f ? -p : p; break;
        case Sine: w = 0.5f + 2.0f * p * (1.0f - (p < 0.0f ? -p : p)); break;
        case Square: w = p < 0.0f ? 0.0f : 1.0f; break;
        case Random1: w = currentRandom; break;
        case Random2: w = currentRandom + (previousRandom - currentRandom) * (1.0f - p) * 0.5f; break;
        default: break;
        }
        output = fade * (w - 0.5f) * level + 0.5f;
        return output;
    }
};

} // namespace Fenn::Q7M::FM6
