/*
 * Sets the three gains that blend the dry frame, the wet frame and its mirror. Mix and width
 * become targets, which the per-frame path glides towards until all three are close; snap then
 * lands on them and ends the gliding.
 */
#include "dsplib/effects/reverb/ReverbMixer.h"

#include <algorithm>
#include <cmath>

#include "dsplib/effects/reverb/ReverbMixLaw.h"
#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Fenn::Q7M {

void ReverbMixer::setRate(float sampleRate) noexcept
{
    coefficient = Tamber::Dsp::OnePoleGlide::coefficientFor(30.0f, sampleRate);
}

void ReverbMixer::setTargets(float mix, float width) noexcept
{
    const float v = std::clamp(mix, 0.0f, 1.0f);
    const float w = std::clamp(width, 0.0f, 1.0f);
    dryTarget = ReverbMixLaw::quadraticDry(v);
    wetTarget = ReverbMixLaw::quadraticWet(v);
    // Mix 0.5 and width 0.5 give wet 0.75, straight 0.5625 and cross 0.1875: their sum keeps the
    // mid at 0.75, their difference scales the side to 0.375.
    straightTarget = wetTarget * (1.0f + w) * 0.5f;
    crossTarget = wetTarget * (1.0f - w) * 0.5f;
    gliding = true;
}

void ReverbMixer::snap() noexcept
{
    dryGain = Frame(dryTarget);
    straightGain = Frame(straightTarget);
    crossGain = Frame(crossTarget);
    gliding = false;
}

void ReverbMixer::glide() noexcept
{
    using Tamber::Dsp::OnePoleGlide;
    const Frame k(coefficient);
    // The coefficient is the part of the remaining distance kept each frame, so nearer 1 is
    // slower.
    dryGain = Frame(dryTarget) + (dryGain - Frame(dryTarget)) * k;
    straightGain = Frame(straightTarget) + (straightGain - Frame(straightTarget)) * k;
    crossGain = Frame(crossTarget) + (crossGain - Frame(crossTarget)) * k;
    // Close enough to every target: exactly there, so that a settled mix costs no glide
    // and Mix 0 gives the dry frame bit for bit.
    const float distance = std::max({std::fabs(dryGain[0] - dryTarget), std::fabs(straightGain[0] - straightTarget),
                                     std::fabs(crossGain[0] - crossTarget)});
    // Lane 0 speaks for both, as the two lanes of a gain always hold the same value.
    if (OnePoleGlide::arrived(1e-5f, distance, 0.0f))
        snap();
}

} // namespace Fenn::Q7M
