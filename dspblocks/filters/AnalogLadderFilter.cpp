/*
 * Runs one channel's ladder filter and the saturation stage behind it, sample by sample. Setters
 * and update methods prepare gains and coefficients; the three process forms read them and share
 * runLadder, the bias glide and the tone filters. A sample passes the resonance loop, four
 * one-poles and the response mix, then splits into a clean and a shaped path that are summed.
 * Gains follow the applied character, not the requested one, so after a change
 * updateTypeCoefficients has to run before updateSaturationGains.
 */
#include "dspblocks/filters/AnalogLadderFilter.h"

#include <algorithm>

#include "dspblocks/filters/LadderResponses.h"

namespace Fenn::Q7M {

namespace {

constexpr float outputScale = 5.4f;

void flush(float& v) noexcept
{
    if (std::fabs(v) < 1e-18f)
        v = 0.0f;
}

// 2d held to -2..2, then a soft cubic: the saturation stage's shaper.
float shape(float d) noexcept
{
    // s reaches 2 at d = 1, where the cubic's slope is 0, so the curve meets its flat part without
    // a corner: d = 0.5 gives 0.165, and from d = 1 up it stays at 0.24.
    const float s = std::fabs(d + 1.0f) - std::fabs(d - 1.0f);
    return 0.015f * s * (12.0f - s * s);
}

float withMask(float x, std::int32_t mask) noexcept
{
    // All ones keep every bit and 0 gives +0.0, so the signal is switched without a branch.
    return std::bit_cast<float>(std::bit_cast<std::int32_t>(x) & mask);
}

} // namespace

void AnalogLadderFilter::init() noexcept
{
    output = b = bSquared = stage2Copy = stage3Copy = shaped = 0.0f;
    a = c = halfOneMinusC2 = twoC = minusC2 = shaperInput = 0.0f;
    samplePeriod = 1.0f / 44100.0f;
    lowCutoffThreshold = 200.0f * samplePeriod;
    cutoff = smoothedCutoff = 0.01f;
    drive = 0.0f;
    feedback = resonanceCurve = 0.0f;
    baseInputGain = 0.25f;
    inputGain = cleanGain = shaperGain = 0.0f;
    biasTargetA = biasTargetB = biasA = biasB = 0.0f;
    outputGainDirect = outputGainHeld = rectifierGain = 0.0f;
    biasGlideActive = false;
    holdPhase = holdIncrement = heldSample = 0.0f;
    ladderResponseWeights(0, mixGain);
    denormalOffset = 1e-10f;
    levelFloor = 0.001f;
    s1 = s2 = level = previousInput = 0.0f;
    std::fill_n(stage, 4, 0.0f);
    for (LadderOnePole* f : {&dcBlocker, &lowpass, &highpass})
        f->clear();
    setDcBlockerCutoff(80.0f * samplePeriod);
    setLowpassCutoff(2.0f * 700.0f * samplePeriod);
    setHighpassCutoff(2.0f * 300.0f * samplePeriod);
    shaperMask = -1;
    // -1 differs from the default requests, so the next updateTypeCoefficients applies both. The
    // requests themselves survive init.
    appliedResponse = -1;
    appliedSaturation = -1;
}

bool AnalogLadderFilter::setSampleTime(float period) noexcept
{
    samplePeriod = period;
    lowCutoffThreshold = 200.0f * period;
    setDcBlockerCutoff(80.0f * period);
    appliedSaturation = -1;
    lowpass.clear();
    highpass.clear();
    return true;
}

void AnalogLadderFilter::setCutoff(float x) noexcept
{
    // x = 0.001, a tenth of the rate, gives 1.95 * 0.1023 = 0.1995, close to 0.2 of Nyquist.
    const float mapped = 1.95f * std::pow(x, 0.33f);
    // A NaN (from a negative x) lands on the lowest cutoff.
    cutoff = mapped >= 4e-6f ? std::min(mapped, 0.99f) : 4e-6f;
}

void AnalogLadderFilter::setResonance(float x) noexcept
{
    const float r = std::clamp(x, 0.0f, 1.0f) * 0.8f;
    // x = 0.5 gives r = 0.4, a curve of 1 - 0.6³ = 0.784 and a feedback of 0.826; x = 1 gives
    // 1.034.
    resonanceCurve = ((r - 3.0f) * r + 3.0f) * r;
    feedback = resonanceCurve + 0.042f;
}

void AnalogLadderFilter::setDrive(float x) noexcept
{
    drive = std::clamp(x, 0.0f, 1.0f);
}

void AnalogLadderFilter::updateSaturationGains() noexcept
{
    const LadderSaturationGains g = ladderSaturationGains(appliedSaturation, drive, samplePeriod);
    holdIncrement = g.holdIncrement;
    rectifierGain = g.rectifierGain;
    outputGainDirect = g.directGain;
    outputGainHeld = g.heldGain;
    if (g.known)
    {
        inputGain = g.inputFactor * baseInputGain;
        cleanGain = g.cleanGain;
        shaperGain = g.shaperGain;
        // The two biases cancel, but biasB is added first, and a float that large keeps only
        // coarse steps of the signal: around 1500000, for instance, they are 0.125 apart. That
        // rounding does the crushing, so the process forms must keep their order of additions.
        if (appliedSaturation == BitCrush)
        {
            biasTargetA = biasA = g.crushBias;
            biasTargetB = biasB = -g.crushBias;
        }
    }
    denormalOffset = denormalOffset > 0.0f ? -1e-15f : 1e-15f;
}

void AnalogLadderFilter::applySaturationCharacter() noexcept
{
    appliedSaturation = requestedSaturation;
    const LadderSaturationTone tone = ladderSaturationTone(appliedSaturation);
    if (appliedSaturation != BitCrush)
    {
        biasTargetA = tone.biasTarget;
        biasTargetB = 0.0f;
        biasGlideActive = true;
    }
    if (std::fabs(biasA) > 1.0f)
    {
        // Leaving Bit Crush: its huge bias would take seconds to glide away.
        biasA = biasTargetA;
        biasB = biasTargetB;
    }
    shaperMask = tone.shaper ? -1 : 0;
    setHighpassCutoff(2.0f * tone.highpassHz * samplePeriod);
    setLowpassCutoff(2.0f * tone.lowpassHz * samplePeriod);
    lowpass.clear();
    highpass.clear();
}

void AnalogLadderFilter::updateTypeCoefficients() noexcept
{
    if (requestedSaturation != appliedSaturation)
        applySaturationCharacter();
    if (requestedResponse != appliedResponse)
    {
        appliedResponse = requestedResponse;
        ladderResponseWeights(appliedResponse, mixGain);
    }
    // level is not flushed: levelFloor refills it every sample, so it cannot decay to 0.
    for (float& v : stage)
        flush(v);
    flush(s1);
    flush(s2);
    flush(dcBlocker.y1);
    flush(lowpass.y1);
    flush(highpass.y1);
}

void AnalogLadderFilter::updateCoefficients() noexcept
{
    updateSaturationGains();
    smoothedCutoff = cutoff;
    computeCoefficients(cutoff);
}

void AnalogLadderFilter::computeCoefficients(float k) noexcept
{
    // The threshold is a cutoff of 100 Hz. Below it level settles at 1 or more, which takes at
    // least 0.04 off the loop gain before scaling: at full resonance 0.993 falls to 0.953 or less.
    levelFloor = lowCutoffThreshold > k ? 1.0f : 0.001f;
    b = k - 0.5f;
    bSquared = b * b;
    // A polynomial for the bilinear pole, so the cutoff can move every sample: c is 1
    // at k = 0, 0 at 0.5 and -1 at 1.
    c = b * (bSquared * (-2.200619f * bSquared - 1.1424173f) - 1.576857f);
    a = (1.0f - c) * 0.5f;
    halfOneMinusC2 = (1.0f - c * c) * 0.5f;
    twoC = 2.0f * c;
    minusC2 = -c * c;
}

void AnalogLadderFilter::glideBias() noexcept
{
    if (!biasGlideActive)
        return;
    // A bias that is 1 away from its target needs about 92000 samples to come within 1e-4, some 2
    // seconds at 44100 Hz.
    biasA += (biasTargetA - biasA) * 1e-4f;
    biasB += (biasTargetB - biasB) * 1e-4f;
    if (std::fabs(biasTargetA - biasA) < 1e-4f && std::fabs(biasTargetB - biasB) < 1e-4f)
    {
        biasA = biasTargetA;
        biasB = biasTargetB;
        biasGlideActive = false;
    }
}

float AnalogLadderFilter::runLadder(float x) noexcept
{
    // The resonance loop's gain falls as its own power rises, which keeps it from running away.
    const float k = (0.96f * feedback - 0.04f * level) * halfOneMinusC2;
    // The loop feeds back within the sample, e = k (u + s1 + e), so e = (u + s1) k / (1 - k). p
    // approximates 1 / (1 - k), and m refines q = k p by a Newton step, without a division: k =
    // 0.25 gives p = 1.33, q = 0.3325 and m = 0.3333.
    const float p = (2.72f * k + 0.64f) * k + 1.0f;
    const float q = k * p;
    const float m = q * (2.0f + q - p);

    const float u = x * inputGain + denormalOffset;
    const float e = (u + s1) * m;
    const float z = s1 + e;
    const float sat = (std::fabs(z + 4.0f) - std::fabs(z - 4.0f)) * 0.5f;
    s1 = twoC * sat + s2;
    s2 = minusC2 * sat - e;

    const float v = u + sat;
    level = 0.995f * level + 0.005f * (sat * sat + levelFloor);

    // Each stage also needs its previous input, which is the stage before it ahead of its update,
    // so old values are saved first. With a = 0.5, an input stepping from 0 to 1 takes the first
    // stage to 0.5, then to 1.
    const float old1 = stage[0];
    stage2Copy = stage[1];
    stage3Copy = stage[2];
    const float old4 = stage[3];
    stage[0] = old1 + a * (v + previousInput - 2.0f * old1);
    previousInput = v;
    stage[1] = stage2Copy + a * (stage[0] + old1 - 2.0f * stage2Copy);
    stage[2] = stage3Copy + a * (stage[1] + stage2Copy - 2.0f * stage3Copy);
    stage[3] = old4 + a * (stage[2] + stage3Copy - 2.0f * old4);

    return mixGain[0] * v + mixGain[1] * stage[0] + mixGain[2] * stage[1] + mixGain[3] * stage[2] +
           mixGain[4] * stage[3];
}

float AnalogLadderFilter::process(float x) noexcept
{
    glideBias();
    const float mix = runLadder(x);
    const float t = 0.2f * dcBlocker.process(mix);
    shaped = t;
    const float l = lowpass.process(t);
    shaperInput = shaperGain * l + biasB;
    const float r = std::fabs(l * rectifierGain) + shape(shaperInput + biasA);
    const float y = t * cleanGain + highpass.process(r);
    output = y * outputGainDirect * outputScale;
    return output;
}

float AnalogLadderFilter::processSaturated(float x) noexcept
{
    glideBias();
    smoothedCutoff = 0.95f * smoothedCutoff + 0.05f * cutoff;
    computeCoefficients(smoothedCutoff);
    const float mix = runLadder(x);
    const float t = 0.2f * dcBlocker.process(mix);
    shaped = t;
    const float l = lowpass.process(t);
    shaperInput = withMask(shaperGain * l + biasB, shaperMask);
    const float r = std::fabs(l * rectifierGain) + shape(shaperInput + biasA);
    const float y = t * cleanGain + highpass.process(r);

    // Each wrap at 0.5 takes a new sample: with an increment of 0.25, every fourth y is held.
    holdPhase += holdIncrement;
    if (holdPhase >= 0.5f)
    {
        holdPhase -= 1.0f;
        heldSample = y;
    }
    output = (y * outputGainDirect + heldSample * outputGainHeld) * outputScale;
    return output;
}

float AnalogLadderFilter::processLight(float x) noexcept
{
    glideBias();
    smoothedCutoff = 0.95f * smoothedCutoff + 0.05f * cutoff;
    computeCoefficients(smoothedCutoff);
    const float t = 0.2f * runLadder(x);
    const float l = lowpass.process(t);
    const float y = t * cleanGain + highpass.process(shape(shaperGain * l + biasB + biasA));
    // Without a hold, y stands in for the held sample too, so both gains apply to it.
    return y * (outputGainDirect + outputGainHeld) * outputScale;
}

} // namespace Fenn::Q7M
