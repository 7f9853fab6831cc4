// The J106's LFO, noise source and output stage (emphasis filter, high-pass, chorus).
#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/j106/J106.h"
#include "dsplib/instruments/shared/CloneVoiceMath.h"

namespace Fenn::Q7M {

using CloneVoiceMath::flushed;

namespace {

// The emphasis filter: a trapezoidal state-variable filter with g = sqrt 2 and damping 1.5.
constexpr float emphasisA1 = 0.19526215f;
// These follow from a1 = 1 / (1 + g × (g + 1.5)), about 1 / 5.121, with a2 = g × a1 and a3 = g ×
// a2. A change of g or of the damping means recomputing all three.
constexpr float emphasisA2 = 0.2761424f;
constexpr float emphasisA3 = 0.3905243f;
constexpr float quiet = 1.0e-6f;

} // namespace

// The phase runs from -1 to 1, so one cycle is 2 long. The value is computed from the phase before
// the increment, and the wrap waits for the next call, so lfoPhase may stand at 1 or above in
// between.
float J106::tickLfo() noexcept
{
    float p = lfoPhase;
    if (p >= 1.0f)
    {
        // Subtracting 2 keeps the overshoot, so the rate does not drift: 1.01 becomes -0.99. The
        // random shapes draw a new value here, once per cycle.
        p -= 2.0f;
        if (lfoShape >= 6)
        {
            randomPrevious = randomCurrent;
            randomCurrent = randomUnipolar();
        }
    }
    lfoPhase = p + lfoIncrement;
    float out = 0.5f;
    switch (lfoShape)
    {
    case 0: out = (p + 1.0f) * 0.5f; break;
    case 1: out = 1.0f - (p + 1.0f) * 0.5f; break;
    case 2: out = std::fabs(p); break;
    // A parabolic approximation of a sine: p = 0.5 gives 1, p = -0.5 gives 0, and p = 0 gives the
    // middle, 0.5.
    case 3: out = 2.0f * p * (1.0f - std::fabs(p)) + 0.5f; break;
    case 4: out = p >= 0.0f ? 1.0f : 0.0f; break;
    case 5: out = p >= 0.0f ? 1.0f : 0.5f; break;
    case 6: out = randomCurrent; break;
    // Glides over the cycle from the previous random value at p = -1 to the current one at p = 1,
    // so successive cycles join without a step.
    case 7: out = randomCurrent + (randomPrevious - randomCurrent) * (1.0f - p) * 0.5f; break;
    default: break;
    }
    lfoOutput = out;
    return out;
}

bool J106::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::int64_t offset) noexcept
{
    bool any = false;
    // With no sounding voice the method leaves before the LFO is ticked, so the phase stands still
    // until a voice plays.
    for (std::int32_t i = 0; i < getActiveVoiceCount() && !any; ++i)
        any = !getActiveVoice(i)->done;
    if (!any)
        return false;
    // The LFO buffer sets the chunk size, and the noise buffer is filled to the same count, so it
    // must be at least as long. With 64 values, 150 frames are rendered as 64, 64 and 22.
    const auto chunk = static_cast<std::int64_t>(lfoBuffer.size());
    const bool vintage = values[NoiseModel] > 0.5f;
    bool rendered = false;
    for (std::int64_t start = 0; start < frames; start += chunk)
    {
        const std::int64_t n = std::min(chunk, frames - start);
        if (lfoGate)
        {
            for (std::int64_t i = 0; i < n; ++i)
                lfoBuffer[static_cast<std::size_t>(i)] = 2.0f * tickLfo() - 1.0f;
        }
        else
        {
            std::fill(lfoBuffer.begin(), lfoBuffer.begin() + n, 0.0f);
        }
        fillRandomBipolar(noiseBuffer.data(), static_cast<int>(n));
        if (vintage)
        {
            for (std::int64_t i = 0; i < n; ++i)
            {
                float& y = noiseBuffer[static_cast<std::size_t>(i)];
                // A one-pole low-pass darkens the noise in place. Its state lives in a member so
                // that chunks and blocks join smoothly.
                noiseState = flushed(noiseState + (y - noiseState) * noiseCoefficient);
                y = noiseState;
            }
        }
        float* left = outputs[0] + offset + start;
        float* right = outputs[1] + offset + start;
        for (std::int32_t v = 0; v < getActiveVoiceCount(); ++v)
        {
            Q7VyxSynthVoiceBase* voice = getActiveVoice(v);
            if (voice->done)
                continue;
            rendered = true;
            // A voice that reports its end is skipped from the next chunk on, but stays in the
            // active list here.
            if (!voice->render(left, right, n))
                voice->done = true;
        }
    }
    // Accumulates over calls, so one sounding part is enough for processOutput, which must run
    // afterwards and clears the flag.
    renderedThisBlock = renderedThisBlock || rendered;
    return rendered;
}

void J106::processOutput(float** outputs, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) noexcept
{
    const bool rendered = renderedThisBlock;
    renderedThisBlock = false;
    const auto chunk = static_cast<std::int64_t>(noiseBuffer.size());
    for (std::int64_t start = 0; start < frames; start += chunk)
    {
        const std::int64_t n = std::min(chunk, frames - start);
        float* left = outputs[0] + offset + start;
        float* right = outputs[1] + offset + start;

        // Emphasis filter; without voices it rings out on a zero input.
        float s1 = emphasis1;
        float s2 = emphasis2;
        for (std::int64_t i = 0; i < n; ++i)
        {
            // Without voices the buffer's contents are ignored and replaced by 0. Only the left
            // channel is read.
            const float x = rendered ? left[i] : 0.0f;
            const float v = x - s2;
            const float t1 = emphasisA1 * s1 + emphasisA2 * v;
            const float t2 = s2 + emphasisA2 * s1 + emphasisA3 * v;
            s1 = 2.0f * t1 - s1;
            s2 = 2.0f * t2 - s2;
            if (!rendered)
            {
                s1 = flushed(s1);
                s2 = flushed(s2);
            }
            // For a constant input t1 settles at 0 and t2 at x, so the gain is 4 - 3 = 1. Toward
            // the highest frequencies both vanish and the gain approaches 4.
            left[i] = 4.0f * x - 3.0f * t1 - 3.0f * t2;
        }
        emphasis1 = s1;
        emphasis2 = s2;
        const bool decayed = !rendered && std::fabs(s1) < quiet && std::fabs(s2) < quiet;

        // High-pass.
        const float keep = 1.0f - highPassCoefficient;
        float y = highPassOutput;
        float previous = highPassInput;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const float x = decayed ? 0.0f : left[i];
            // A constant input adds nothing through x - previous, so the output decays by keep
            // each sample: a step to 1 with keep 0.9 gives 0.9, 0.81, 0.729. A coefficient of 0
            // passes the signal unchanged.
            y = flushed((y + x - previous) * keep);
            previous = x;
            left[i] = y;
        }
        highPassOutput = y;
        highPassInput = previous;
        // Both filters must have rung out before the chorus may take its silent path, otherwise
        // their tails would be cut.
        const bool silent = decayed && std::fabs(y) < quiet;

        // Chorus, or the mono sum on both sides.
        const auto count = static_cast<std::int32_t>(n);
        // The voices have finished with the noise buffer by now, so it is reused for the hiss.
        if (hissLevel != 0.0f)
            fillRandomBipolar(noiseBuffer.data(), count);
        if (chorusMode != 0)
        {
            if (!silent)
            {
                if (hissLevel != 0.0f)
                    chorus.processMonoToStereoWithNoise(left, left, right, count, noiseBuffer.data(), hissLevel);
                else
                    chorus.processMonoToStereo(left, left, right, count);
            }
            else if (hissLevel != 0.0f)
            {
                chorus.processStereoWithNoise(left, right, count, noiseBuffer.data(), hissLevel);
                // Hiss is audible even when no voice played, so the silence flag must be
                // withdrawn. The caller may pass no flags.
                if (flags)
                    *flags &= ~kxProcessOutputSilent;
            }
            else
            {
                chorus.advanceSilence(count);
            }
        }
        else
        {
            std::copy(left, left + n, right);
            if (!silent)
                chorus.processMonoToStereo(left, left, right, count);
            else
                chorus.advanceSilence(count);
        }
    }
}

} // namespace Fenn::Q7M
