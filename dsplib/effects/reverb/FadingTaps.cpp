#include "dsplib/effects/reverb/FadingTaps.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

std::int32_t FadingTaps::Set::longestDelay() const noexcept
{
    std::int32_t longest = 0;
    for (int j = 0; j < count; ++j)
        longest = std::max(longest, taps[static_cast<std::size_t>(j)].delay);
    return longest;
}

void FadingTaps::setRate(float sampleRate) noexcept
{
    fadeStep = 1.0f / std::max(1.0f, std::round(0.03f * sampleRate));
}

void FadingTaps::request(const Set& set) noexcept
{
    pending = set;
    pendingWaits = true;
}

void FadingTaps::jump() noexcept
{
    sets[heard] = pending;
    pendingWaits = false;
    fading = false;
}

void FadingTaps::startBlock() noexcept
{
    if (!pendingWaits || fading)
        return;
    sets[1 - heard] = pending;
    pendingWaits = false;
    fading = true;
    fadePosition = 0.0f;
}

std::int32_t FadingTaps::longestDelay() const noexcept
{
    std::int32_t longest = sets[heard].longestDelay();
    if (fading)
        longest = std::max(longest, sets[1 - heard].longestDelay());
    if (pendingWaits)
        longest = std::max(longest, pending.longestDelay());
    return longest;
}

void FadingTaps::sumSet(const Set& set, const LaneRing<2>& line, int n, float* out) noexcept
{
    using Pairs = VSimd<float, 4>;
    std::fill_n(out, 2 * n, 0.0f);
    for (int j = 0; j < set.count; ++j)
    {
        const Tap& tap = set.taps[static_cast<std::size_t>(j)];
        const Pairs gains = repeated(tap.gain);
        line.forEachPiece(tap.delay + n - 1, n, [&](const float* frames, std::int32_t count, std::int32_t first) {
            float* sum = out + 2 * first;
            std::int32_t f = 0;
            // Two frames a register; a frame left over alone.
            for (; f + 2 <= count; f += 2)
                (Pairs::load(sum + 2 * f) + Pairs::load(frames + 2 * f) * gains).store(sum + 2 * f);
            if (f < count)
                (Frame::loadPair(sum + 2 * f) + Frame::loadPair(frames + 2 * f) * tap.gain).storePair(sum + 2 * f);
        });
    }
}

void FadingTaps::sumRun(const LaneRing<2>& line, int n, float* out) noexcept
{
    sumSet(sets[heard], line, n, out);
    if (!fading)
        return;
    float to[2 * maxRun];
    sumSet(sets[1 - heard], line, n, to);
    for (int i = 0; i < n; ++i)
    {
        fadePosition = std::min(fadePosition + fadeStep, 1.0f);
        const Frame from = Frame::loadPair(out + 2 * i);
        (from + (Frame::loadPair(to + 2 * i) - from) * Frame(fadePosition)).storePair(out + 2 * i);
        if (fadePosition >= 1.0f)
        {
            // Faded: the rest of the run is the new set's alone.
            heard = 1 - heard;
            fading = false;
            std::copy(to + 2 * (i + 1), to + 2 * n, out + 2 * (i + 1));
            return;
        }
    }
}

} // namespace Fenn::Q7M
