#pragma once

#include <cstdint>
#include <cmath>

#include "dspblocks/oscillators/BandLimitedImpulseTable.h"

namespace Fenn::Q7M {

/**
    The 16-sample look-ahead ring the AnaloguePoly oscillators add band-limited impulses
    into: an impulse placed e samples in the past (0..1) spreads its 16 taps over the
    slots from the current one on, so every waveform event sounds about 8 samples later
    and between samples. Reading takes the current slot, clears it and moves on.
    Used on the voice's audio thread.
*/
struct AnaloguePolyImpulseRing
{
    std::int32_t index = 0;
    float slots[16] = {};

    /** Empties the ring. */
    void clear() noexcept
    {
        index = 0;
        for (float& s : slots)
            s = 0.0f;
    }

    /** Adds an impulse of amplitude a at position e; amplitudes of at most 0.001 add nothing. */
    void add(float e, float a) noexcept
    {
        if (std::fabs(a) <= 0.001f)
            return;
        e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
        const float x = 64.0f * e;
        std::int32_t i = static_cast<std::int32_t>(x);
        float f = x - static_cast<float>(i);
        // e = 1 is the last phase fully interpolated: the read stays inside the table.
        if (i > 63)
        {
            i = 63;
            f = 1.0f;
        }
        const float* t = bandLimitedImpulseTable.data();
        for (std::int32_t n = 0; n < 16; ++n)
        {
            const float k0 = t[i + 64 * n];
            const float k = k0 + (t[i + 64 * n + 1] - k0) * f;
            slots[(index + n) & 15] += a == 1.0f ? k : a * k;
        }
    }

    /** The current slot's value; the slot is cleared and the ring advances. */
    float read() noexcept
    {
        const float v = slots[index];
        slots[index] = 0.0f;
        index = (index + 1) & 15;
        return v;
    }
};

} // namespace Fenn::Q7M
