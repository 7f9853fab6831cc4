#pragma once

#include <algorithm>

namespace Fenn::Q7M {

/**
    A section's design frequency held just below Nyquist. The library's voicings name
    corners up to 20 kHz; at a stream rate below 40 kHz the cookbook designs would turn
    such a corner into an unstable section. Without a rate the frequency is kept.
*/
inline float heldBelowNyquist(float hz, float sampleRate) noexcept
{
    return sampleRate > 0.0f ? std::min(hz, 0.49f * sampleRate) : hz;
}

} // namespace Fenn::Q7M
