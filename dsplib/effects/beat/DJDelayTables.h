#pragma once

#include <cstdint>

// The fixed tables of the DJ delay: beats of its time menus, the per-index values of
// its second parameter, the loops of the pitch modes, the scales and the fill patterns.
namespace Fenn::Q7M::DJDelayTables {

// Beats of the time menus, in menu order.
inline constexpr double t12Beats[12] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 0.25, 1.0 / 3, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
inline constexpr double t9Beats[9] = {0.25, 1.0 / 3, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
inline constexpr double t8bBeats[8] = {0.25, 1.0 / 3, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0};
inline constexpr double t7Beats[7] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 0.25, 0.5, 1.0, 2.0};
inline constexpr double t5Beats[5] = {0.25, 0.5, 0.75, 1.0, 2.0};

// The pitch modes by their loop menu: the loop, the chunk each repeat plays, and the
// chunks per loop.
inline constexpr double loopBeats[8] = {1.0 / 16, 1.0 / 8, 0.25, 1.0 / 3, 0.5, 0.75, 1.0, 2.0};
inline constexpr double chunkBeats[8] = {1.0 / 16, 1.0 / 8, 0.25, 1.0 / 6, 0.25, 0.25, 0.25, 0.25};
inline constexpr std::int32_t chunksPerLoop[8] = {1, 1, 1, 2, 2, 3, 4, 8};

// By the nine-step second parameter: the sweep's counter step per eighth of a beat, the
// gain kept per repeat, and the share of the way to its target Helix Out's speed takes
// per pass.
inline constexpr float sweepSteps[9] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 1.0f / 3.0f, 0.25f};
inline constexpr float decays[9] = {0.5f, 0.6f, 0.7f, 0.81f, 0.87f, 0.91f, 0.94f, 0.96f, 0.975f};
inline constexpr float approachRates[9] = {0.7f, 0.59f, 0.49f, 0.40f, 0.32f, 0.25f, 0.19f, 0.14f, 0.10f};

// Semitone steps as ratios.
inline constexpr float down1 = 0.9438743f;
inline constexpr float down2 = 0.8908987f;
inline constexpr float down3 = 0.8408964f;
inline constexpr float down5 = 0.7491536f;
inline constexpr float down7 = 0.6674199f;
inline constexpr float down12 = 0.5f;
inline constexpr float up1 = 1.0594631f;
inline constexpr float up2 = 1.1224620f;
inline constexpr float up3 = 1.1892071f;
inline constexpr float up12 = 2.0f;

/** A row of pitch steps, played in turn, one per loop. */
struct ScaleRow
{
    float ratios[7];
    std::int32_t count;
};

// "Scl Maj", "Scl Min", "Scl Whole", "Scl Penta": always down.
inline constexpr ScaleRow downScales[4] = {
    {{down1, down2, down2, down2, down1, down2, down2}, 7},
    {{down2, down2, down1, down2, down2, down1, down2}, 7},
    {{down2, down2, down2, down2, down2, down2, 1.0f}, 6},
    {{down2, down3, down2, down2, down3, 1.0f, 1.0f}, 5},
};

// "Scl Maj", "Scl Min", "Scl Oct1", "Scl Oct2", "Scl Penta": each row returns to its start.
inline constexpr ScaleRow rideScales[5] = {
    {{down1, down2, down2, up2, up2, up1, 1.0f}, 6},   {{down2, down2, down1, up1, up2, up2, 1.0f}, 6},
    {{down12, up12, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 2}, {{down5, down7, up12, 1.0f, 1.0f, 1.0f, 1.0f}, 3},
    {{down2, down3, up3, up2, 1.0f, 1.0f, 1.0f}, 4},
};

/** One entry of a fill pattern: how long it replays the loop, how loud, and which bar
    setting it ends the pattern for (0 none; the last entry of each pattern has 3 and
    length 0). */
struct FillEntry
{
    float length;
    float gain;
    std::int32_t marker;
};

inline constexpr int fillEntries = 25;
inline constexpr int fillPatterns = 13;

inline constexpr float third = 1.0f / 3.0f;
inline constexpr float sixth = 1.0f / 6.0f;

// clang-format off
inline constexpr FillEntry fills[fillPatterns][fillEntries] = {
    {{0.5f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 1}, {0.5f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 2},
     {0.25f, 1, 0}, {0.5f, 1, 0}, {0, 1, 3}},
    {{0.5f, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 1}, {0.5f, 1, 0}, {0.5f, 1, 2}, {0.25f, 1, 0},
     {0.25f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0}, {0, 1, 3}},
    {{0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 1}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0},
     {0.25f, 1, 2}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0, 1, 3}},
    {{0.25f, 1, 0}, {0.25f, 1, 0}, {0.375f, 1, 0}, {0.125f, 0.5f, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 1},
     {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.375f, 1, 2}, {0.125f, 0.5f, 0}, {0.25f, 1, 0}, {0.25f, 1, 0},
     {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0, 1, 3}},
    {{0.25f, 1, 0}, {0.125f, 0.5f, 0}, {0.125f, 0.7f, 0}, {0.25f, 1, 1}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0},
     {0.25f, 1, 0}, {0.125f, 0.5f, 0}, {0.125f, 0.7f, 0}, {0.25f, 1, 2}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0},
     {0.5f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0, 1, 3}},
    {{0.125f, 0.2f, 0}, {0.125f, 0.4f, 0}, {0.125f, 0.6f, 0}, {0.125f, 0.8f, 0}, {0.5f, 1, 1}, {0.125f, 0.2f, 0},
     {0.125f, 0.4f, 0}, {0.125f, 0.6f, 0}, {0.125f, 0.8f, 0}, {0.5f, 1, 2}, {0.125f, 0.2f, 0}, {0.125f, 0.4f, 0},
     {0.125f, 0.6f, 0}, {0.125f, 0.8f, 0}, {0.5f, 1, 0}, {0.0625f, 0.1f, 0}, {0.0625f, 0.15f, 0}, {0.0625f, 0.2f, 0},
     {0.0625f, 0.25f, 0}, {0.0625f, 0.5f, 0}, {0.0625f, 0.6f, 0}, {0, 1, 3}},
    {{0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 1}, {0.25f, 0, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 2}, {0.25f, 0, 0},
     {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0, 1, 3}},
    {{0.25f, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 1}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0},
     {0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 2}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 0},
     {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0, 1, 3}},
    {{0.5f, 1, 0}, {0.125f, 1, 1}, {0.125f, 0.7f, 0}, {0.125f, 0.6f, 0}, {0.125f, 0.5f, 0}, {0.125f, 0.3f, 0},
     {0.125f, 0.2f, 0}, {0.125f, 0.4f, 0}, {0.125f, 0.6f, 0}, {0.5f, 1, 0}, {0.5f, 1, 0}, {0.25f, 0.25f, 2},
     {0.25f, 0.5f, 0}, {0.25f, 0.7f, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {0.5f, 1, 0}, {0.125f, 0.2f, 0}, {0.125f, 0.4f, 0},
     {0.125f, 0.6f, 0}, {0.125f, 0.8f, 0}, {0.5f, 1, 0}, {0, 1, 3}},
    {{third, 1, 0}, {0.5f, 1, 1}, {sixth, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 2}, {0.5f, 1, 0},
     {sixth, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {0, 1, 3}},
    {{third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {2 * third, 1, 1}, {third, 1, 0}, {third, 1, 0},
     {third, 1, 0}, {third, 1, 0}, {2 * third, 1, 2}, {sixth, 1, 0}, {sixth, 1, 0}, {third, 1, 0}, {third, 1, 0},
     {third, 1, 0}, {third, 1, 0}, {0, 1, 3}},
    {{third, 1, 0}, {third, 0, 0}, {third, 1, 0}, {third, 1, 0}, {2 * third, 1, 1}, {third, 1, 0}, {third, 0, 0},
     {third, 1, 2}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0},
     {2 * third, 1, 0}, {0, 1, 3}},
    {{sixth, 0.5f, 0}, {sixth, 0.6f, 0}, {sixth, 0.7f, 0}, {sixth, 0.8f, 0}, {third, 1, 1}, {third, 1, 0}, {third, 1, 0},
     {2 * third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0},
     {sixth, 0.6f, 2}, {sixth, 0.7f, 0}, {third, 1, 0}, {third, 1, 0}, {third, 1, 0}, {0, 1, 3}},
};
// clang-format on

// Gain shapes of the depth d (0..1).
/** Wd: the wet level, 0 -> 0.7 at the centre -> 1. */
inline float wetOfDepth(float d) noexcept
{
    return d < 0.5f ? 1.4f * d : 0.7f + 0.6f * (d - 0.5f);
}
/** Fd: the feedback, 0.7 up to the centre -> 1. */
inline float feedbackOfDepth(float d) noexcept
{
    return d < 0.5f ? 0.7f : 0.7f + 0.6f * (d - 0.5f);
}
/** Dx: the dry fades out over the first half. */
inline float dryFadeOfDepth(float d) noexcept
{
    return d <= 0.5f ? 1.0f - 2.0f * d : 0.0f;
}
/** Wx: the effect fades in over the first half. */
inline float wetFadeOfDepth(float d) noexcept
{
    return d <= 0.5f ? 2.0f * d : 1.0f;
}

/** The first pattern (0-based) whose loop is 2/3 beat and restarts from its middle. */
inline constexpr std::int32_t firstTripletPattern = 9;

} // namespace Fenn::Q7M::DJDelayTables
