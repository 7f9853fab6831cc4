/*
 * Derives the fields that RandomMod reads from normalised values. The rate value is turned into a
 * time and a beat division together, so a mode change needs no new rate; the mode only decides
 * which type getParameterType reports for it.
 */
#include "dsplib/instruments/shared/RandomModParams.h"

#include "dsplib/instruments/shared/LfoParams.h"

namespace Fenn::Q7M {

const kxParameterTypeString RandomModParams::modeType("Time|Sync|Beat-Sync|Note", -1);
const kxParameterTypeString RandomModParams::polarityType("Bipolar|Up|Down", -1);
const kxParameterTypeValveLFOFade RandomModParams::fadeType;
const kxParameterTypeExp RandomModParams::timeType("", "%.0f ms", 50000.0f, 10.0f);

namespace {

float cubeOfRest(float x) noexcept
{
    // The cube gives fine control at the slow end: 0 gives 50 Hz, 0.5 gives 6.25 Hz and 1 gives 0.
    const float r = 1.0f - x;
    return 50.0f * r * r * r;
}

} // namespace

void RandomModParams::setParameter(std::int32_t index, float value) noexcept
{
    if (index < 0 || index >= NumParameters)
        return;
    values[index] = value;
    switch (index)
    {
    case Mode: mode = modeType.normalisedToIndex(value); return;
    case Polarity: polarity = polarityType.normalisedToIndex(value); return;
    case Rate:
        // For "1/4" the LFO table holds 2 beats, so draws come 1 beat apart.
        division = 0.5f * LfoParams::divisionOf(value);
        timeMs = timeType.normalisedToValue(value);
        return;
    case Drift: drift = value; return;
    case Leak: leakHz = cubeOfRest(value); return;
    case Fade: fade = value; return;
    // Only Smoothing is left here after the range check.
    default: smoothingHz = cubeOfRest(value); return;
    }
}

const kxParameterType* RandomModParams::getParameterType(std::int32_t index) const noexcept
{
    if (index != Rate)
        return nullptr;
    if (mode == Sync || mode == BeatSync)
        return &LfoParams::divisionType;
    return &timeType;
}

} // namespace Fenn::Q7M
