#pragma once

#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

/**
    One of the eight macro knobs of the drum synthesizer: up to seven parameters it
    moves, each between a minimum and a maximum along a curve, and the name of its
    first target.
*/
struct DrumMacro
{
    static constexpr std::int32_t maxTargets = 7;
    static constexpr std::size_t nameSize = 32;

    /** Curves a target can follow. */
    enum Curve : std::int32_t
    {
        Linear = 0,     ///< min to max over the knob's range
        FirstHalf = 1,  ///< reaches max at the middle and stays there
        SecondHalf = 2, ///< stays at min up to the middle
        Square = 3,     ///< fast at first, slow at the end
    };

    /** The normalised value target j takes at knob value x (0 for an unknown curve). */
    float valueAt(std::int32_t j, float x) const noexcept;

    char name[nameSize] = {};
    std::int32_t count = 0;
    std::int32_t target[maxTargets] = {};
    float min[maxTargets] = {};
    float max[maxTargets] = {};
    std::int32_t curve[maxTargets] = {};
};

/**
    A drum model as its two text files give it, read off the audio thread and handed
    to the audio thread whole: the parameter values of the preset (".fdss", lines
    "Param %d: %f", numbered from the kick's switch), the macro records and assignment
    lines of the macro map (".fdsm": an optional first line "ParamOffset\t%d", lines
    "Macro\t%d\tParam\t%d\t%f\t%f\t%d\tDef\t%f\t%s", a line "Pitch\t%d"). Every field
    is bounded: numbers that are not finite, targets outside the table (or on the
    macro knobs themselves), names longer than 31 characters and lines beyond the
    block's room are left out, and a file over maxFileBytes counts as missing. Reading
    does not depend on the C locale. A fixed-size value: filling it allocates nothing
    but the file's bytes.
*/
struct DrumModelPreset
{
    static constexpr std::int32_t maxValues = 1024;
    static constexpr std::int32_t maxAssignments = 64;
    static constexpr std::int64_t maxFileBytes = 1 << 20;
    static constexpr std::int32_t maxLineLength = 1023;
    /** The preset's "Param 0" is this parameter (the kick's switch). */
    static constexpr std::int32_t presetBase = 17;
    /** Parameters of the instrument. */
    static constexpr std::int32_t numParameters = 282;
    /** The macro knobs' own parameters, which no macro may move (a knob moving itself would never end). */
    static constexpr std::int32_t firstMacroParameter = 8;
    static constexpr std::int32_t lastMacroParameter = 15;

    /** A parameter value of the preset. */
    struct Value
    {
        std::int32_t index;
        float value;
    };

    /** A valid line of the macro map, in order: its macro and its default. */
    struct Assignment
    {
        std::int32_t macro;
        float defaultValue;
    };

    /** Empties the block (no preset found, no map). */
    void clear() noexcept;

    /** Reads both files through the library's file opener; a missing or oversized
        preset leaves found false and the map unread. */
    void load(const char* presetPath, const char* mapPath);

    /** Reads a preset's text (size bytes, not terminated). */
    void readPreset(const char* text, std::size_t size) noexcept;

    /** Reads a macro map's text (size bytes, not terminated). */
    void readMacroMap(const char* text, std::size_t size) noexcept;

    bool found = false;
    bool mapFound = false;
    std::int32_t valueCount = 0;
    Value values[maxValues];
    std::int32_t assignmentCount = 0;
    Assignment assignments[maxAssignments];
    DrumMacro macros[8];
    std::int32_t pitchParameter = 0; ///< 0: none
};

} // namespace Fenn::Q7M
