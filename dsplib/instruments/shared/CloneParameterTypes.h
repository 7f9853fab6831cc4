#pragma once

#include <algorithm>
#include <cstdint>

namespace Fenn::Q7M {

class kxParameterType;

/**
    Parameter types the clone instruments share in their descriptor tables (besides the
    core's shared percent and bipolar percent). Each is one object for the whole process,
    built at its first use and kept until exit.
*/
namespace CloneParameterTypes {

/** The item of a stepped value with steps + 1 choices: min(steps, (int)(steps x + 0.5)),
    the value held to 0..1 first. */
inline std::int32_t itemOf(float x, std::int32_t steps) noexcept
{
    const float v = std::clamp(x, 0.0f, 1.0f);
    return std::min(steps, static_cast<std::int32_t>(static_cast<float>(steps) * v + 0.5f));
}

/** "Off" / "On". */
const kxParameterType& onOff();
/** Whole numbers 0..12 ("%d"): bend ranges. */
const kxParameterType& integer0to12();
/** Bipolar squared -7..+7 semitones ("%+.2f" "semi"). */
const kxParameterType& biSquared7();
/** Bipolar squared -12..+12 semitones ("%+.2f" "semi"). */
const kxParameterType& biSquared12();
/** Linear 0..48 dB ("%.1f"). */
const kxParameterType& boostDecibels();
/** Decibels -100..+6 ("%+.1f" "dB", "-Inf" at the bottom). */
const kxParameterType& levelDecibels();

} // namespace CloneParameterTypes

} // namespace Fenn::Q7M
