#pragma once

#include <array>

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
    float weights[5];  // ladder input, then stages 1 to 4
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
        weights[i] = response >= 0 && response < numLadderResponses ? ladderResponses[static_cast<std::size_t>(response)].weights[i] : 0.0f;
}

/** The saturation characters of both ladders, as their menus show them. */
inline constexpr const char* ladderSaturationNames = "Resample|Bit Crush|Rectify|Hard Clip|Distort|Overdrive";

} // namespace Fenn::Q7M
