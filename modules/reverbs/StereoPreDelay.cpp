#include "modules/reverbs/StereoPreDelay.h"

#include "dspblocks/delay/TappedDelayLine.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Znt {

StereoPreDelay::StereoPreDelay()
{
    ring.prepare(static_cast<std::int32_t>(length) - 2);
}

void StereoPreDelay::setDistance(float samples) noexcept
{
    const std::uint32_t requested = TappedDelayLine::wholeDistance(samples);
    // The line's first setting changed its main delay from the full length: a mute too.
    if (!configured || requested != distance)
        muteCountdown = muteFrames;
    configured = true;
    distance = requested;
}

void StereoPreDelay::process(const float* left, const float* right, float* outLeft, float* outRight,
                             int frames) noexcept
{
    int i = 0;
    for (; i < frames && muteCountdown != 0; ++i, --muteCountdown)
    {
        // Muted: zeros are written and the filters rest.
        ring.write(Frame(0.0f));
        outLeft[i] = 0.0f;
        outRight[i] = 0.0f;
    }
    if (i == frames)
        return;
    if (readsAhead(frames - i))
    {
        readAhead(outLeft + i, outRight + i, frames - i);
        Writer writer(*this);
        for (; i < frames; ++i)
            writer.write(left[i], right[i]);
        return;
    }
    // Each frame's write, then its read (which may be of that frame).
    Writer writer(*this);
    for (; i < frames; ++i)
    {
        writer.write(left[i], right[i]);
        writer.tap().store(outLeft[i], outRight[i]);
    }
}

void StereoPreDelay::readAhead(float* outLeft, float* outRight, int frames) const noexcept
{
    // The frames to come read what was written distance frames before each of them: the
    // first of them distance - 1 frames before the last one written.
    using Quad = VSimd<float, 4>;
    ring.forEachPiece(static_cast<std::int32_t>(distance) - 1, frames,
                      [&](const float* from, std::int32_t count, std::int32_t first) {
                          float* toLeft = outLeft + first;
                          float* toRight = outRight + first;
                          std::int32_t f = 0;
                          // Four frames at a time: two vectors of left and right pairs,
                          // parted into the channels.
                          for (; f + 4 <= count; f += 4)
                          {
                              const Quad a = undamped(Quad::load(from + 2 * f));
                              const Quad b = undamped(Quad::load(from + 2 * f + 4));
                              evenLanes(a, b).store(toLeft + f);
                              oddLanes(a, b).store(toRight + f);
                          }
                          for (; f < count; ++f)
                          {
                              toLeft[f] = undamped(from[2 * f]);
                              toRight[f] = undamped(from[2 * f + 1]);
                          }
                      });
}

void StereoPreDelay::keep(Fenn::Q7M::LaneRing<2>::Cursor at, Frame state) noexcept
{
    ring.keep(at);
    state.store(stateLeft, stateRight);
}

void StereoPreDelay::clear() noexcept
{
    ring.clear();
    distance = length - 1;
    muteCountdown = 0;
    configured = false;
    setDamping(0.0f);
    stateLeft = stateRight = 0.0f;
}

} // namespace Znt
