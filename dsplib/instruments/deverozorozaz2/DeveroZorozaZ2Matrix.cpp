/*
 * Decodes matrix rows into slots and turns a slot's settings into a modulated value. setRow writes
 * one field at a time and stores the curve number that curveType picks from source and
 * destination; modulationCurve applies that number, so both functions must agree on what each one
 * means.
 */
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Matrix.h"

#include <algorithm>
#include <cmath>

#include "dsplib/instruments/shared/VoiceDspUtilities.h"

namespace Fenn::Q7M {

float DeveroZorozaZ2Matrix::modulationCurve(float v, float e, float c, std::int32_t type) noexcept
{
    switch (type)
    {
    case 0: return std::clamp(v + e * c, 0.0f, 1.0f);
    case 1:
    {
        // A negative depth flips the source before clamping, so the factor stays between 1 - a and
        // 1. With e = 0.5 and c = 0.5 it is 1 - 0.5 + 0.25 * 0.5 = 0.625.
        const float cc = std::clamp(e > 0.0f ? c : -c, 0.0f, 1.0f);
        const float a = std::fabs(e);
        return v * (1.0f - a + cc * cc * a);
    }
    case 2: return v * std::exp2(4.0f * e * c);
    case 3: return v * std::exp2(7.0f * e * c);
    case 4: return v * std::exp2(0.5f * e * c);
    case 5:
    {
        const float a = std::fabs(e);
        const float sign = e > 0.0f ? 1.0f : (e < 0.0f ? -1.0f : 0.0f);
        return v + sign * (a * a * a * a + a) * 3.80045f * c;
    }
    case 6: return std::clamp(v + e * c, -1.0f, 1.0f);
    case 7:
    {
        // The source is bipolar here: c = -1 scales v by 1 - e, c = 0 leaves it alone and c = 1
        // scales it by 1 + e.
        const float cc = std::clamp(c + 1.0f, 0.0f, 2.0f);
        if (cc <= 1.0f)
            return v * (1.0f - e + cc * cc * e);
        return v * (e * (cc - 1.0f) * (cc - 1.0f) + 1.0f);
    }
    case 8:
    {
        // Rounds to whole semitones around c = 0.5, and v plays no part: c = 1 with e = 1 gives 24
        // steps, a ratio of about 4.
        const float steps = std::trunc(48.0f * c + 0.5f) - 24.0f;
        return std::pow(1.0594631f, steps * e);
    }
    case 9:
        if (e > 0.0f)
            return (1.0f - e) * v + e * c;
        return 1.0f - ((1.0f - std::fabs(e)) * v + std::fabs(e) * c);
    default: return v;
    }
}

std::int32_t DeveroZorozaZ2Matrix::curveType(std::int32_t matrix, std::int32_t s, std::int32_t t, bool electric1,
                                             bool electric2) noexcept
{
    const bool gainTarget =
        t == Amp || (t >= Osc1Mix && t <= FiltFdbkMix) || t == Filt1Mix || t == Filt2Mix || t == PostMix;
    if (gainTarget)
    {
        if (s >= Macro1 && s <= Macro1 + 3)
            return 7;
        if (s == SlopeEnv || (s >= LFO1 && s <= ModLFO2))
            return 0;
        return 1;
    }
    if (t >= Cutoff && t <= Cutoff2)
        return 5;
    if (t == Pitch || t == Osc1Pitch || t == Osc2Pitch)
    {
        if (s >= SeqCtrl1 && s <= SeqNote)
            return 8;
        return s == SlopeEnv ? 3 : 2;
    }
    // In matrix 1 the two random rates fall outside this range and take curve 0.
    if (t >= LFO1Rate && t <= (matrix == 0 ? Rand2Rate : ModLFO2Rate))
        return 6;
    if ((t == Osc1P1 && electric1) || (t == Osc2P1 && electric2))
        return s >= Env1 && s <= Env1 + 2 ? 1 : 0;
    return 0;
}

float DeveroZorozaZ2Matrix::depthOf(float v) noexcept
{
    // The sign is handled apart because pow of a negative base with exponent 2.5 is NaN. v = 0.75
    // gives d = 0.5 and a depth of about 0.177.
    const float d = 2.0f * v - 1.0f;
    return d >= 0.0f ? std::pow(d, 2.5f) : -std::pow(-d, 2.5f);
}

void DeveroZorozaZ2Matrix::setRow(std::int32_t matrix, std::int32_t offset, float v, std::int32_t item, bool electric1,
                                  bool electric2) noexcept
{
    if (matrix < 0 || matrix > 1 || offset < 0 || offset >= rowsPerMatrix)
        return;
    if (offset < 3)
    {
        groups[static_cast<std::size_t>(3 * matrix + offset)] = v > 0.5f;
        ++changes;
        return;
    }
    // For matrix 1, offset 65 gives block 3 and k = 2, the destination of slot 22.
    const std::int32_t block = (offset - 3) / slotsPerMatrix;
    const std::int32_t k = (offset - 3) % slotsPerMatrix;
    Slot& slot = slots[static_cast<std::size_t>(slotsPerMatrix * matrix + k)];
    switch (block)
    {
    case 0: slot.on = v > 0.5f; break;
    case 1: slot.source = std::clamp(item, 0, numSources - 1); break;
    // Depth and control amount return early: neither affects the curve or isActive, so the counter
    // stays put.
    case 2: slot.depth = depthOf(v); return;
    case 3: slot.destination = std::clamp(item, 0, numDestinations - 1); break;
    case 4:
        slot.controlSource = std::max(0, item);
        slot.controlMode = controlModeOf(slot.controlSource);
        break;
    default: slot.controlAmount = 2.0f * v - 1.0f; return;
    }
    slot.curve = curveType(matrix, slot.source, slot.destination, electric1, electric2);
    ++changes;
}

void DeveroZorozaZ2Matrix::refreshCurves(bool electric1, bool electric2) noexcept
{
    for (std::int32_t s = 0; s < numSlots; ++s)
    {
        Slot& slot = slots[static_cast<std::size_t>(s)];
        slot.curve = curveType(s / slotsPerMatrix, slot.source, slot.destination, electric1, electric2);
    }
    ++changes;
}

bool DeveroZorozaZ2Matrix::isActive(std::int32_t s) const noexcept
{
    const Slot& slot = slots[static_cast<std::size_t>(s)];
    return slot.source != 0 && slot.destination != 0 && slot.on &&
           groups[static_cast<std::size_t>(VoiceDspUtilities::rangeBucket(s))];
}

} // namespace Fenn::Q7M
