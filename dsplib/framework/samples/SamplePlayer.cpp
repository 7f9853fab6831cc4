/*
 * Keeps the playback state of one Sample: start checks it, takes a reference if the player owns
 * its samples and primes the first frame, and stop gives the reference back. Pitch is read off the
 * held sample, so setPitch yields a zero increment while there is none.
 */
#include "dsplib/framework/samples/SamplePlayer.h"

#include <cmath>

#include "dsplib/framework/samples/Sample.h"

namespace Fenn::Q7M {

bool SamplePlayer::start(Sample* s, float semitones, float factor) noexcept
{
    // Checked before the sample is taken: a refused start holds no reference.
    if (s == nullptr || (s->bitDepth != 16 && s->bitDepth != 32) || s->getData() == nullptr || s->frames <= 0 ||
        s->channels <= 0 || s->getDataBytes() < s->channels * (s->bitDepth / 8))
        return false;
    if (ownsSample)
        s->retain();
    sample = s;
    position = -1;
    level = 1.0f;
    loopLength = s->loopLength;
    end = s->loopLength != 0 ? s->loopEnd : s->frames;
    invEnd = end != 0 ? 1.0f / static_cast<float>(end) : 1.0f;
    setPitch(semitones, factor);
    if (s->bitDepth == 16) {
        current0 = next0 = s->int16Data()[0] * 0x1p-15f;
        if (s->channels == 2)
            current1 = next1 = s->int16Data()[1] * 0x1p-15f;
    } else {
        current0 = next0 = s->floatData()[0];
        if (s->channels == 2)
            current1 = next1 = s->floatData()[1];
    }
    return true;
}

void SamplePlayer::setPitch(float semitones, float factor) noexcept
{
    const float rate = sample ? sample->sampleRate : 0.0f;
    // Twelve semitones give exp(0.693) = 2, so the speed doubles.
    increment = std::exp(semitones * 0.057762265f) * rate * factor;
    scaledIncrement = increment * rateFactor;
}

void SamplePlayer::setLooping(bool on) noexcept
{
    // A sample with no loop of its own repeats over its whole length.
    if (on && sample)
        loopLength = sample->loopLength != 0 ? sample->loopLength : end;
    else
        loopLength = 0;
}

bool SamplePlayer::advanceLoop() noexcept
{
    if (loopLength != 0) {
        // Stepping back by the length keeps the overshoot: 1003 with a loop of 100 becomes 903.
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

void SamplePlayer::stop() noexcept
{
    if (ownsSample && sample) {
        sample->release();
        sample = nullptr;
    }
    scaledIncrement = 0.0f;
    increment = 0.0f;
}

} // namespace Fenn::Q7M
