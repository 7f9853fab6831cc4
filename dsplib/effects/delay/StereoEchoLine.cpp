/*
 * Sizes and clears the interleaved echo line, turns seconds, beats and a left/right ratio into tap
 * times, and keeps the state of the crossfade between them. A block takes its step from
 * beginCrossfade, StereoEchoPath raises the fade while audio runs through the line, and
 * endCrossfade then puts the new offsets in use. prepare leaves the write index alone, so settle
 * has to follow before a shortened line is used.
 */
#include "dsplib/effects/delay/StereoEchoLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxDSP.h"
#include "dsplib/effects/delay/DelayDivisions.h"

namespace Fenn::Q7M {

std::int32_t StereoEchoLine::floatsFor(float seconds, float sampleRate) noexcept
{
    return 2 * wholeSamples(seconds * sampleRate, 0);
}

std::int32_t StereoEchoLine::wholeSamples(float samples, std::int32_t maxSamples) noexcept
{
    const float limit = maxSamples > 0 ? static_cast<float>(maxSamples) : 1073741823.0f;
    // The negated comparison makes NaN give 0 as well.
    if (!(samples > 0.0f))
        return 0;
    return static_cast<std::int32_t>(std::min(samples, limit));
}

void StereoEchoLine::ratioSamples(float base, float x, std::int32_t maxSamples, std::int32_t& left,
                                  std::int32_t& right) noexcept
{
    // With x = 0.25, r is 0.2525: left gets 0.7525 of the base and right all of it. The factor is
    // 1 / 0.99, which brings r to 0.5 at both edges of the dead zone, so the times don't jump
    // there.
    float r;
    if (x < 0.495f)
        r = x * 1.010101f;
    else if (x < 0.505f)
        r = 0.5f;
    else
        r = 1.0f - (1.0f - x) * 1.010101f;
    left = wholeSamples(r > 0.5f ? base : (r + 0.5f) * base, maxSamples);
    right = wholeSamples(r < 0.5f ? base : (1.5f - r) * base, maxSamples);
}

float StereoEchoLine::beatSamples(double samplesPerBeat, double beats) const noexcept
{
    float base = static_cast<float>(samplesPerBeat) * static_cast<float>(beats);
    const std::int32_t length = lineLength;
    if (length != 0)
        base = halvedToFit(
            base, [length](float t) { return 2 * static_cast<std::int64_t>(t) > length; },
            static_cast<float>(length / 2));
    return base;
}

bool StereoEchoLine::keepsRunning(std::uint64_t& flags, std::int64_t& tailRemaining, std::int64_t tailLength,
                                  std::int64_t numSamples, bool crossfadePending) noexcept
{
    const bool silentInput = (flags & kxProcessInputSilent) != 0;
    if (!silentInput)
        tailRemaining = tailLength;
    else if (tailRemaining > 0)
        tailRemaining -= numSamples;
    // With 100 samples of tail, a silent block of 64 leaves 36 and runs; the next leaves -28 and
    // is flagged silent.
    if (!silentInput || tailRemaining > 0)
    {
        flags &= ~kxProcessOutputSilent;
        return true;
    }
    flags |= kxProcessOutputSilent;
    return crossfadePending;
}

void StereoEchoLine::prepare(std::int32_t floats)
{
    floats = std::max(floats, 0);
    if (floats != lineLength)
    {
        line.reset();
        if (floats > 0)
            line = std::make_unique<float[]>(static_cast<std::size_t>(floats));
        lineLength = floats;
    }
    clear();
}

void StereoEchoLine::clear() noexcept
{
    if (lineLength > 0)
        std::fill_n(line.get(), lineLength, 0.0f);
}

void StereoEchoLine::settle() noexcept
{
    writeIndex = 0;
    oldLeft = newLeft = targetLeft;
    oldRight = newRight = targetRight;
    fade = 0.0f;
    writeGain = 0.0f;
    changeCounter = takenCounter = 0;
}

float StereoEchoLine::beginCrossfade(std::int64_t numSamples, float smoothingStep) noexcept
{
    float step = smoothingStep;
    // A fade of 0.75 with a step of 0.01 over 64 samples would reach 1.39, so the step becomes
    // 0.25 / 64.
    if (step * static_cast<float>(numSamples) + fade > 1.0f)
        step = (1.0f - fade) / static_cast<float>(numSamples);
    // Targets are taken up only at a fade of 0: swapped in midway, they would make the blended
    // taps jump.
    if (fade == 0.0f)
    {
        takenCounter = changeCounter;
        newLeft = targetLeft;
        newRight = targetRight;
    }
    return step;
}

bool StereoEchoLine::endCrossfade() noexcept
{
    if (!(fade > 0.99f))
        return false;
    oldLeft = newLeft;
    oldRight = newRight;
    fade = 0.0f;
    return true;
}

float StereoEchoLine::writeGainStep(float smoothingStep) noexcept
{
    const float step = (1.0f - writeGain) * smoothingStep;
    // An exact 1 with a step of 0 is the condition for StereoEchoPath's shorter run.
    if (std::abs(step) < 1e-6f)
    {
        writeGain = 1.0f;
        return 0.0f;
    }
    return step;
}

} // namespace Fenn::Q7M
