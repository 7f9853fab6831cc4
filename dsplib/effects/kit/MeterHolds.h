#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP_Parent.h"

namespace Fenn::Q7M {

/** A level as the library's level meters hand it out: max(-100, dB) / 100 + 1, so 0 at
    -100 dB and below and 1 at full scale. */
inline float levelReading(float magnitude) noexcept
{
    return std::max(-100.0f, 20.0f * std::log10(magnitude)) * 0.01f + 1.0f;
}

/** A gain as the gain-reduction meters hand it out: dB / 100 within -1..+1 (-0.2 is 20 dB
    of reduction). */
inline float gainReading(float gain) noexcept
{
    return std::clamp(20.0f * std::log10(gain) * 0.01f, -1.0f, 1.0f);
}

/**
    A peak held for a level meter. The audio thread raises it; each read from the display
    hands it out and halves it, so the needle falls 6 dB per read once the sound stops.
    A broken sample (NaN) never enters it, and a held infinity is read once and dropped.
*/
struct PeakHold
{
    float held = 0.0f;

    void hear(float magnitude) noexcept { held = std::max(held, magnitude); }

    /** The reading of the held peak; the peak is halved. */
    float read() noexcept
    {
        const float reading = levelReading(held);
        held = std::isfinite(held) ? held * 0.5f : 0.0f;
        return reading;
    }

    void clear() noexcept { held = 0.0f; }
};

/**
    A PeakHold that a display on another thread reads while the audio thread raises it:
    both sides exchange the held value atomically, without a lock. The audio thread
    hears a block's peak once per block.
*/
class SharedPeakHold
{
public:
    void hear(float magnitude) noexcept
    {
        float now = held.load(std::memory_order_relaxed);
        while (magnitude > now && !held.compare_exchange_weak(now, magnitude, std::memory_order_relaxed))
        {
        }
    }

    /** The reading of the held peak; the peak is halved. */
    float read() noexcept
    {
        float now = held.load(std::memory_order_relaxed);
        while (!held.compare_exchange_weak(now, std::isfinite(now) ? now * 0.5f : 0.0f, std::memory_order_relaxed))
        {
        }
        return levelReading(now);
    }

    void clear() noexcept { held.store(0.0f, std::memory_order_relaxed); }

private:
    std::atomic<float> held{0.0f};
};

/**
    A gain held for a gain-reduction meter (1 = no change). The audio thread records
    gains by one of the two rules; each read hands the held gain out and moves it halfway
    back to 1, so the needle returns once the effect lets go.
*/
struct GainHold
{
    float held = 1.0f;

    /** Keeps the gain when it is further from 1 than the held one (compressors, shapers). */
    void hearFurthest(float gain) noexcept
    {
        if (std::abs(1.0f - gain) > std::abs(1.0f - held))
            held = gain;
    }

    /** Keeps the gain when it is lower than the held one (gates, limiters). */
    void hearLowest(float gain) noexcept { held = std::min(held, gain); }

    /** The reading of the held gain, a boost shown as such; the hold moves halfway to 1. */
    float read() noexcept
    {
        const float reading = gainReading(held);
        held = 1.0f + (held - 1.0f) * 0.5f;
        return reading;
    }

    /** The reading of the held gain, a boost shown as no reduction; the hold moves halfway to 1. */
    float readReduction() noexcept
    {
        const float reading = gainReading(std::min(1.0f, held));
        held = 1.0f + (held - 1.0f) * 0.5f;
        return reading;
    }
};

/** The four peak meters of a stereo effect: input and output, left and right. */
template <class Hold>
struct StereoPeaksOf
{
    Hold inputLeft, inputRight, outputLeft, outputRight;

    void hearInput(float left, float right) noexcept
    {
        inputLeft.hear(std::abs(left));
        inputRight.hear(std::abs(right));
    }

    void hearOutput(float left, float right) noexcept
    {
        outputLeft.hear(std::abs(left));
        outputRight.hear(std::abs(right));
    }

    void clear() noexcept
    {
        for (Hold* h : {&inputLeft, &inputRight, &outputLeft, &outputRight})
            h->clear();
    }

    /** The peak a display asks for by key ('imtl', 'imtr', 'omtl', 'omtr'); none for other keys. */
    Hold* find(std::uint32_t key) noexcept
    {
        if (key == kxFourCC("imtl"))
            return &inputLeft;
        if (key == kxFourCC("imtr"))
            return &inputRight;
        if (key == kxFourCC("omtl"))
            return &outputLeft;
        if (key == kxFourCC("omtr"))
            return &outputRight;
        return nullptr;
    }
};

/** Meters read on the audio thread's own time (or by hosts that serialise getData with process). */
using StereoPeaks = StereoPeaksOf<PeakHold>;
/** Meters a display on another thread reads while the audio thread runs. */
using SharedStereoPeaks = StereoPeaksOf<SharedPeakHold>;

/** getData's answer for a meter: the float handed out (size 4), or none (size 0). */
inline void* meterAnswer(float* value, std::size_t* size) noexcept
{
    if (size)
        *size = value ? sizeof(float) : 0;
    return value;
}

} // namespace Fenn::Q7M
