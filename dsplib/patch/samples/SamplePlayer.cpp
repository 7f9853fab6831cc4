/*
 * Reads a sample at a variable speed, blending neighbouring frames and wrapping at the loop. start
 * places the cursor and caches the first frame, setPitch turns semitones into a step, and
 * nextFrame adds that step to fraction, reloading the cached frames once a whole frame has passed.
 * advanceLoop ends playback by setting level to 0, which nextFrame tests first; an owning player's
 * reference stays held until stop.
 */
#include "dsplib/patch/samples/SamplePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

bool SamplePlayer::start(Sample* s, float semitones, float factor) noexcept
{
    // Checked before the sample is taken: a refused start holds no reference.
    if (s == nullptr || (s->bitDepth != 16 && s->bitDepth != 32) || s->getData() == nullptr || s->frames <= 0 ||
        s->channels <= 0 || s->getDataBytes() < s->channels * (s->bitDepth / 8))
        return false;
    // Paired with the release in stop. An earlier sample's reference is not dropped here, so an
    // owning player needs stop before another start.
    if (ownsSample)
        s->retain();
    sample = s;
    // From -1 the first whole step lands on frame 0; until then nextFrame repeats the first frame,
    // since current and next are both loaded with it below.
    position = -1;
    fraction = 0.0f;
    level = 1.0f;
    loopLength = s->loopLength;
    end = s->loopLength != 0 ? s->loopEnd : s->frames;
    invEnd = end != 0 ? 1.0f / static_cast<float>(end) : 1.0f;
    setPitch(semitones, factor);
    if (s->bitDepth == 16)
    {
        current0 = next0 = s->int16Data()[0] * 0x1p-15f;
        if (s->channels == 2)
            current1 = next1 = s->int16Data()[1] * 0x1p-15f;
    }
    else
    {
        current0 = next0 = s->floatData()[0];
        if (s->channels == 2)
            current1 = next1 = s->floatData()[1];
    }
    return true;
}

void SamplePlayer::setPitch(float semitones, float factor) noexcept
{
    const float rate = sample ? sample->sampleRate : 0.0f;
    // 0.057762265 is ln 2 / 12: 12 semitones at 44100 Hz with factor 1 / 44100 give 2 frames per
    // output sample.
    increment = std::exp(semitones * 0.057762265f) * rate * factor;
    scaledIncrement = increment * rateFactor;
}

void SamplePlayer::setLooping(bool on) noexcept
{
    // end keeps its value from start, so with a sample's own loop turned off playback still stops
    // at loopEnd.
    if (on && sample)
        loopLength = sample->loopLength != 0 ? sample->loopLength : end;
    else
        loopLength = 0;
}

bool SamplePlayer::advanceLoop() noexcept
{
    if (loopLength != 0)
    {
        position -= loopLength;
        return true;
    }
    position = 0;
    scaledIncrement = 0.0f;
    level = 0.0f;
    increment = 0.0f;
    current0 = next0 = current1 = next1 = 0.0f;
    return false;
}

namespace {

/** Frame index's value of channel (0 or 1; a one-channel sample answers channel 0),
    the index held inside the sample. */
inline float frameValue(const Sample& s, std::int32_t index, std::int32_t channel) noexcept
{
    index = std::clamp(index, 0, s.frames - 1);
    const std::int32_t c = s.channels > 1 ? channel : 0;
    const std::size_t at =
        static_cast<std::size_t>(index) * static_cast<std::size_t>(s.channels) + static_cast<std::size_t>(c);
    return s.bitDepth == 16 ? s.int16Data()[at] * 0x1p-15f : s.floatData()[at];
}

} // namespace

bool SamplePlayer::nextFrame(float& left, float& right) noexcept
{
    if (sample == nullptr || level == 0.0f)
    {
        left = right = 0.0f;
        return false;
    }
    fraction += scaledIncrement;
    if (fraction >= 1.0f)
    {
        const float whole = std::floor(fraction);
        fraction -= whole;
        // The cap keeps the float-to-integer conversion in range at extreme steps.
        position += static_cast<std::int32_t>(std::min(whole, 1.0e9f));
        if (position >= end)
        {
            // Steps back by whole loops at once; a loop longer than the sample's end
            // (a damaged file) plays once instead of stepping before its first frame.
            if (loopLength > 0 && loopLength <= end)
            {
                // With end 100, loopLength 40 and position 105 this gives 60 + 5 % 40 = 65.
                position = end - loopLength + (position - end) % loopLength;
            }
            else
            {
                loopLength = 0;
                advanceLoop();
                left = right = 0.0f;
                return false;
            }
        }
        std::int32_t following = position + 1;
        // The last frame before end blends into the loop's first (end 100, loop 40: frame 99 into
        // 60); without a loop it is held.
        if (following >= end)
            following = loopLength != 0 ? following - loopLength : position;
        current0 = frameValue(*sample, position, 0);
        next0 = frameValue(*sample, following, 0);
        current1 = frameValue(*sample, position, 1);
        next1 = frameValue(*sample, following, 1);
    }
    left = current0 + (next0 - current0) * fraction;
    right = sample->channels > 1 ? current1 + (next1 - current1) * fraction : left;
    return true;
}

void SamplePlayer::stop() noexcept
{
    if (ownsSample && sample)
    {
        sample->release();
        // Cleared so that a second stop does not release again.
        sample = nullptr;
    }
    scaledIncrement = 0.0f;
    increment = 0.0f;
}

} // namespace Fenn::Q7M
