#pragma once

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

    /** Samples in use. */
    std::int32_t length() const noexcept { return length_; }

    /** The delay of the tap being faded in (the settled delay once the fade ended). */
    float currentDelay() const noexcept { return currentDelay_; }

private:
    float tap(float delay) const noexcept;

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

} // namespace Fenn::Q7M
