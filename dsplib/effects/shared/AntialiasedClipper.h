#pragma once

namespace Fenn::Q7M {

/**
    The state of an antialiased clipper: the polarity and magnitude of the last input
    and the clip threshold. The distortion effects and instruments that own one do
    the clipping inline on these fields.
*/
struct AntialiasedClipper
{
    float sign = 1.0f;       // 1 or -1: polarity of the last input
    float magnitude = 0.0f;  // |last input|
    float threshold = 0.0f;

    void reset(float clipThreshold, float lastInput) noexcept
    {
        threshold = clipThreshold;
        sign = lastInput < 0.0f ? -1.0f : 1.0f;
        magnitude = lastInput < 0.0f ? -lastInput : lastInput;
    }
};

} // namespace Fenn::Q7M
