#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/ClearRequest.h"

namespace Fenn::Q7M {

/**
    The core of the library's echoes: the interleaved stereo line of the delay, dynamic,
    final and valve delays, the tempo-locked times and the mix law the echoes share, and
    the way they change time without a click: each tap reads at whole
    samples, and a new time is reached by a crossfade from the read positions in use
    ("old") to the ones requested ("new") while the echo's gains glide along.

    Frames are interleaved, left at even and right at odd indices; a read offset counts
    floats back from the write index: 2 nL reads the left value written nL frames ago,
    2 nR - 1 the right value written nR frames ago. An offset of 0 (or -1) reads the
    slot about to be written, the full line length.

    prepare allocates; everything else runs on the audio thread or between its blocks.
    The owner serialises all calls.
*/
class StereoEchoLine
{
public:
    /** Gains that glide with a crossfade (a Delay's width term, a valve delay's cross term). */
    struct Gains
    {
        float wet = 0.0f;
        float dry = 1.0f;
        float feedbackLeft = 0.0f;
        float feedbackRight = 0.0f;
        float spread = 0.0f;

        /** Per-sample steps from current that arrive at target when the crossfade ends. */
        static Gains stepsTowards(const Gains& target, const Gains& current, float k) noexcept
        {
            return {(target.wet - current.wet) * k, (target.dry - current.dry) * k,
                    (target.feedbackLeft - current.feedbackLeft) * k,
                    (target.feedbackRight - current.feedbackRight) * k, (target.spread - current.spread) * k};
        }
    };

    /** The dry and the wet gain of a mix control. */
    struct Mix
    {
        float dry;
        float wet;
    };

    /** The echoes' mix law for a Mix of v: dry 1 - v², wet 2 v - v² (both 0.75 at the centre). */
    static Mix mixFor(float v) noexcept { return {1.0f - v * v, 2.0f * v - v * v}; }

    /** 2 x trunc(seconds x rate) floats, or 0 for a rate that gives no line. */
    static std::int32_t floatsFor(float seconds, float sampleRate) noexcept;

    /** Whole samples of a delay, held inside 0 .. maxSamples (only the int range without a line). */
    static std::int32_t wholeSamples(float samples, std::int32_t maxSamples) noexcept;

    /**
        The two tap times of a base time T and a normalised left/right ratio x: r = 1.010101 x
        below 0.495, 0.5 up to 0.505 (a dead zone), 1 - 1.010101 (1 - x) above; the longer
        side keeps T and the other shrinks to T/2 at the ends of the range.
    */
    static void ratioSamples(float base, float x, std::int32_t maxSamples, std::int32_t& left,
                             std::int32_t& right) noexcept;

    /** After a block the echo wrote: while the input is silent, the tail restarts as long
        as the output (its first `channels` channels) is still heard: the echo rings on. */
    static void ringOn(const kxStereoBlock& io, std::int64_t& tailRemaining, std::int64_t tailLength,
                       int channels = 2) noexcept
    {
        if (io.inputSilent() && !io.outputSilent(channels))
            tailRemaining = tailLength;
    }

    /**
        The silence rule of the final and valve delays, applied at every block: the tail
        restarts while the input plays and runs down while it is flagged silent; once it
        has run out the output is flagged silent, and the block is skipped unless a
        crossfade is pending (which then runs to its end). Answers whether to process.
    */
    static bool keepsRunning(std::uint64_t& flags, std::int64_t& tailRemaining, std::int64_t tailLength,
                             std::int64_t numSamples, bool crossfadePending) noexcept;

    /** Sizes the line to `floats` (reallocating only when that changes) and clears it. Allocates. */
    void prepare(std::int32_t floats);

    /** Zeroes the line (the write index stays). */
    void clear() noexcept;

    /** Write index 0, old and new offsets at the targets, no crossfade, counters 0 and the
        write gain at 0, so that the line's input fades in. */
    void settle() noexcept;

    /** A tempo-locked time in samples: beats at samplesPerBeat; one longer than the line
        drops by octaves until it fits. */
    float beatSamples(double samplesPerBeat, double beats) const noexcept;

    /** Without a line (a stream without a rate) the input passes dry and the output counts
        as written; answers whether it did. */
    bool passesDry(const kxStereoBlock& io) const noexcept
    {
        if (lineLength != 0)
            return false;
        io.passDry();
        io.markSounding();
        return true;
    }

    /** The start of a block of an echo that can be cleared and keeps the silence rule of
        keepsRunning (the final and valve delays): a raised clear empties the line, and
        without a line the input passes dry. Answers whether to process. */
    bool startBlock(const kxStereoBlock& io, ClearRequest& clearRequest, std::int64_t& tailRemaining,
                    std::int64_t tailLength) noexcept
    {
        if (clearRequest.take())
            clear();
        if (passesDry(io))
            return false;
        return keepsRunning(io.flags(), tailRemaining, tailLength, io.size(), crossfadePending());
    }

    /** Floats in the line (two per frame); 0 without a line. */
    std::int32_t length() const noexcept { return lineLength; }

    /** Requests new read offsets, in floats. */
    void setTargets(std::int32_t left, std::int32_t right) noexcept
    {
        targetLeft = left;
        targetRight = right;
    }

    /** Crosswise (ping-pong): the left tap reads the right line at `right`, the right tap
        the left line one sample sooner, so every echo changes sides. */
    void setCrosswiseTargets(std::int32_t right) noexcept
    {
        std::int32_t rightRead = right - 1;
        if (rightRead < -1)
            rightRead += lineLength;
        setTargets(right, rightRead);
    }

    /** Requests new tap times in frames (offsets 2 nL and 2 nR - 1). */
    void setTargetSamples(std::int32_t left, std::int32_t right) noexcept { setTargets(2 * left, 2 * right - 1); }

    /** A change that the next crossfade takes up. */
    void markChanged() noexcept { ++changeCounter; }

    /** Whether this block crossfades: a change is waiting or a crossfade is under way. */
    bool crossfadePending() const noexcept { return changeCounter != takenCounter || fade != 0.0f; }

    /**
        Sets a crossfading block up and answers its per-sample step: the smoothing step, or
        less so that the crossfade ends exactly at the end of this block. A crossfade that
        starts takes the waiting change and the target offsets as its new ones; a change
        arriving later waits for the next crossfade. numSamples must be above 0.
    */
    float beginCrossfade(std::int64_t numSamples, float smoothingStep) noexcept;

    /** After a crossfading block: once the fade is past 0.99 the new offsets become the
        ones in use; answers whether that happened. */
    bool endCrossfade() noexcept;

    /** The write gain's per-sample step for a block: a fraction of the distance to 1, which
        snaps to 1 (step 0) once it is below 1e-6. */
    float writeGainStep(float smoothingStep) noexcept;

    /** The line value `offset` floats behind the write index, wrapped. */
    float read(std::int32_t offset) const noexcept
    {
        std::int32_t index = writeIndex - offset;
        if (index < 0)
            index += lineLength;
        return line[static_cast<std::size_t>(index)];
    }

    /** Both taps at the offsets in use, or, crossfading, blended from them to the new ones by p. */
    template <bool Crossfading>
    void readTaps(float p, float& left, float& right) const noexcept
    {
        left = read(oldLeft);
        right = read(oldRight);
        if constexpr (Crossfading)
        {
            left += (read(newLeft) - left) * p;
            right += (read(newRight) - right) * p;
        }
    }

    /** The frame at the write index: [0] left, [1] right. */
    float* frame() noexcept { return line.get() + writeIndex; }

    /** The storage and the write index, for a block run that keeps the index in a register. */
    float* data() noexcept { return line.get(); }
    std::int32_t writePosition() const noexcept { return writeIndex; }
    void moveWritePosition(std::int32_t index) noexcept { writeIndex = index; }

    /** The write index moves one frame on. */
    void advance() noexcept
    {
        writeIndex += 2;
        if (writeIndex >= lineLength)
            writeIndex = 0;
    }

    std::int32_t targetLeft = 0; ///< read offsets requested
    std::int32_t targetRight = -1;
    std::int32_t oldLeft = 0; ///< read offsets in use
    std::int32_t oldRight = -1;
    std::int32_t newLeft = 0; ///< read offsets being faded to
    std::int32_t newRight = -1;
    float fade = 0.0f;      ///< crossfade position, 0 idle, rising to 1
    float writeGain = 0.0f; ///< fades the line's input in after a reset

private:
    std::unique_ptr<float[]> line;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0; ///< even
    std::int32_t changeCounter = 0;
    std::int32_t takenCounter = 0;
};

} // namespace Fenn::Q7M
