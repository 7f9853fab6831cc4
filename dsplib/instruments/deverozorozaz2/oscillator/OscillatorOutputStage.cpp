/*
 * Turns one block of oversampled samples into a main, ring, sub, noise and post sine value at the
 * output rate. prepare has to run before reset, because the sub-oscillator takes its rate from
 * here, and both come before process. The DC blockers share one scheme: a one-pole low-pass tracks
 * the slow part of the signal, which is then subtracted. The unblocked input never leaves the
 * stage, as samples is overwritten before export and decimation.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorOutputStage.h"

#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorSineTable.h"

namespace Fenn::Q7M {

void OscillatorOutputStage::prepare(float sampleRate, std::int32_t factor, std::int32_t noiseColour) noexcept
{
    // An unsupported factor falls back to no oversampling, so 3 becomes 1.
    if (factor != 2 && factor != 4)
        factor = 1;
    if (sampleRate == rate && factor == n && noiseColour == colour)
        return;
    rate = sampleRate;
    n = factor;
    colour = noiseColour;
    // The blocker inside the sample loop runs n times per output sample, so its 20 Hz corner is
    // taken relative to n * rate.
    dcOversampled = Q7Effect::onePoleCoefficient(20.0f / (static_cast<float>(n) * rate));
    dcOutput = Q7Effect::onePoleCoefficient(20.0f / rate);
    mainDecimator.setFactor(n, rate);
    ringDecimator.setFactor(n, rate);
    noise.prepare(noiseColour, rate);
}

void OscillatorOutputStage::reset(std::int32_t subShape, float initialPhase) noexcept
{
    mainDecimator.clear();
    ringDecimator.clear();
    noise.clear();
    // This also forgets the sub's last cutoff, so the next setSubLowpass designs its filter again
    // even for the same frequency.
    sub.reset(subShape, rate);
    oversampledLp = mainLp = ringLp = subLp = noiseLp = ringState = 0.0f;
    postPhase = initialPhase;
    fmBlock.fill(0.0f);
    ringBlock.fill(0.0f);
}

void OscillatorOutputStage::setRingLowpass(float hz) noexcept
{
    // Written as a negation so that a NaN rate is turned away too. prepare does not recompute this
    // coefficient, so a rate change needs a new call.
    if (!(rate > 0.0f))
        return;
    ringCoefficient = Q7Effect::onePoleCoefficient(hz / rate);
}

void OscillatorOutputStage::process(float* samples, const float* ringSource, float outputGain, std::int32_t crossing,
                                    float phase, float frequency, bool noiseOn, bool postSineOn, Outputs& out) noexcept
{
    // The low-pass state in a local: the samples' stores cannot touch it, so it stays in a register.
    float lp = oversampledLp;
    const float coefficient = dcOversampled;
    for (std::int32_t i = 0; i < n; ++i)
    {
        lp += (samples[i] - lp) * coefficient;
        samples[i] -= lp;
        fmBlock[static_cast<std::size_t>(i)] = samples[i];
    }
    oversampledLp = lp;
    const float decimated = mainDecimator.process(samples);

    float ring = 0.0f;
    if (ringSource != nullptr)
    {
        std::array<float, OscillatorDecimator::maximumFactor> products{};
        for (std::int32_t i = 0; i < n; ++i)
            products[static_cast<std::size_t>(i)] = samples[i] * ringSource[i];
        const float r = ringDecimator.process(products.data());
        ringState += (r - ringState) * ringCoefficient;
        ring = n == 2 ? 2.0f * ringState : ringState;
    }
    else
    {
        // The ring export is refreshed on this path alone; with a ring source present it keeps its
        // earlier contents.
        for (std::int32_t i = 0; i < n; ++i)
            ringBlock[static_cast<std::size_t>(i)] = samples[i];
    }

    const float main = decimated * outputGain;
    mainLp += (main - mainLp) * dcOutput;
    out.main = main - mainLp;
    ringLp += (ring - ringLp) * dcOutput;
    out.ring = ring - ringLp;

    const float s = sub.process(crossing, n, phase);
    if (sub.isSine())
    {
        // The sine shape skips the DC blocker, and subLp stays as it was.
        out.sub = s;
    }
    else
    {
        subLp += (s - subLp) * dcOutput;
        out.sub = s - subLp;
    }

    if (noiseOn)
    {
        const float w = noise.next();
        noiseLp += (w - noiseLp) * dcOutput;
        out.noise = w - noiseLp;
    }
    else
    {
        out.noise = 0.0f;
    }

    if (postSineOn)
    {
        out.postSine = OscillatorSineTable::lookup(static_cast<float>(OscillatorSineTable::size) * postPhase);
        // One subtraction is enough to wrap while frequency stays below rate, which keeps the
        // phase in the range that lookup expects.
        postPhase += frequency / rate;
        if (postPhase >= 1.0f)
            postPhase -= 1.0f;
    }
    else
    {
        out.postSine = 0.0f;
    }
}

} // namespace Fenn::Q7M
