/*
 * Turns source values and slot amounts into an additive and a multiplicative term for each
 * modulation target. evaluate first puts the terms at 0 and 1, then takes each usable slot's
 * source through shape, the range and the polarity into its target. Slots that share a target
 * accumulate, and no state is kept between calls.
 */
#include "dsplib/instruments/fm6/FM6Matrix.h"

#include <cmath>
#include <initializer_list>

namespace Fenn::Q7M::FM6 {

float FM6Matrix::shape(std::int32_t shaper, float x) noexcept
{
    switch (shaper)
    {
    case 1: return x * x;
    case 2: return x * x * x;
    case 3: return 1.0f - (1.0f - x) * (1.0f - x);
    case 4: return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
    case 5: return std::sqrt(x);
    case 6: return std::cbrt(x);
    case 7: return (3.0f - 2.0f * x) * x * x;
    case 8:
    {
        const float y = (3.0f - 2.0f * x) * x * x;
        return (3.0f - 2.0f * y) * y * y;
    }
    case 9: return x < 0.25f ? 1.0f : 0.0f;
    case 10: return x < 0.5f ? 1.0f : 0.0f;
    case 11: return x < 0.75f ? 1.0f : 0.0f;
    case 12: return x >= 0.25f && x < 0.5f ? 1.0f : 0.0f;
    case 13: return x >= 0.5f && x < 0.75f ? 1.0f : 0.0f;
    case 14: return x >= 0.75f ? 1.0f : 0.0f;
    default: return x;
    }
}

void FM6Matrix::evaluate(const float* sources, const float* amounts, float* modAdd, float* modMul, bool full,
                         bool noteStartOnly, float* displayInputs) const noexcept
{
    const std::int32_t limit = full ? numTargets : partialLimit;
    for (std::int32_t i = 0; i < limit; ++i)
    {
        modAdd[i] = 0.0f;
        modMul[i] = 1.0f;
    }
    if (!full)
        for (std::int32_t i : {217, 218})
        {
            modAdd[i] = 0.0f;
            modMul[i] = 1.0f;
        }
    for (std::int32_t s = 0; s < numSlots; ++s)
    {
        const Slot& slot = slots[s];
        if (!slot.enabled || slot.source <= 0 || slot.source >= numSources)
            continue;
        const std::int64_t t = slot.target;
        // Accepts just the targets whose terms were reset above; any other would pile up on values
        // left from an earlier evaluation.
        if (t < 0 || !(t < limit || t == 217 || t == 218))
            continue;
        if (noteStartOnly && !isNoteStartSource(slot.source))
            continue;
        const float h = sources[slot.source];
        // Blends raw and shaped input: a shaping amount of 0 gives h, 1 the full curve.
        const float shaped = h + (shape(slot.shaper, h) - h) * slot.shapingAmount;
        if (displayInputs)
            displayInputs[s] = shaped;
        const float l = slot.rangeMin + (slot.rangeMax - slot.rangeMin) * shaped;
        const float a = amounts[s];
        switch (slot.polarity)
        {
        case Unipolar: modMul[t] *= 1.0f + a * (l - 1.0f); break;
        // With a * l = 0.6 the terms become add 0.2 and mul 0.6, so value * mul + add keeps 0.5 at
        // 0.5.
        case BipolarScaled:
            modAdd[t] += (1.0f - a * l) * 0.5f;
            modMul[t] *= a * l;
            break;
        case UnipolarReverse:
            modAdd[t] += 1.0f - a * l;
            modMul[t] *= a * l;
            break;
        // Bipolar: l = 0.5 adds nothing, l = 0 adds -a and l = 1 adds +a.
        default: modAdd[t] += a * (2.0f * l - 1.0f); break;
        }
    }
}

} // namespace Fenn::Q7M::FM6
