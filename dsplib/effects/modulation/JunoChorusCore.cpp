/*
 * Each sample moves the LFO, enters the line through the saturator and pre-filters, and is read
 * back by two taps before the write position advances. Mode changes set targets, and run glides
 * the current values to them, so the delays do not jump. setSampleRate must come first: it sizes
 * the line and stores the period that the LFO step and the glides depend on. With the mode at 0
 * and the mix settled, run still feeds the line but leaves the outputs alone.
 */
#include "dsplib/effects/modulation/JunoChorusCore.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace Fenn::Q7M {

namespace {

// Equals the longest delay in modeSettings; the margin keeps that delay below the limit tapAt
// asserts. At 44.1 kHz the longest delay is 235.9 samples in a line of 251.
constexpr float lineSeconds = 0.00535f;
constexpr std::int32_t lineMargin = 16;

/** Adding and taking away 1 flushes values too small to hear to zero. */
float flushed(float x) noexcept
{
    // Near 1 a float cannot hold steps below about 3e-8, so smaller values come back as exactly 0
    // and a decaying filter does not linger in denormals. Compiler options that reorder float
    // arithmetic would remove the effect.
    return (x + 1.0f) - 1.0f;
}

float finiteOrZero(float x) noexcept
{
    // One NaN or infinity would otherwise stay in the recursive filters for good.
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace

JunoChorusCore::ModeSettings JunoChorusCore::modeSettings(std::int32_t mode) noexcept
{
    switch (mode)
    {
    case 2: return {0.863f, 1.0f, 0.00166f, 0.00535f};
    // At 44.1 kHz the range is 36.6 to 160.7 samples, but an amplitude of 0.25 sweeps only its
    // first quarter, up to about 67.6.
    case 3:
        // Both buttons: a fast shallow vibrato over a narrower range.
        return {9.75f, 0.25f, 0.5f * 0.00166f, 0.681f * 0.00535f};
    default: return {0.513f, 1.0f, 0.00166f, 0.00535f};
    }
}

void JunoChorusCore::applyModeTargets() noexcept
{
    const ModeSettings settings = modeSettings(mode);
    // The phase spans 2 units a cycle, hence the factor 2: 0.513 Hz at 44.1 kHz gives about
    // 0.0000233 a sample.
    increment = 2.0f * settings.rate * period;
    amplitudeTarget = settings.amplitude;
    lowTarget = settings.lowSeconds * rate;
    highTarget = settings.highSeconds * rate;
}

void JunoChorusCore::setSampleRate(float sampleRate, float samplePeriod)
{
    rate = sampleRate;
    period = samplePeriod;
    const float k = 20000.0f * period;
    // This is w / (1 + w) with w = 2π · 20000 · period, about 0.74 at 44.1 kHz. It stays below 1
    // for any positive period, so the one-poles cannot overshoot.
    filterCoefficient = k / (1.0f / (2.0f * std::numbers::pi_v<float>)+k);
    pre1 = pre2 = post1Left = post2Left = post1Right = post2Right = 0.0f;
    phase = 0.0f;
    enable = mode != 0 ? 1.0f : 0.0f;
    if (mode != 0)
    {
        applyModeTargets();
        // The current values start on their targets, so there is no glide after a reset.
        amplitude = amplitudeTarget;
        low = lowTarget;
        high = highTarget;
    }
    mix = mixTarget;
    const float samples = lineSeconds * rate + static_cast<float>(lineMargin);
    // A NaN or out-of-range size fails the comparisons and gives a length of 1, which run refuses
    // to process.
    const std::size_t length = samples >= 1.0f && samples < 1.0e8f ? static_cast<std::size_t>(samples) : 1;
    line.assign(length, 0.0f);
    writeIndex = 0;
}

void JunoChorusCore::advanceSilence(std::int32_t n) noexcept
{
    const auto length = static_cast<std::int32_t>(line.size());
    if (length == 0 || n <= 0)
        return;
    for (std::int32_t i = 0; i < n; ++i)
    {
        line[static_cast<std::size_t>(writeIndex)] = 0.0f;
        if (++writeIndex >= length)
            writeIndex = 0;
    }
}

// The write position stays put here; run advances it after the taps have read, so delays count
// back from the sample just stored.
float JunoChorusCore::feedLine(float x) noexcept
{
    const float c = filterCoefficient;
    pre1 = flushed(pre1 + (saturate(x) - pre1) * c);
    pre2 = flushed(pre2 + (pre1 - pre2) * c);
    line[static_cast<std::size_t>(writeIndex)] = pre2;
    return pre2;
}

float JunoChorusCore::tapAt(float delay) const noexcept
{
    const std::int32_t length = static_cast<std::int32_t>(line.size());
    assert(delay >= 0.0f && delay < static_cast<float>(length - 1));
    // With 251 slots, write position 10 and delay 36.6, the position is -26.6, wrapped to 224.4:
    // slot 224 blended with 0.4 of slot 225.
    float position = static_cast<float>(writeIndex) - delay;
    if (position < 0.0f)
        position += static_cast<float>(length);
    std::int32_t i = static_cast<std::int32_t>(position);
    const float fraction = position - static_cast<float>(i);
    // A tiny negative position plus length can round up to length itself, which must become slot
    // 0.
    if (i >= length)
        i -= length;
    const std::int32_t next = i + 1 < length ? i + 1 : 0;
    const float a = line[static_cast<std::size_t>(i)];
    return a + (line[static_cast<std::size_t>(next)] - a) * fraction;
}

template <bool HasInput, bool Hiss>
void JunoChorusCore::run(const float* in, float* outL, float* outR, std::int32_t n, const float* noise,
                         float level) noexcept
{
    const std::int32_t length = static_cast<std::int32_t>(line.size());
    if (length <= 1)
        return;
    // Time constants of 0.1 s for the sweep and 10 ms for the mix, at any sample rate.
    const float glide = 10.0f * period;
    const float mixGlide = 100.0f * period;
    const float c = filterCoefficient;
    // After switching off, the wet path keeps running until the mix has faded to exactly 0.
    const bool active = mix != mixTarget * enable || mode != 0;

    for (std::int32_t i = 0; i < n; ++i)
    {
        phase += increment;
        if (phase >= 1.0f)
            phase -= 2.0f;
        const float t = std::abs(phase);
        // Bends the triangle but keeps its ends: t of 0, 0.5 and 1 gives 0, 0.625 and 1.
        const float s = (3.0f - t) * t * 0.5f;

        float x = HasInput ? finiteOrZero(in[i]) : 0.0f;
        if constexpr (Hiss)
            x += level * noise[i];
        // Fed even when the chorus is off, so the taps find recent sound when a mode comes on.
        feedLine(x);

        if (active)
        {
            const float range = high - low;
            const float tapA = tapAt(low + amplitude * s * range);
            // Uses 1 - s, so one tap's delay grows as the other's shrinks.
            const float tapB = tapAt(low + amplitude * (1.0f - s) * range);

            amplitude += (amplitudeTarget - amplitude) * glide;
            low += (lowTarget - low) * glide;
            high += (highTarget - high) * glide;
            mix += (mixTarget * enable - mix) * mixGlide;

            post1Left += (tapA - post1Left) * c;
            post2Left += (post1Left - post2Left) * c;
            post1Right += (tapB - post1Right) * c;
            post2Right += (post1Right - post2Right) * c;

            if constexpr (HasInput)
            {
                // Louder as the mix rises: 1 dry, 1.75 fully wet.
                const float dryShare = 1.0f - mix;
                const float g = 1.75f - 0.75f * dryShare * dryShare * dryShare;
                // The dry part is x from before the saturator. It was read before this write,
                // which lets in and outL share a buffer.
                outL[i] = (x + (post2Left - x) * mix) * g;
                outR[i] = (x + (post2Right - x) * mix) * g;
            }
            else
            {
                outL[i] = x + (post2Left - x) * mix;
                outR[i] = x + (post2Right - x) * mix;
            }
        }
        else
        {
            low += (lowTarget - low) * glide;
            high += (highTarget - high) * glide;
        }
        if (++writeIndex >= length)
            writeIndex = 0;
    }

    if (active)
    {
        // A glide only creeps towards its target, while the test for active compares exactly;
        // without the snap the fade might never count as finished.
        auto snap = [](float& value, float target) {
            if (std::abs(target - value) < 1e-6f)
                value = target;
        };
        snap(amplitude, amplitudeTarget);
        snap(low, lowTarget);
        snap(high, highTarget);
        snap(mix, mixTarget * enable);
    }
    else
    {
        // Old filter contents would otherwise sound when the chorus is next switched on.
        post1Left = post2Left = post1Right = post2Right = 0.0f;
    }
}

void JunoChorusCore::processMonoToStereo(const float* in, float* outL, float* outR, std::int32_t n) noexcept
{
    run<true, false>(in, outL, outR, n, nullptr, 0.0f);
}

void JunoChorusCore::processMonoToStereoWithNoise(const float* in, float* outL, float* outR, std::int32_t n,
                                                  const float* noise, float level) noexcept
{
    run<true, true>(in, outL, outR, n, noise, level);
}

void JunoChorusCore::processStereoWithNoise(float* outL, float* outR, std::int32_t n, const float* noise,
                                            float level) noexcept
{
    // Glides are skipped, and this happens before the mode test, so even mode 0 leaves the values
    // settled, with the mix at 0.
    mix = mixTarget * enable;
    amplitude = amplitudeTarget;
    low = lowTarget;
    high = highTarget;
    if (mode == 0)
        return;
    run<false, true>(nullptr, outL, outR, n, noise, level);
}

} // namespace Fenn::Q7M
