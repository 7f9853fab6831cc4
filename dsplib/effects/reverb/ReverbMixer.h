#pragma once

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The output of a light reverb: the dry frame and the reverb's own stereo frame mixed
    by ReverbMixLaw's quadratic law (dry 1 - v², wet 2v - v²), the reverb's width set on
    the way (its side scaled, its mid kept). The three gains glide over about 30 ms, so
    that neither knob clicks. At Mix 0 the dry frame passes bit for bit. A plain value
    type run on the audio thread.
*/
class ReverbMixer
{
public:
    using Frame = VSimd<float, 2>;

    /** The rate the glide's time is turned into a coefficient for. */
    void setRate(float sampleRate) noexcept;
    /** Mix and width, each 0..1: the gains to glide to. */
    void setTargets(float mix, float width) noexcept;
    /** The gains jump to their targets (a cleared reverb, where nothing is heard). */
    void snap() noexcept;

    /** Whether Mix is at 0 and settled: the reverb is not heard. */
    bool dryOnly() const noexcept { return !gliding && wetTarget == 0.0f; }

    Frame process(Frame dry, Frame wet) noexcept
    {
        if (gliding)
            glide();
        // The width as a blend of the reverb's sides with their mirror: (1 + w) / 2 of
        // each side and (1 - w) / 2 of the other keeps the mid and scales the side by w.
        return dry * dryGain + wet * straightGain + swapped(wet) * crossGain;
    }

private:
    void glide() noexcept;

    float coefficient = 0.0f;
    float dryTarget = 1.0f;
    float wetTarget = 0.0f;
    float straightTarget = 0.0f;
    float crossTarget = 0.0f;
    Frame dryGain = Frame(1.0f);
    Frame straightGain = Frame(0.0f);
    Frame crossGain = Frame(0.0f);
    bool gliding = false;
};

} // namespace Fenn::Q7M
