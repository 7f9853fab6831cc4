#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    A delay tap that follows a moving delay request without the pitch change of a
    moving read head: every 20 ms it settles on the delay last requested and
    crossfades linearly from the tap it had to the new one. A constant request thus
    becomes a plain delay once the first crossfade has ended. Used by the vocal
    harmonizer for its voice delays.

    setup allocates (when the length changes); process does not. Delays are held
    within the line (0 .. length - 1 samples); before setup the output is 0.
*/
class CrossfadeDelay
{
public:
    CrossfadeDelay() noexcept = default;

    /**
        A line of trunc(seconds x sampleRate) samples, cleared. A new buffer is made
        only when that length changes. The next process call starts a 20 ms crossfade
        from the delay in use to the one it requests.
    */
    void setup(float sampleRate, float seconds);

    /** Silences the line and restarts the crossfade as setup does. */
    void clear() noexcept;

    /** Writes x and reads the crossfaded taps for a delay of delaySamples (0 reads x). */
    float process(float x, float delaySamples) noexcept;

    /** process of count samples in place, all with the same request: the same outputs. */
    void process(float* samples, std::int32_t count, float delaySamples) noexcept;

    /**
        process of count samples in place for each of four lines (lines[v] on samples[v],
        with request delays[v]): the same outputs as four calls.
    */
    static void processFour(CrossfadeDelay* lines, float* const* samples, std::int32_t count,
                            const float* delays) noexcept;

    /** Samples in use. */
    std::int32_t length() const noexcept { return length_; }

    /** The delay of the tap being faded in (the settled delay once the fade ended). */
    float currentDelay() const noexcept { return currentDelay_; }

private:
    /** The fade's moving state, held in locals across a run. */
    struct Fade
    {
        float position;
        float previous;
        float current;
        std::int32_t write;
    };

    Fade fade() const noexcept { return {position_, previousDelay_, currentDelay_, writeIndex_}; }
    void keep(const Fade& f, float delaySamples) noexcept;
    /** One sample: writes x, reads the taps, moves the fade on (length_ > 0). */
    float step(Fade& f, float x, float delaySamples) noexcept;
    float tap(float delay, std::int32_t writeIndex) const noexcept;

    std::unique_ptr<float[]> buffer_;
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    std::int32_t writeIndex_ = 0;
    float currentDelay_ = 0.0f;
    float targetDelay_ = 0.0f;
    float previousDelay_ = 0.0f;
    float position_ = 1.0f; // weight of the current tap, 0..1
    float step_ = 0.0f;     // per sample: one crossfade every 20 ms
};

// Inline: the harmonizer calls it for every voice and sample.
inline float CrossfadeDelay::tap(float delay, std::int32_t writeIndex) const noexcept
{
    // Held within the line: a longer delay would wrap once and still read outside it.
    const float limit = static_cast<float>(length_ - 1);
    const float d = delay >= 0.0f ? std::min(delay, limit) : 0.0f;
    auto index = static_cast<std::int32_t>(static_cast<float>(writeIndex) - d);
    if (index < 0)
        index += capacity_;
    return buffer_[static_cast<std::size_t>(index)];
}

inline float CrossfadeDelay::step(Fade& f, float x, float delaySamples) noexcept
{
    f.position += step_;
    if (f.position > 1.0f)
    {
        f.position = 0.0f;
        f.previous = f.current;
        f.current = delaySamples;
    }
    buffer_[static_cast<std::size_t>(f.write)] = x;
    float out;
    if (f.previous == f.current)
    {
        // Settled: both taps read the same sample, and a zero delay reads x itself
        // (the write index is exact in a float below 2^24). The fade's arithmetic
        // stays, so the samples do not change.
        const float t = f.current == 0.0f && length_ <= (1 << 24) ? x : tap(f.current, f.write);
        out = (1.0f - f.position) * t + f.position * t;
    }
    else
        out = (1.0f - f.position) * tap(f.previous, f.write) + f.position * tap(f.current, f.write);
    if (++f.write >= length_)
        f.write = 0;
    return out;
}

inline void CrossfadeDelay::keep(const Fade& f, float delaySamples) noexcept
{
    targetDelay_ = delaySamples;
    position_ = f.position;
    previousDelay_ = f.previous;
    currentDelay_ = f.current;
    writeIndex_ = f.write;
}

inline float CrossfadeDelay::process(float x, float delaySamples) noexcept
{
    if (length_ <= 0)
        return 0.0f;
    assert(writeIndex_ >= 0 && writeIndex_ < length_);
    Fade f = fade();
    const float out = step(f, x, delaySamples);
    keep(f, delaySamples);
    return out;
}

inline void CrossfadeDelay::process(float* samples, std::int32_t count, float delaySamples) noexcept
{
    if (count <= 0)
        return;
    if (length_ <= 0)
    {
        std::fill_n(samples, count, 0.0f);
        return;
    }
    // The fade's state in locals: the buffer's stores cannot alias them, so they stay
    // in registers across the run.
    Fade f = fade();
    for (std::int32_t i = 0; i < count; ++i)
        samples[i] = step(f, samples[i], delaySamples);
    keep(f, delaySamples);
}

} // namespace Fenn::Q7M
