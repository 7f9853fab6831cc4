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

    /** Samples in use. */
    std::int32_t length() const noexcept { return length_; }

    /** The delay of the tap being faded in (the settled delay once the fade ended). */
    float currentDelay() const noexcept { return currentDelay_; }

private:
    float tap(float delay) const noexcept { return tap(delay, writeIndex_); }
    float tap(float delay, std::int32_t writeIndex) const noexcept;

    std::unique_ptr<float[]> buffer_;
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    std::int32_t writeIndex_ = 0;
    float currentDelay_ = 0.0f;
    float targetDelay_ = 0.0f;
    float previousDelay_ = 0.0f;
    float position_ = 1.0f;  // weight of the current tap, 0..1
    float step_ = 0.0f;      // per sample: one crossfade every 20 ms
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

inline float CrossfadeDelay::process(float x, float delaySamples) noexcept
{
    if (length_ <= 0)
        return 0.0f;
    assert(writeIndex_ >= 0 && writeIndex_ < length_);

    targetDelay_ = delaySamples;
    position_ += step_;
    if (position_ > 1.0f)
    {
        position_ = 0.0f;
        previousDelay_ = currentDelay_;
        currentDelay_ = delaySamples;
    }
    buffer_[static_cast<std::size_t>(writeIndex_)] = x;
    float out;
    if (previousDelay_ == currentDelay_)
    {
        // Settled: both taps read the same sample, and a zero delay reads x itself
        // (the write index is exact in a float below 2^24). The fade's arithmetic
        // stays, so the samples do not change.
        const float t = currentDelay_ == 0.0f && length_ <= (1 << 24) ? x : tap(currentDelay_);
        out = (1.0f - position_) * t + position_ * t;
    }
    else
        out = (1.0f - position_) * tap(previousDelay_) + position_ * tap(currentDelay_);
    if (++writeIndex_ >= length_)
        writeIndex_ = 0;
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
    // process's steps with the fade's state in locals: the buffer's stores cannot
    // alias them, so they stay in registers across the run.
    float* const buffer = buffer_.get();
    const float step = step_;
    const bool zeroReadsInput = length_ <= (1 << 24);
    float position = position_;
    float previous = previousDelay_;
    float current = currentDelay_;
    std::int32_t write = writeIndex_;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const float x = samples[i];
        position += step;
        if (position > 1.0f)
        {
            position = 0.0f;
            previous = current;
            current = delaySamples;
        }
        buffer[static_cast<std::size_t>(write)] = x;
        if (previous == current)
        {
            const float t = current == 0.0f && zeroReadsInput ? x : tap(current, write);
            samples[i] = (1.0f - position) * t + position * t;
        }
        else
            samples[i] = (1.0f - position) * tap(previous, write) + position * tap(current, write);
        if (++write >= length_)
            write = 0;
    }
    targetDelay_ = delaySamples;
    position_ = position;
    previousDelay_ = previous;
    currentDelay_ = current;
    writeIndex_ = write;
}

} // namespace Fenn::Q7M
