#pragma once

#include <array>
#include <cstdint>

namespace Znt {

// The matrix reverb's room: a source and a microphone in a rectangular room, its
// image sources up to five reflections per axis, and from the nearest reflections
// the configuration of the reverb's sixteen delay lines: their lengths, the
// direction sector each is heard from, where the input enters and how loud the
// direct sound is. Distances are in samples of travel, so the room does not depend
// on the sample rate. Pure computation on the caller's thread: the reverb's voice runs
// it on the audio thread, in a workspace of its own, so it allocates nothing, takes no
// lock and does a bounded amount of work (1000 images, one sort of them).
class RoomModel
{
public:
    static constexpr int numLines = 16;
    static constexpr int numSectors = 16;
    static constexpr int numImages = 1000;
    /** Ranked reflections used: one per line, then a second pass over the sectors. */
    static constexpr int numRanked = 2 * numLines;
    /** Reflection counts are limited to this. */
    static constexpr int maxReflections = 12;

    // The room parameters, normalised as the module stores them.
    struct Geometry
    {
        float roomSize = 0.9f;
        float sourceLeftRight = 0.5391f, sourceFrontBack = 0.1723f, sourceDownUp = 0.0779f;
        float micLeftRight = 0.4389f, micFrontBack = 0.4681f, micDownUp = 0.0928f;
        float length = 1.0f, width = 0.47f, height = 0.37f;
    };

    // What a voice needs to configure its lines. Zeroed until the first computation.
    struct Lines
    {
        std::array<float, numLines> length{};             // main length of each line
        std::array<std::int32_t, numLines> sector{};      // each sector exactly once
        std::array<float, numLines> spacing{};            // offset of the near-side input tap
        std::array<float, numLines> imageDelay{};         // delay of the line's reflection after the first one (≥ 1)
        std::array<std::int32_t, numLines> reflections{}; // wall reflections of the line's image, 0..12
        std::array<float, numLines> amplitude{};          // signed amplitude of the line's image
        float preDelayGap = 0.0f;                         // first reflection minus direct distance
        float directGain = 0.0f;                          // direct level relative to the first reflection, at most 3
        float directGainLeft = 0.0f;
        float directGainRight = 0.0f;
        std::uint32_t version = 0; // 0: never computed
    };

    // The whole computation's tables, for inspection.
    struct Images
    {
        std::array<float, numImages> distance{}; // as computed (at least one sample)
        std::array<std::int32_t, numImages> sector{};
        std::array<std::int32_t, numImages> reflections{};
        std::array<std::int32_t, numRanked> ranking{}; // image indices, nearest first
    };

    // Everything one computation works in: its image tables and the ranking's orders.
    struct Workspace
    {
        Images images;
        std::array<float, numImages> distance{};     // the ranking's distances, the direct sound taken out
        std::array<std::int32_t, numImages> order{}; // image indices by distance, lowest index among equals
        std::array<std::int32_t, numImages> ties{};  // images at a distance already ranked
    };

    /** Computes lines for a geometry in workspace (its images are left as computed); lines.version is left to
        the caller. Allocation-free and lock-free: the audio thread calls it. */
    static void compute(const Geometry& geometry, Lines& lines, Workspace& workspace) noexcept;
    /** The same in a workspace of its own (and, when given, the image tables copied out), for inspection. */
    static void compute(const Geometry& geometry, Lines& lines, Images* images = nullptr);

    /** The sector (0..15) of a direction from the microphone: length-axis x, width-axis y. */
    static std::int32_t sectorOf(float x, float y) noexcept;

    // How a line heard from each sector reaches the two outputs (sectors 0 to 7 lie
    // on the microphone's right, 8 to 15 on its left): gains, extra delays in
    // samples and one-pole dampings; and the input damping by reflection count.
    static constexpr std::array<float, numSectors> leftGain{0.615f, 0.51f,  0.525f, 0.48f,  0.463f, 0.58f,
                                                            0.525f, 0.61f,  0.715f, 0.787f, 0.877f, 0.941f,
                                                            1.0f,   0.941f, 0.877f, 0.787f};
    static constexpr std::array<float, numSectors> rightGain{0.787f, 0.877f, 0.941f, 1.0f,   0.941f, 0.877f,
                                                             0.787f, 0.615f, 0.51f,  0.525f, 0.48f,  0.463f,
                                                             0.58f,  0.525f, 0.61f,  0.715f};
    static constexpr std::array<float, numSectors> leftExtra{5, 21, 32, 40, 41, 33, 22, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    static constexpr std::array<float, numSectors> rightExtra{0, 0, 0, 0, 0, 0, 0, 0, 6, 22, 33, 41, 40, 32, 21, 5};
    static constexpr std::array<float, numSectors> leftDamping{0.04f, 0.05f, 0.06f, 0.01f, 0.0f, 0.01f, 0.06f, 0.05f,
                                                               0.04f, 0.03f, 0.02f, 0.01f, 0.0f, 0.01f, 0.02f, 0.03f};
    static constexpr std::array<float, numSectors> rightDamping{0.03f, 0.02f, 0.01f, 0.0f, 0.01f, 0.02f, 0.03f, 0.04f,
                                                                0.05f, 0.06f, 0.01f, 0.0f, 0.01f, 0.06f, 0.05f, 0.04f};
    static constexpr std::array<float, maxReflections + 2> inputDamping{
        0.01f, 0.02f, 0.04f, 0.06f, 0.08f, 0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f, 0.22f, 0.24f, 0.26f};
};

} // namespace Znt
