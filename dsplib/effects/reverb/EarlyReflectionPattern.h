#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The early reflections of one space, as the stereo reverb plays them: the sixteen
    earliest images of a source in a rectangular room (mirror images up to the third
    wall bounce), each a delay after the direct sound, a gain falling with its path's
    length and with each bounce, a place between left and right from the side it
    arrives from, and the input side it is taken from. The pattern's times are scaled
    so that its last reflection arrives at the space's span.

    Built off the audio thread (the reverb builds every space once, when made); a plain
    value afterwards.
*/
struct EarlyReflectionPattern
{
    static constexpr int numTaps = 16;

    /** One reflection. */
    struct Tap
    {
        float seconds = 0.0f; ///< after the direct sound, at the space's own span
        float left = 0.0f;    ///< gain into the left output
        float right = 0.0f;   ///< gain into the right output
        int side = 0;         ///< the input it hears: 0 left, 1 right
    };

    /** A space: the room's sides, where source and listener stand (fractions of the
        sides), how much a wall gives back, and when its last reflection arrives. */
    struct Space
    {
        float length;
        float width;
        float height;
        float sourceAt[3];
        float listenerAt[3];
        float reflection;
        float spanSeconds;
    };

    std::array<Tap, numTaps> taps{};

    /** The pattern of a space; energy summed over the taps is 1 (the taps are silent for
        a space of no size). */
    static EarlyReflectionPattern of(const Space& space) noexcept;
};

} // namespace Fenn::Q7M
