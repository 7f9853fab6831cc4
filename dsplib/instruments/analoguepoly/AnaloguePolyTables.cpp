/*
 * Fills two lookup tables once per process and reads them with linear interpolation; the beat
 * lengths come from the delays' division list instead. The readers do no check of their own, so
 * build has to run before exponential or pump.
 */
#include "dsplib/instruments/analoguepoly/AnaloguePolyTables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsplib/effects/delay/DelayDivisions.h"

namespace Fenn::Q7M {

namespace {

float exponentialTable[AnaloguePolyTables::exponentialSize];
float pumpTable[AnaloguePolyTables::pumpSize];
std::once_flag tablesBuilt;

// The Pump curve is 44 runs of equal values; each run starts at its index.
constexpr std::int32_t pumpRunStarts[44] = {0,   12,  23,  35,  47,  58,  70,  81,  93,  105, 116, 128, 139, 151, 163,
                                            174, 186, 197, 209, 221, 232, 244, 256, 267, 279, 290, 302, 314, 325, 337,
                                            348, 360, 372, 383, 395, 406, 418, 430, 441, 453, 465, 476, 488, 499};
constexpr float pumpRunValues[44] = {
    0.026254f, 0.010343f, 0.011095f, 0.011898f, 0.012753f, 0.013665f, 0.014635f, 0.015668f, 0.016767f,
    0.017934f, 0.019177f, 0.020496f, 0.021898f, 0.023385f, 0.024963f, 0.026636f, 0.028409f, 0.030285f,
    0.032273f, 0.034378f, 0.036603f, 0.038955f, 0.041441f, 0.044065f, 0.046832f, 0.049754f, 0.052834f,
    0.056081f, 0.059499f, 0.063098f, 0.066883f, 0.070863f, 0.07504f,  0.079431f, 0.084041f, 0.088876f,
    0.093945f, 0.099256f, 0.10482f,  0.11063f,  0.11671f,  0.12307f,  0.12971f,  0.026254f};

} // namespace

void AnaloguePolyTables::build()
{
    std::call_once(tablesBuilt, [] {
        for (std::int32_t k = 0; k < exponentialSize; ++k)
            exponentialTable[k] = std::exp(static_cast<float>(k) / 1000.0f - 20.0f);
        std::int32_t run = 0;
        for (std::int32_t i = 0; i < pumpSize; ++i)
        {
            // Index 11 still takes run 0 and index 12 takes run 1; the bound of 44 leaves run 43
            // to cover 499 and 500.
            while (run + 1 < 44 && i >= pumpRunStarts[run + 1])
                ++run;
            pumpTable[i] = pumpRunValues[run];
        }
    });
}

float AnaloguePolyTables::exponential(float m) noexcept
{
    // The last entry is read only as the upper neighbour of the one before it.
    m = std::clamp(m, -20.0f, 19.998f);
    const float x = (m + 20.0f) * 1000.0f;
    // m = 0 gives x = 20000, whose entry is e^0 = 1. The cap keeps i + 1 at 39999 or below.
    const auto i = std::min(static_cast<std::int32_t>(x), exponentialSize - 2);
    const float f = x - static_cast<float>(i);
    return exponentialTable[i] + (exponentialTable[i + 1] - exponentialTable[i]) * f;
}

float AnaloguePolyTables::pump(float phase) noexcept
{
    // Phase -1 maps to 0 and 1 to 499. Phase 0 gives 249.5, between two entries of 0.038955, so
    // the result is about -0.2.
    float j = (phase + 1.0f) * 0.5f * 499.0f;
    if (j < 0.0f)
        j = 0.0f;
    const auto i = std::min(static_cast<std::int32_t>(j), pumpSize - 2);
    const float f = j - static_cast<float>(i);
    return (pumpTable[i] + (pumpTable[i + 1] - pumpTable[i]) * f) * 7.709209f - 0.5f;
}

// An index outside 0..19 takes the nearest end: 25 reads as 19, which is entry 0 of the delays'
// list.
float AnaloguePolyTables::beats(std::int32_t i) noexcept
{
    // The menu runs from the longest; the delays' finer divisions from the shortest.
    return static_cast<float>(fineDivisionBeatsAt(divisionCount - 1 - std::clamp(i, 0, divisionCount - 1)));
}

} // namespace Fenn::Q7M
