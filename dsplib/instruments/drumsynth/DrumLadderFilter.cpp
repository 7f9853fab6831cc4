/*
 * Runs one or two channels through a soft-clipped four-stage ladder whose cutoff follows a
 * decaying envelope value. After setup, a sample takes one filter call per channel and then a
 * single endTick, which moves the envelope. The moved envelope reaches the sound only when the
 * owner calls updateCoefficients, so a sweep needs those calls.
 */
#include "dsplib/instruments/drumsynth/DrumLadderFilter.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

void DrumLadderFilter::setup(const Settings& s, float sampleRate) noexcept
{
    settings = s;
    left = Stages();
    right = Stages();
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    // Logarithm of cutoff over rate, so the envelope depth can simply be added to it: cutoff 0.5
    // gives exp(7.1514), about 1276 Hz.
    logCutoff = 8.0f * s.cutoff + 3.1514f - std::log(rate);
    resonanceGain = 1.06f * s.resonance;
    // The time constant is exp(8 speed - 6) seconds: about 2.5 ms at speed 0 and 7.4 s at speed 1.
    activityRate = 1.0f - std::exp(-std::exp(6.0f - 8.0f * s.speed) / rate);
    activity = 1.0f;
    dither = 1e-8f;
    firstTick = true;
    updatesEnabled = true;
    updateCoefficients();
}

void DrumLadderFilter::updateCoefficients() noexcept
{
    const float x = std::min(0.5f, std::exp(settings.depth * activity + logCutoff));
    g = 0.8f * (1.0f - x) * x + x;
    const float q = (x - 0.366f) * (x - 0.366f);
    r = ((20.0f * q + 7.0f) * q + 2.5f) * (1.0f - x) * resonanceGain;
}

float DrumLadderFilter::filter(Stages& st, float v) const noexcept
{
    float u = 0.3166368f * v + dither + 1e-8f - r * st.s4;
    // The cubic below peaks at 2, where it yields 1.33; without the clamp, larger input would fold
    // back down.
    u = std::clamp(u, -2.0f, 2.0f);
    u -= u * u * u / 12.0f;
    const float s1 = st.s1 + g * (st.previousInput + u - 2.0f * st.s1);
    const float s2 = st.s2 + g * (st.s1 + s1 - 2.0f * st.s2);
    const float s3 = st.s3 + g * (st.s2 + s2 - 2.0f * st.s3);
    const float s4 = st.s4 + g * (st.s3 + s3 - 2.0f * st.s4);
    // Stored only now because each stage needs both the old and the new output of the stage before
    // it.
    st.s1 = s1;
    st.s2 = s2;
    st.s3 = s3;
    st.s4 = s4;
    st.previousInput = u;
    float tap = 0.0f;
    switch (settings.tap)
    {
    case LowPass4: tap = s4; break;
    case LowPass3: tap = s3; break;
    case LowPass2: tap = s2; break;
    case LowPass1: tap = s1; break;
    case BandPass: tap = s4 - s2; break;
    default: tap = s1 - u; break;
    }
    return v * (1.0f - settings.mix) + tap * settings.mix;
}

void DrumLadderFilter::endTick() noexcept
{
    dither = -dither;
    const float target = firstTick ? 0.5f : 0.0f;
    // Cleared before the early return: an envelope held over its first tick aims straight at 0
    // once updates are enabled.
    firstTick = false;
    if (!updatesEnabled)
        return;
    activity += (target - activity) * activityRate;
    if (activity < 1e-8f)
        activity = 0.0f;
}

float DrumLadderFilter::processMono(float v) noexcept
{
    const float y = filter(left, v);
    endTick();
    return y;
}

void DrumLadderFilter::processStereo(float& leftValue, float& rightValue) noexcept
{
    if (settings.mono)
    {
        leftValue = rightValue = filter(left, leftValue);
    }
    else
    {
        leftValue = filter(left, leftValue);
        rightValue = filter(right, rightValue);
    }
    endTick();
}

} // namespace Fenn::Q7M
