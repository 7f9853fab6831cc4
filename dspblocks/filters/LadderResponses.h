#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The responses a four-stage ladder forms by mixing its input and its four stage
    outputs: low-, high-, band-pass, band-reject and all-pass shapes of one to four
    poles. One table for both of the library's ladders (the saturation ladder and the
    analog ladder); the names are those of their menus.
*/
struct LadderResponse
{
    const char* name;
    float weights[5]; // ladder input, then stages 1 to 4
};

inline constexpr int numLadderResponses = 23;

inline constexpr std::array<LadderResponse, numLadderResponses> ladderResponses = {{
    {"LP4", {0, 0, 0, 0, 1}},
    {"LP3", {0, 0, 0, 1, 0}},
    {"LP2", {0, 0, 1, 0, 0}},
    {"LP1", {0, 1, 0, 0, 0}},
    {"BP2", {0, 1, -1, 0, 0}},
    {"BP4", {0, 0, 2, -4, 2}},
    {"HP2_LP1", {0, 1, -2, 1, 0}},
    {"HP3_LP1", {0, 1, -3, 3, -1}},
    {"HP4", {1, -4, 6, -4, 1}},
    {"HP3", {1, -3, 3, -1, 0}},
    {"HP2", {1, -2, 1, 0, 0}},
    {"HP1", {1, -1, 0, 0, 0}},
    {"BR2", {1, -2, 2, 0, 0}},
    {"BR4", {1, -3, 5, -4, 2}},
    {"BR2_LP1", {0, 1, -2, 2, 0}},
    {"BR2_LP2", {0, 0, 1, -2, 2}},
    {"HP1_BR2", {1, -3, 4, -2, 0}},
    {"BP2_BR2", {0, 2, -6, 8, -4}},
    {"HP1_LP2", {0, 0, 1.5f, -1.5f, 0}},
    {"HP1_LP3", {0, 0, 0, 2, -2}},
    {"AP3", {1, -3, 6, -4, 0}},
    {"AP3_LP1", {0, 1, -3, 6, -4}},
    {"HP1_AP3", {1, -4, 9, -10, 4}},
}};

/** The mix weights of a response; a number outside 0..22 mixes nothing (silence). */
inline void ladderResponseWeights(int response, float (&weights)[5]) noexcept
{
    for (int i = 0; i < 5; ++i)
        weights[i] = response >= 0 && response < numLadderResponses
                         ? ladderResponses[static_cast<std::size_t>(response)].weights[i]
                         : 0.0f;
}

/** The saturation characters of both ladders, as their menus show them. */
inline constexpr const char* ladderSaturationNames = "Resample|Bit Crush|Rectify|Hard Clip|Distort|Overdrive";

/**
    The tone set-up each saturation character gives the ladders' saturation stage:
    where the shaper's bias rests, whether the shaper hears the filtered signal, and the
    band the stage works in. Bit Crush sets its biases with its gains (from the drive).
*/
struct LadderSaturationTone
{
    float biasTarget;
    bool shaper;
    float highpassHz;
    float lowpassHz;
};

/** The tone of a character (0 Resample .. 5 Overdrive); any other sounds as Overdrive. */
inline LadderSaturationTone ladderSaturationTone(std::int32_t character) noexcept
{
    switch (character)
    {
    case 0: return {-0.2f, false, 300.0f, 700.0f};
    case 1: return {0.0f, true, 80.0f, 16000.0f};
    case 2: return {0.0f, true, 40.0f, 16000.0f};
    case 3: return {0.0f, true, 80.0f, 16000.0f};
    case 4: return {-0.05f, true, 120.0f, 8000.0f};
    default: return {-0.2f, true, 300.0f, 700.0f};
    }
}

/**
    The phase step per sample of Resample's sample and hold (one hold per unit of
    phase) at a drive d and sample period T: 44 kHz at drive 0, 3.6 kHz at 0.1, then
    falling to one hold in 250000 samples at drive 1.
*/
inline float ladderHoldIncrement(float d, float T) noexcept
{
    return d > 0.1f ? std::max((1.0f - d) * T * 4000.0f, 4e-6f)
                    : std::min((1.0f - d) * T * ((1.0f - 10.0f * d) * 40000.0f + 4000.0f), 1.0f);
}

/**
    The gains each saturation character gives the ladders' saturation stage at a drive
    d (0..1) and sample period T. An unknown character is silent (no direct or held
    output) and leaves the input, clean and shaper gains as they were.
*/
struct LadderSaturationGains
{
    bool known;
    float inputFactor;   ///< times the ladder's own base input gain
    float cleanGain;     ///< the filtered signal straight to the output
    float shaperGain;    ///< the filtered signal into the shaper
    float directGain;    ///< output weight of the stage's signal
    float heldGain;      ///< output weight of the sample and hold
    float rectifierGain; ///< the rectified filtered signal added to the shaper's
    float holdIncrement; ///< phase step of the sample and hold
    float crushBias;     ///< Bit Crush: the biases are +crushBias and -crushBias
};

inline LadderSaturationGains ladderSaturationGains(std::int32_t character, float d, float T) noexcept
{
    switch (character)
    {
    case 0: return {true, 1.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f, ladderHoldIncrement(d, T), 0.0f};
    // Adding and taking away a large constant in float arithmetic quantises the signal:
    // the larger the drive, the coarser the steps.
    case 1: return {true, 1.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0.0f, 0.0f, d * d * 1050000.0f};
    case 2: return {true, 1.0f, 4.0f * (1.0f - d), 0.0f, 1.0f, 0.0f, 8.0f * d, 0.0f, 0.0f};
    case 3: return {true, 1.0f + 0.4f * d, 4.0f - 4.0f * d, 500.0f * d * d * d * d, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    case 4: return {true, 1.0f + d, 4.0f - 3.5f * d, 100.0f * d * d, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    case 5: return {true, 1.0f + d, 4.0f - 2.5f * d, 100.0f * d * d, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    default: return {false, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    }
}

} // namespace Fenn::Q7M
