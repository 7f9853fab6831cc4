#pragma once

namespace Fenn::Q7M {

/**
    The modulation effects' cheap fractional read: two linear reads half a sample
    apart, at f and f + 0.5 samples past p[0], summed (so a read carries twice the
    signal). Its slight treble loss is made up by a first-order lift in the owner.
    Stride is the distance between successive samples (2 in an interleaved stereo
    line); the read touches p[0] to p[2 × Stride].
*/
template <int Stride = 1>
inline float pairedLinearReads(const float* p, float f) noexcept
{
    const float a = p[0] + (p[Stride] - p[0]) * f;
    // Half the reads step past the next sample: chosen without a branch, which the
    // sweeping fraction would mispredict half the time.
    const float g = f + 0.5f;
    const bool past = g > 1.0f;
    const float h = g - static_cast<float>(past);
    p += past ? Stride : 0;
    const float b = p[0] + (p[Stride] - p[0]) * h;
    return a + b;
}

} // namespace Fenn::Q7M
