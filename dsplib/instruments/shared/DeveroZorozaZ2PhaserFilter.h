#pragma once

namespace Fenn::Q7M {

/**
    The eight-stage all-pass phaser that DeveroZorozaZ2's voice offers as a filter model
    (one per channel): two chains of four first-order all-passes sharing one coefficient,
    feedback from the eighth stage into the second chain through a DC blocker and a gain
    follower that holds the feedback signal within ±1. The owner sets the coefficients.
    Plain value type on the owner's audio thread.
*/
struct DeveroZorozaZ2PhaserFilter
{
    /** One sample; answers the eighth stage's output. */
    float process(float x) noexcept;

    float coefficient = 0.0f; ///< all-pass coefficient of all eight stages
    float feedbackAmount = 0.0f;
    float previousInput = 0.0f;
    float stateA[4] = {};
    float previousMiddle = 0.0f;
    float stateB[4] = {};
    float feedback = 0.0f;
    float dcState = 0.0f;
    float dcCoefficient = 0.0f;
    float levelCoefficient[2] = {}; ///< [0] toward a higher gain, [1] toward a lower one
    float level = 1.0f;
};

} // namespace Fenn::Q7M
