#include "dsplib/effects/delay/DelayDivisions.h"

#include <algorithm>

namespace Fenn::Q7M {

namespace {

constexpr double noteBeats[17] = {0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5,
                                  2.0,  8.0 / 3.0, 3.0,   4.0, 5.0,       6.0,  7.0, 8.0};

constexpr double fineBeats[20] = {0.125,     1.0 / 6.0, 0.1875, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0,
                                  4.0 / 3.0, 1.5,       2.0,    2.5,  3.0,       3.5,   4.0, 5.0,       6.0,  8.0};

constexpr float diffuserDivisors[17] = {16.0f,     8.0f, 6.0f,  16.0f / 3.0f, 4.0f, 3.0f,   8.0f / 3.0f, 2.0f, 1.5f,
                                        1.333333f, 1.0f, 0.75f, 0.666667f,    0.5f, 0.375f, 0.333333f,   0.25f};

} // namespace

const kxParameterTypeString noteDivisionMenu("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4", -1);

double noteDivisionBeatsAt(std::int32_t index) noexcept
{
    return noteBeats[std::clamp(index, 0, 16)];
}

double noteDivisionBeats(float normalised) noexcept
{
    return noteDivisionBeatsAt(noteDivisionMenu.normalisedToIndex(normalised));
}

double fineDivisionBeatsAt(std::int32_t index) noexcept
{
    return fineBeats[std::clamp(index, 0, 19)];
}

const kxParameterTypeString fineDivisionMenu("32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4",
                                             -1);

const kxParameterTypeString diffuserDivisionMenu(
    "1/64|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|4/4T|3/4|4/4", -1);

float diffuserDivisionDivisor(float normalised) noexcept
{
    return diffuserDivisors[std::clamp(diffuserDivisionMenu.normalisedToIndex(normalised), 0, 16)];
}

} // namespace Fenn::Q7M
