/*
 * Raises the pitch by writing the input into a ring at one frame per output frame and reading it
 * back at two. A voice owns the ring, the write index and the tap indices, all confined to the
 * first delaySize frames of a buffer of about one second. sizeBuffer fixes the buffer's length and
 * setParameter picks the region inside it; both follow a change with restartIndices, since indices
 * from a longer region would lie outside a shorter one. render relies on a region of at least one
 * frame that is shorter than the buffer, and carries the indices from block to block.
 */
#include "modules/effects/drive/GranularShifterEffect.h"

#include "framework/display/ValueTexts.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

// Module -----------------------------------------------------------------------------------------------

GranularShifterEffect::GranularShifterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

GranularShifterEffect::~GranularShifterEffect() = default;

std::string GranularShifterEffect::getParameterName(int index)
{
    switch (index)
    {
    case FadeRange: return "Fade Range";
    case DelaySize: return "Delay Size";
    case FourTaps: return "4 Taps";
    default: return ZntEffect::getParameterName(index);
    }
}

float GranularShifterEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case FadeRange:
    case DelaySize: return 0.5f;
    case FourTaps: return 1.0f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string GranularShifterEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case DelaySize: return Tamber::formatTime(delaySeconds(value));
    case FourTaps: return Tamber::formatOnOff(value);
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

// Voice ------------------------------------------------------------------------------------------------

GranularShifterEffect::Voice::Voice(GranularShifterEffect* module) : StereoVoice(module), shifter(module)
{
    // delaySize still has its initial 1 here, so the region is one frame long until "Delay Size"
    // is applied.
    sizeBuffer();
}

void GranularShifterEffect::Voice::sizeBuffer()
{
    // At least two frames whatever the rate, so that frames - 1 below still leaves a region of
    // one.
    const auto frames = static_cast<std::size_t>(std::max(shifter->getSampleRate(), 2.0f));
    // An unchanged rate keeps both the sound in the buffer and the running indices.
    if (frames == buffer.size())
        return;
    buffer.assign(frames, Frame{});
    // A lower rate can leave the buffer shorter than the old region: with 44100 frames a region of
    // 48480 is cut to 44099.
    delaySize = std::min<std::uint32_t>(delaySize, static_cast<std::uint32_t>(frames - 1));
    restartIndices();
}

void GranularShifterEffect::Voice::restartIndices() noexcept
{
    // The first write lands on the last slot and wraps to 0, where the first tap starts. A region
    // of 1000 gives write index 999 and taps at 0, 250, 500 and 750.
    writeIndex = delaySize - 1;
    taps[0] = 0;
    taps[1] = delaySize / 4;
    taps[2] = delaySize / 2;
    // Widened before multiplying, because three times a 32-bit size could wrap.
    taps[3] = 3 * static_cast<std::uint64_t>(delaySize) / 4;
}

void GranularShifterEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntVoice::setParameter(index, value, previous);
    if (index == FadeRange)
    {
        fadeRange = fadeRangeFor(value);
    }
    else if (index == DelaySize)
    {
        // At 48 kHz a value of 1 asks for about 48000 frames and gets 47999, the longest region
        // the buffer allows.
        const float frames = delaySeconds(value) * shifter->getSampleRate();
        const auto longest = static_cast<std::uint32_t>(buffer.size() - 1);
        // Not beyond the buffer, and at least one frame, so that the region never wraps by zero.
        delaySize = frames >= static_cast<float>(longest) ? longest
                    : frames >= 1.0f                      ? static_cast<std::uint32_t>(frames)
                                                          : 1u;
        restartIndices();
    }
}

void GranularShifterEffect::Voice::applyAllParameters()
{
    // The buffer comes first: "Delay Size" is limited by its length, so the old length would give
    // the wrong limit.
    sizeBuffer();
    ZntVoice::applyAllParameters();
}

void GranularShifterEffect::Voice::reset()
{
    std::fill(buffer.begin(), buffer.end(), Frame{});
    // The taps start where a new voice's do: the fades fall where they fall for a fresh one.
    restartIndices();
}

bool GranularShifterEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(delaySize >= 1 && delaySize < buffer.size());
    const float mix = getWorkingValue(DryWet);
    const bool fourTaps = getWorkingValue(FourTaps) > 0.5f;
    // Cut to whole frames: a region of 1000 and a share of 0.2595 give 259. At 0 no distance is
    // shorter, so the taps play at full gain and nothing is divided by zero.
    const auto fadeLength = static_cast<std::uint32_t>(static_cast<float>(delaySize) * fadeRange);
    // The indices and the buffer's start in locals for the block, where the taps read them.
    Frame* const ring = buffer.data();
    const std::uint64_t size = delaySize;
    std::uint64_t write = writeIndex;
    std::uint64_t tap1 = taps[0], tap2 = taps[1], tap3 = taps[2], tap4 = taps[3];
    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    for (int i = offset; i < offset + frames; ++i)
    {
        // Both inputs are copied before any output is written, so the two may share buffers.
        const float left = inLeft[i];
        const float right = inRight[i];
        ring[write] = Frame{left, right};
        // Advanced before the taps are read: their distance is then taken to the slot the next
        // input overwrites, which holds the oldest frame.
        write = next(write, size);

        float wetLeft, wetRight;
        if (fourTaps)
        {
            const Tap t1 = readTap(ring, tap1, write, size, fadeLength);
            const Tap t2 = readTap(ring, tap2, write, size, fadeLength);
            const Tap t3 = readTap(ring, tap3, write, size, fadeLength);
            const Tap t4 = readTap(ring, tap4, write, size, fadeLength);
            // The mean of the taps, each already a sum of two frames: a steady 0.1 at full gains
            // comes out as 0.2.
            wetLeft = (t1.left + t2.left + t3.left + t4.left) * 0.25f;
            wetRight = (t1.right + t2.right + t3.right + t4.right) * 0.25f;
        }
        else
        {
            // Taps 2 and 4 keep moving unheard, so that switching to four taps keeps the spacing.
            tap2 = next(next(tap2, size), size);
            tap4 = next(next(tap4, size), size);
            const Tap t1 = readTap(ring, tap1, write, size, fadeLength);
            const Tap t3 = readTap(ring, tap3, write, size, fadeLength);
            wetLeft = (t3.left + t1.left) * 0.5f;
            wetRight = (t3.right + t1.right) * 0.5f;
        }
        outLeft[i] = left + (wetLeft - left) * mix;
        outRight[i] = right + (wetRight - right) * mix;
    }
    writeIndex = write;
    taps[0] = tap1;
    taps[1] = tap2;
    taps[2] = tap3;
    taps[3] = tap4;
    return true;
}

} // namespace Znt
