#include "dsplib/effects/reverb/StereoPreDelay.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Fenn::Q7M {

namespace {

constexpr float preDelayMaxSlope = 0.25f;

} // namespace

void StereoPreDelay::prepare(std::int32_t maxSamples, float sampleRate)
{
    maxDelay = std::max(maxSamples, 0);
    line.prepare(maxDelay);
    coefficient = Tamber::Dsp::OnePoleGlide::coefficientFor(60.0f, sampleRate);
    setTarget(targetSamples);
    clear();
}

void StereoPreDelay::clear() noexcept
{
    line.clear();
    nowSamples = targetSamples;
}

void StereoPreDelay::setTarget(float samples) noexcept
{
    const float held = std::isfinite(samples) ? samples : 0.0f;
    targetSamples = std::clamp(std::round(held), 0.0f, static_cast<float>(maxDelay));
    wholeTarget = static_cast<std::int32_t>(targetSamples);
}

void StereoPreDelay::glide() noexcept
{
    // The step of a one-pole glide, held to a quarter of a sample per sample: a long jump
    // then bends the pitch by at most four semitones instead of sweeping it by octaves.
    const float step = (targetSamples - nowSamples) * (1.0f - coefficient);
    nowSamples += std::clamp(step, -preDelayMaxSlope, preDelayMaxSlope);
    // Within a hundredth of a sample of a whole-sample target: read whole samples again.
    if (std::fabs(nowSamples - targetSamples) < 0.01f)
        nowSamples = targetSamples;
}

} // namespace Fenn::Q7M
