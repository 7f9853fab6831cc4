#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    The two lines of the five-tap delays and everything that runs on them. The feedback
    line carries the input and the feedback that is read at one tap ("From"), filtered
    and injected at another point ("To"); the clean line carries the input alone, so
    that only taps after the injection point repeat. Each tap changes time or gains by
    a short crossfade of its own; From and To crossfade together.

    Gains: output channels a tap feeds (2: left, right; 5: front left, front right, rear
    left, rear right, centre). Offsets are in samples behind the write index.

    prepare allocates; the rest runs on the audio thread or between its blocks.
*/
template <int Gains>
class MultiTapLines
{
public:
    static constexpr int numTaps = 5;
    using TapGains = std::array<float, Gains>;

    struct Tap
    {
        std::int64_t offset = 0;   ///< offset in use
        std::int64_t next = 0;     ///< offset being faded to
        std::int64_t pending = -1; ///< offset waiting for the next crossfade; -1 none
        TapGains gains{};          ///< gains in use
        TapGains targetGains{};    ///< gains being faded to
        TapGains pendingGains{};   ///< gains waiting with the pending offset
        float position = 0.0f;     ///< crossfade position, 0 idle
    };

    /** Both lines sized to `samples` (reallocated only when that changes) and cleared. Allocates. */
    void prepare(std::int32_t samples);

    /** Samples per line; 0 without lines. */
    std::int32_t length() const noexcept { return lineLength; }

    /** Everything at its target at once (set-up and rest): From and To, the feedback and dry
        gains, every tap's waiting offset and gains; the write gain takes `writeGain`. */
    void settle(float writeGain) noexcept;

    /** A new offset and gains for a tap, taken up by its next crossfade. */
    void setTap(int tap, std::int64_t offset, const TapGains& gains) noexcept
    {
        Tap& t = taps[static_cast<std::size_t>(tap)];
        t.pending = offset;
        t.pendingGains = gains;
    }

    /**
        One block: the input channels summed and filtered into both lines, the feedback
        loop, the dry signal (dry x each channel) and the taps into the first `channels`
        outputs. Inputs and outputs are read and written from `offset`; numSamples at most
        the stream's block size (the lines hold four seconds plus a block).
    */
    void process(const float* const* inputs, float* const* outputs, int channels, std::int64_t offset,
                 std::int64_t numSamples, float smoothingStep) noexcept;

    std::int64_t fromTarget = 0; ///< where the feedback is read
    std::int64_t toTarget = 0;   ///< where it is injected (0: the input)
    float feedbackTarget = 0.0f;
    float dryTarget = 1.0f;
    float lowCutCoefficient = 0.0f;
    float highCutCoefficient = 1.0f; ///< 1 leaves the high cut open

    const Tap& tap(int k) const noexcept { return taps[static_cast<std::size_t>(k)]; }
    std::int64_t currentTo() const noexcept { return toCurrent; }
    std::int64_t currentFrom() const noexcept { return fromCurrent; }

private:
    void runTap(Tap& tap, float* const* outputs, int channels, std::int64_t offset, std::int64_t n, std::int32_t start,
                float smoothingStep) noexcept;

    std::unique_ptr<float[]> feedbackLine;
    std::unique_ptr<float[]> cleanLine;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0; ///< counting down

    std::int64_t fromCurrent = 0;
    std::int64_t fromNext = 0;
    std::int64_t toCurrent = 0;
    std::int64_t toNext = 0;
    float routePosition = 0.0f;

    float feedback = 0.0f;
    float dry = 1.0f;
    float writeGain = 0.0f;

    float inputHigh = 0.0f;
    float inputLow = 0.0f;
    float feedbackHigh = 0.0f;
    float feedbackLow = 0.0f;

    std::array<Tap, numTaps> taps;
};

extern template class MultiTapLines<2>;
extern template class MultiTapLines<5>;

} // namespace Fenn::Q7M
