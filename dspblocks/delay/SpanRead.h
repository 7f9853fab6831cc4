#pragma once

namespace Fenn::Q7M {

/**
    The read of a slowed or sped-up playback from a sample ring: the signal over a span
    of s samples starting f samples past a[0] (0 <= f < 1), as the slice effects take it.
    Within one sample step it is twice the linear reading at the span's middle; a span
    that crosses a[1] weighs a[0], a[1] and a[2] by how much of each it covers. Either
    way the result carries twice the signal level, which the owner's wet gain halves.
    Reads a[0] to a[2].
*/
inline float spanRead(const float* a, float f, float s) noexcept
{
    if (f + s <= 1.0f)
        return 2.0f * (a[0] + (a[1] - a[0]) * (f + 0.5f * s));
    return a[0] * (1.0f - f) + a[1] * (2.0f - s) + a[2] * (f + s - 1.0f);
}

} // namespace Fenn::Q7M
