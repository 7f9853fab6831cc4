#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    The recent past of a monophonic voice as the pitch trackers read it: a full-rate
    ring of the input high-passed at 25 Hz, and a ring at a quarter of the rate,
    low-passed at 1200 Hz, for the period search. Both are written downward: the
    newest sample sits at the write index and delay d at write index + d (wrapping).
    One set of rings serves every AutoTuneVoice of its owner. Each ring is stored twice
    over, end to end, so that a run of up to its length in samples reads straight on.

    setup allocates (when the lengths change); push does not. Used on the thread that
    processes its owner.
*/
class PitchTrackRings
{
public:
    /** Rings of trunc(seconds x rate) and a quarter of that samples, each with two
        guard samples, cleared; coefficients for the rate. */
    void setup(float sampleRate, float seconds);

    /** Silences both rings, the filters and the decimation; keeps the sizes. */
    void clear() noexcept;

    /** One sample of the mono input (a finite value). */
    void push(float x) noexcept;
    /** count samples in turn, as count pushes do; the state stays in locals across them. */
    void push(const float* x, std::int32_t count) noexcept;
    /** As push, calling after(i) once sample i is in: an owner's own per-sample work
        runs beside the rings' filters in one loop. */
    template <class After>
    void push(const float* x, std::int32_t count, After&& after) noexcept;

    const float* full() const noexcept { return full_.get(); }
    std::int32_t fullLength() const noexcept { return fullLength_; }
    std::int32_t fullWrite() const noexcept { return fullWrite_; }
    const float* decimated() const noexcept { return decimated_.get(); }
    std::int32_t decimatedLength() const noexcept { return decimatedLength_; }
    std::int32_t decimatedWrite() const noexcept { return decimatedWrite_; }

    /** The full-rate sample d samples old (0: the newest), d held inside the ring. */
    float fullAt(std::int32_t d) const noexcept { return *from(full_.get(), fullLength_, fullWrite_, d); }
    /** The quarter-rate sample j samples old. */
    float decimatedAt(std::int32_t j) const noexcept
    {
        return *from(decimated_.get(), decimatedLength_, decimatedWrite_, j);
    }
    /** The full-rate samples from d samples old on: [k] is d + k old, for k < fullLength(). */
    const float* fullFrom(std::int32_t d) const noexcept { return from(full_.get(), fullLength_, fullWrite_, d); }
    /** The quarter-rate samples from j samples old on, as fullFrom. */
    const float* decimatedFrom(std::int32_t j) const noexcept
    {
        return from(decimated_.get(), decimatedLength_, decimatedWrite_, j);
    }

private:
    // The quarter-rate smoother's states below 1e-8 are noise floor and become 0.
    static float flushed(float x) noexcept { return std::abs(x) < 1e-8f ? 0.0f : x; }
    // The high-pass states are flushed far lower, only so that they never decay into
    // subnormal numbers through a long silence.
    static float flushedTiny(float x) noexcept { return std::abs(x) < 1e-15f ? 0.0f : x; }

    /** Where the sample age samples old sits in a ring written downward to write. */
    static const float* from(const float* ring, std::int32_t length, std::int32_t write, std::int32_t age) noexcept
    {
        std::int32_t r = age;
        if (r < 0 || r >= length)
        {
            r %= length;
            if (r < 0)
                r += length;
        }
        return ring + write + r;
    }

    std::unique_ptr<float[]> full_;
    std::unique_ptr<float[]> decimated_;
    std::int32_t fullCapacity_ = 0;
    std::int32_t decimatedCapacity_ = 0;
    std::int32_t fullLength_ = 0;
    std::int32_t decimatedLength_ = 0;
    std::int32_t fullWrite_ = 0;
    std::int32_t decimatedWrite_ = 0;
    float highPass_ = 0.0f; // one-pole coefficient of 25 Hz
    float lowPass_ = 0.0f;  // one-pole coefficient of 1200 Hz at the quarter rate
    float h1_ = 0.0f;
    float h2_ = 0.0f;
    float d1_ = 0.0f;
    float d2_ = 0.0f;
    float sum_ = 0.0f;
    std::int32_t phase_ = 0;
};

inline void PitchTrackRings::push(const float* x, std::int32_t count) noexcept
{
    push(x, count, [](std::int32_t) noexcept {});
}

template <class After>
inline void PitchTrackRings::push(const float* x, std::int32_t count, After&& after) noexcept
{
    float* const full = full_.get();
    float* const decimated = decimated_.get();
    const std::int32_t fullLength = fullLength_;
    const std::int32_t decimatedLength = decimatedLength_;
    const float highPass = highPass_;
    const float lowPass = lowPass_;
    float h1 = h1_;
    float h2 = h2_;
    float d1 = d1_;
    float d2 = d2_;
    float sum = sum_;
    std::int32_t phase = phase_;
    std::int32_t fullWrite = fullWrite_;
    std::int32_t decimatedWrite = decimatedWrite_;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Two one-pole stages taken off the input: a high-pass around 25 Hz.
        const float in = x[i];
        h1 = flushedTiny(h1 + (in - h1) * highPass);
        h2 = flushedTiny(h2 + (in - h1 - h2) * highPass);
        const float e = in - h1 - h2;
        if (--fullWrite < 0)
            fullWrite = fullLength - 1;
        full[fullWrite] = full[fullWrite + fullLength] = e;

        sum += e;
        if (++phase == 4)
        {
            // Every fourth sample: the mean of four, low-passed twice, into the quarter-rate ring.
            phase = 0;
            float a = sum * 0.25f;
            if (std::abs(sum) < 1e-8f)
                a = 0.0f;
            sum = 0.0f;
            d1 = flushed(d1 + (a - d1) * lowPass);
            d2 = flushed(d2 + (d1 - d2) * lowPass);
            if (--decimatedWrite < 0)
                decimatedWrite = decimatedLength - 1;
            decimated[decimatedWrite] = decimated[decimatedWrite + decimatedLength] = d2;
        }
        after(i);
    }
    h1_ = h1;
    h2_ = h2;
    d1_ = d1;
    d2_ = d2;
    sum_ = sum;
    phase_ = phase;
    fullWrite_ = fullWrite;
    decimatedWrite_ = decimatedWrite;
}

// Inline: owners push every sample.
inline void PitchTrackRings::push(float x) noexcept
{
    push(&x, 1);
}

} // namespace Fenn::Q7M
