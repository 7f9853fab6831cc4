#pragma once

namespace Fenn::Q7M {

/** The J106's settings of one envelope: stage times in seconds, the sustain level 0..1
    and the curve bases of the attack, decay and release. */
struct J106EnvelopeTimes
{
    float attack = 0.0f;
    float sustain = 1.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float attackCurve = 0.99f;
    float decayCurve = 0.975f;
    float releaseCurve = 0.975f;
};

} // namespace Fenn::Q7M
