/*
 * Passes each sample through an input clipper, four one-pole stages and a weighted mix of their
 * outputs, then adds a clean and a shaped path and blends the sum with a sample-and-hold of
 * itself. Setters store parameters, updateModel turns drive and resonance into gains, and
 * updateMode applies pending requests. A new filter outputs 0 until the first updateMode, since
 * its mix weights start at 0.
 */
#include "dspblocks/filters/SaturationLadderFilter.h"

#include "dspblocks/filters/LadderResponses.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Fenn::Q7M {

namespace {

constexpr float minCutoff = 4e-6f;
constexpr float maxCutoff = 0.99f;
constexpr float inputGainBase = 0.0625f;
constexpr float outputScale = 4.15f;
constexpr float flushLevel = 1e-18f;

float limitCutoff(float c) noexcept
{
    // Written so that a NaN fails the comparison and gives minCutoff.
    return c >= minCutoff ? std::min(c, maxCutoff) : minCutoff;
}

void flush(float& v) noexcept
{
    if (std::fabs(v) < flushLevel)
        v = 0.0f;
}

} // namespace

SaturationLadderFilter::SaturationLadderFilter(float sampleRate) noexcept
    : sampleRate_(sampleRate), samplePeriod_(1.0f / sampleRate)
{
    dcBlocker_.design(20.0f * samplePeriod_, true, false);
    setToneHighpass(600.0f * samplePeriod_);
    setToneLowpass(1400.0f * samplePeriod_);
}

bool SaturationLadderFilter::setInverseSampleRate(float samplePeriod) noexcept
{
    samplePeriod_ = samplePeriod;
    sampleRate_ = 1.0f / samplePeriod;
    dcBlocker_.design(20.0f * samplePeriod_, true, false);
    // No valid model equals -1, so the next updateMode recomputes the tone filters and gains,
    // which depend on the sample period.
    modelInUse_ = -1;
    clearStates();
    return true;
}

void SaturationLadderFilter::clearStates() noexcept
{
    std::fill_n(stages_, 4, 0.0f);
    lastStage4_ = feedbackSignal_ = 0.0f;
    dcBlocker_.clear();
    toneLowpass_.clear();
    toneHighpass_.clear();
    bias1_ = bias2_ = 0.0f;
    holdPhase_ = heldSample_ = 0.0f;
}

void SaturationLadderFilter::setCutoff(float x) noexcept
{
    cutoff_ = limitCutoff(std::cbrt(x) * 1.95f);
}

void SaturationLadderFilter::setCutoffLinear(float x) noexcept
{
    cutoff_ = limitCutoff(x * 1.95f);
}

void SaturationLadderFilter::setResonance(float x) noexcept
{
    x = std::clamp(x, 0.0f, 1.0f) * 0.8f;
    // Full resonance gives 1.2 x 0.8 = 0.96 and a feedback of 1.056. The feedback acts from the
    // next sample, but the input gain follows only at the next updateModel.
    resonance_ = (2.0f - x) * x;
    feedback_ = 1.1f * resonance_;
}

void SaturationLadderFilter::setDrive(float x) noexcept
{
    drive_ = std::clamp(x, 0.0f, 1.0f);
}

void SaturationLadderFilter::setToneHighpass(float v) noexcept
{
    toneHighpass_.design(v, true, true);
}

void SaturationLadderFilter::setToneLowpass(float v) noexcept
{
    toneLowpass_.design(v, false, true);
}

void SaturationLadderFilter::updateModel() noexcept
{
    const LadderSaturationGains g = ladderSaturationGains(modelInUse_, drive_, samplePeriod_);
    holdIncrement_ = g.holdIncrement;
    rectifyGain_ = g.rectifierGain;
    directWeight_ = g.directGain;
    heldWeight_ = g.heldGain;
    if (!g.known)
        return;
    inputGain_ = g.inputFactor * (inputGainBase * (1.0f + resonance_));
    filteredGain_ = g.cleanGain;
    crushScale_ = g.shaperGain;
    if (modelInUse_ == BitCrush)
    {
        // Bias and target are set together, so nothing glides, and the two biases are opposite so
        // that they cancel in process.
        biasTarget1_ = bias1_ = g.crushBias;
        biasTarget2_ = bias2_ = -g.crushBias;
    }
}

void SaturationLadderFilter::applyModelTone() noexcept
{
    const LadderSaturationTone tone = ladderSaturationTone(modelInUse_);
    shaperMask_ = tone.shaper ? -1 : 0;
    setToneHighpass(2.0f * tone.highpassHz * samplePeriod_);
    setToneLowpass(2.0f * tone.lowpassHz * samplePeriod_);
    if (modelInUse_ == BitCrush)
        return; // its biases are set with its gains
    biasTarget1_ = tone.biasTarget;
    // Only Bit Crush moves the second bias; every other model brings it back to rest.
    biasTarget2_ = 0.0f;
    if (std::fabs(bias1_) > 1.0f)
    {
        // Leaving Bit Crush: its huge bias would take seconds to glide away.
        bias1_ = biasTarget1_;
        bias2_ = 0.0f;
    }
    gliding_ = true;
}

void SaturationLadderFilter::updateMode() noexcept
{
    if (modelRequested_ != modelInUse_)
    {
        modelInUse_ = modelRequested_;
        applyModelTone();
        updateModel();
    }
    if (responseRequested_ != responseInUse_)
    {
        responseInUse_ = responseRequested_;
        ladderResponseWeights(responseInUse_, mix_);
    }
    for (float& s : stages_)
        flush(s);
    flush(lastStage4_);
    flush(feedbackSignal_);
    for (LadderOnePole* f : {&dcBlocker_, &toneLowpass_, &toneHighpass_})
    {
        flush(f->x1);
        flush(f->y1);
    }
    // Alternating the sign keeps the tiny offset added to the input from building up as a
    // constant.
    denormalGuard_ = -denormalGuard_;
}

float SaturationLadderFilter::process(float x) noexcept
{
    if (gliding_)
    {
        // The glide has a time constant of about 10000 samples, which avoids a click when the
        // model changes.
        bias1_ += (biasTarget1_ - bias1_) * 1e-4f;
        bias2_ += (biasTarget2_ - bias2_) * 1e-4f;
        if (std::fabs(biasTarget1_ - bias1_) < 1e-5f && std::fabs(biasTarget2_ - bias2_) < 1e-5f)
        {
            bias1_ = biasTarget1_;
            bias2_ = biasTarget2_;
            gliding_ = false;
        }
    }

    const float b = smoothedCutoff_ = 0.95f * smoothedCutoff_ + 0.05f * cutoff_;
    // h peaks near 1.99 around b = 0.95. Staying below 2 keeps each stage's pole, 1 - h, inside
    // the unit circle.
    const float h = (3.1416f - 1.16f * b * b) * b;
    const float l = 0.5f * h;
    const float m = 1.0f - b;
    const float m4 = m * m * m * m;
    // The feedback gain that keeps the resonance even across the cutoff range.
    const float loopGain = (1.0f - m4) * (1.8f - 1.2f * b) + 4.5f * m * m4;

    // The feedback is the previous sample's stage 4 output, so the loop needs no solving within a
    // sample.
    float u = loopGain * (-0.85f * feedback_) * feedbackSignal_ + x * inputGain_ + denormalGuard_;
    // The absolute values clamp u to -0.5..0.7 without a branch. The cubic below then bends these
    // limits to -0.3 and 0.504, where its slope is almost 0, so clipping sets in softly and
    // unevenly.
    u = (std::fabs(u + 0.5f) + 0.2f - std::fabs(u - 0.7f)) * 0.5f;
    u = (0.3f - u) * u * u + u;

    float in = u;
    float y[4];
    for (int i = 0; i < 4; ++i)
    {
        // Each stage has unity gain at DC and a zero at Nyquist.
        y[i] = stages_[i] + l * in;
        stages_[i] = (1.0f - h) * y[i] + l * in;
        in = y[i];
    }
    lastStage4_ = y[3];
    feedbackSignal_ = dcBlocker_.process(y[3]);

    const float mixed = mix_[0] * u + mix_[1] * y[0] + mix_[2] * y[1] + mix_[3] * y[2] + mix_[4] * y[3];

    const float p = toneLowpass_.process(mixed);
    // The mask turns the float into +0 or leaves its bits alone. The order of the two bias
    // additions matters: near a bias of 100000 floats lie 1/128 apart, so 0.01 rounds to 0.0078
    // here, and adding bias1_ takes the offset away again. Summing the biases first would lose the
    // quantising.
    const float shaperInput = std::bit_cast<float>(std::bit_cast<std::int32_t>(crushScale_ * p + bias2_) & shaperMask_);
    float z = shaperInput + bias1_;
    // Gives 2z clamped to -2..2. The cubic below is flat at these ends and reaches 0.24 there.
    z = std::fabs(1.0f + z) - std::fabs(z - 1.0f);
    const float shaped = std::fabs(p * rectifyGain_) + (12.0f - z * z) * 0.015f * z;
    const float v = mixed * filteredGain_ + toneHighpass_.process(shaped);

    holdPhase_ += holdIncrement_;
    // The phase wraps from 0.5 to -0.5, so an increment of 0.25 takes a new held sample every
    // fourth call.
    if (holdPhase_ >= 0.5f)
    {
        holdPhase_ -= 1.0f;
        heldSample_ = v;
    }
    return (heldSample_ * heldWeight_ + v * directWeight_) * outputScale;
}

} // namespace Fenn::Q7M
