/*
 * Runs one channel through a four-stage ladder with a clipped feedback loop, mixes the stages into
 * the chosen response and roughens the result with a shaper and a sample-and-hold. Model and
 * response requests take effect in updateMode, which also redesigns the tone filters. updateModel
 * turns drive and resonance into the gains process uses, so a new drive is not heard until it has
 * run. process then works sample by sample on these values and glides the shaper's biases and the
 * cutoff itself.
 */
#include "dsplib/effects/shared/SaturationLadderFilter.h"

#include "dsplib/effects/shared/LadderResponses.h"
#include "dspblocks/filters/SectionDesign.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace Fenn::Q7M {

namespace {

constexpr float minCutoff = 4e-6f;
constexpr float maxCutoff = 0.99f;
constexpr float inputGainBase = 0.0625f;
constexpr float outputScale = 4.15f;
constexpr float flushLevel = 1e-18f;

float limitCutoff(float c) noexcept
{
    // Written so that NaN, which fails the comparison, gives the lowest cutoff instead of reaching
    // the filter states.
    return c >= minCutoff ? std::min(c, maxCutoff) : minCutoff;
}

void flush(float& v) noexcept
{
    if (std::fabs(v) < flushLevel)
        v = 0.0f;
}

// Tone set-up of each model: where the shaper's bias rests, whether the shaper gets
// the filtered signal, and the band the lo-fi stage works in.
struct ModelTone
{
    float biasTarget;
    bool shaper;
    float highpassHz;
    float lowpassHz;
};

ModelTone toneOf(std::int32_t model) noexcept
{
    switch (model)
    {
    case SaturationLadderFilter::Resample: return {-0.2f, false, 300.0f, 700.0f};
    case SaturationLadderFilter::BitCrush: return {0.0f, true, 80.0f, 16000.0f};
    case SaturationLadderFilter::Rectify: return {0.0f, true, 40.0f, 16000.0f};
    case SaturationLadderFilter::HardClip: return {0.0f, true, 80.0f, 16000.0f};
    case SaturationLadderFilter::Distort: return {-0.05f, true, 120.0f, 8000.0f};
    default: return {-0.2f, true, 300.0f, 700.0f};
    }
}

} // namespace

void SaturationLadderFilter::OnePole::design(float v, bool highpass, bool limitTop) noexcept
{
    // v is a fraction of Nyquist; the angle v pi/2 is held off 0 and, for the tone
    // filters, off pi/2 where the pole would reach -1.
    v = std::max(v, 2e-4f);
    // Half the usual digital angle, as first-order designs need: 600 / 48000 gives v = 0.0125,
    // which is 300 Hz of a 24 kHz Nyquist.
    double angle = static_cast<double>(v) * std::numbers::pi / 2.0;
    if (limitTop && v > 0.999f)
        angle = 1.5692255;
    const double k = Tamber::Dsp::firstOrderPole(std::cos(angle), std::sin(angle));
    const auto cut = Tamber::Dsp::firstOrderCut(k, highpass);
    b0 = static_cast<float>(cut.b0);
    b1 = static_cast<float>(cut.b1);
    pole = static_cast<float>(cut.pole);
}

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
    // Matches no model, so the next updateMode designs the tone filters for the new rate and sets
    // the gains and biases that clearStates or the rate change made stale.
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
    // The cube root spreads out the low end: 0.001 gives 0.195, and the 0.99 ceiling is reached
    // near x = 0.13. The linear setter gets there near 0.51.
    cutoff_ = limitCutoff(std::cbrt(x) * 1.95f);
}

void SaturationLadderFilter::setCutoffLinear(float x) noexcept
{
    cutoff_ = limitCutoff(x * 1.95f);
}

void SaturationLadderFilter::setResonance(float x) noexcept
{
    x = std::clamp(x, 0.0f, 1.0f) * 0.8f;
    // A curve that rises quickly and then flattens: x = 0.5 gives 0.64 and x = 1 gives 0.96, so
    // feedback_ tops out at about 1.06.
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
    const float d = drive_;
    const float r = inputGainBase * (1.0f + resonance_);
    holdIncrement_ = 0.0f;
    rectifyGain_ = 0.0f;
    switch (modelInUse_)
    {
    case Resample:
        inputGain_ = r;
        filteredGain_ = 4.0f;
        crushScale_ = 0.0f;
        directWeight_ = 0.0f;
        heldWeight_ = 1.0f;
        // The hold rate falls from 44 kHz at drive 0 to 3.6 kHz at 0.1, then towards a
        // hold of seconds at drive 1.
        holdIncrement_ = d > 0.1f ? std::max((1.0f - d) * samplePeriod_ * 4000.0f, 4e-6f)
                                  : std::min((1.0f - d) * samplePeriod_ * ((1.0f - 10.0f * d) * 40000.0f + 4000.0f), 1.0f);
        break;
    case BitCrush:
    {
        inputGain_ = r;
        filteredGain_ = 0.0f;
        crushScale_ = 1.0f;
        directWeight_ = 10.0f;
        heldWeight_ = 0.0f;
        // The crush is float rounding: process adds -q to the signal and then q back, losing the
        // bits too small for a number of that size. At drive 1, q = 1050000 and the steps are 1/8;
        // at 0.5, q = 262500 and they are 1/32. The two additions must stay separate and in that
        // order. Targets are set along with the biases so that nothing glides.
        const float q = d * d * 1050000.0f;
        biasTarget1_ = bias1_ = q;
        biasTarget2_ = bias2_ = -q;
        break;
    }
    case Rectify:
        inputGain_ = r;
        filteredGain_ = (1.0f - d) * 4.0f;
        crushScale_ = 0.0f;
        directWeight_ = 1.0f;
        heldWeight_ = 0.0f;
        rectifyGain_ = 8.0f * d;
        break;
    case HardClip:
        inputGain_ = (1.0f + 0.4f * d) * r;
        filteredGain_ = 4.0f - 4.0f * d;
        crushScale_ = 500.0f * d * d * d * d;
        directWeight_ = 1.0f;
        heldWeight_ = 0.0f;
        break;
    case Distort:
    case Overdrive:
        inputGain_ = (1.0f + d) * r;
        filteredGain_ = 4.0f - (modelInUse_ == Distort ? 3.5f : 2.5f) * d;
        crushScale_ = 100.0f * d * d;
        directWeight_ = 1.0f;
        heldWeight_ = 0.0f;
        break;
    default:
        // An unknown model has both output weights at 0 and is silent.
        directWeight_ = heldWeight_ = 0.0f;
        break;
    }
}

void SaturationLadderFilter::applyModelTone() noexcept
{
    const ModelTone tone = toneOf(modelInUse_);
    // All bits or none: process ANDs this with the shaper's input, which passes it whole or turns
    // it into 0 without a branch.
    shaperMask_ = tone.shaper ? -1 : 0;
    setToneHighpass(2.0f * tone.highpassHz * samplePeriod_);
    setToneLowpass(2.0f * tone.lowpassHz * samplePeriod_);
    if (modelInUse_ == BitCrush)
        return;  // its biases are set with its gains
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
        // Set first, because both calls below read the model in use.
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
    for (OnePole* f : {&dcBlocker_, &toneLowpass_, &toneHighpass_})
    {
        flush(f->x1);
        flush(f->y1);
    }
    // The small offset process adds to its input changes sign at each call, so it does not act as
    // a lasting DC level.
    denormalGuard_ = -denormalGuard_;
}

float SaturationLadderFilter::process(float x) noexcept
{
    if (gliding_)
    {
        // Each sample covers a ten-thousandth of the distance left, about 0.2 s at 48 kHz to get
        // most of the way. The glide ends only when both biases are within 1e-5.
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
    // h peaks just under 2 (about 1.99 near b = 0.95), which keeps each stage's pole, 1 - h,
    // inside the unit circle.
    const float h = (3.1416f - 1.16f * b * b) * b;
    const float l = 0.5f * h;
    const float m = 1.0f - b;
    const float m4 = m * m * m * m;
    // The feedback gain that keeps the resonance even across the cutoff range.
    const float loopGain = (1.0f - m4) * (1.8f - 1.2f * b) + 4.5f * m * m4;

    // The feedback is the fourth stage's output of the previous sample, with its DC removed so
    // that the lopsided clip below cannot build up an offset in the loop.
    float u = loopGain * (-0.85f * feedback_) * feedbackSignal_ + x * inputGain_ + denormalGuard_;
    // Limits u to -0.5..0.7 and leaves it unchanged in between. The cubic after it bends the ends
    // over, 0.7 to about 0.50 and -0.5 to -0.3, which bounds the loop at high resonance.
    u = (std::fabs(u + 0.5f) + 0.2f - std::fabs(u - 0.7f)) * 0.5f;
    u = (0.3f - u) * u * u + u;

    float in = u;
    float y[4];
    for (int i = 0; i < 4; ++i)
    {
        y[i] = stages_[i] + l * in;
        stages_[i] = (1.0f - h) * y[i] + l * in;
        in = y[i];
    }
    lastStage4_ = y[3];
    feedbackSignal_ = dcBlocker_.process(y[3]);

    const float mixed = mix_[0] * u + mix_[1] * y[0] + mix_[2] * y[1] + mix_[3] * y[2] + mix_[4] * y[3];

    const float p = toneLowpass_.process(mixed);
    const float shaperInput =
        std::bit_cast<float>(std::bit_cast<std::int32_t>(crushScale_ * p + bias2_) & shaperMask_);
    float z = shaperInput + bias1_;
    // Doubles z and clips it to -2..2. The cubic in the next line is flat at exactly those ends,
    // so the curve meets the clip without a corner, at 0.24.
    z = std::fabs(1.0f + z) - std::fabs(z - 1.0f);
    const float shaped = std::fabs(p * rectifyGain_) + (12.0f - z * z) * 0.015f * z;
    // The highpass also takes out the constant level that the resting bias and the rectifier leave
    // in the shaped signal.
    const float v = mixed * filteredGain_ + toneHighpass_.process(shaped);

    holdPhase_ += holdIncrement_;
    // The phase wraps from 0.5 to -0.5, taking a new sample once per full turn; models with an
    // increment of 0 are heard through directWeight_ instead.
    if (holdPhase_ >= 0.5f)
    {
        holdPhase_ -= 1.0f;
        heldSample_ = v;
    }
    return (heldSample_ * heldWeight_ + v * directWeight_) * outputScale;
}

} // namespace Fenn::Q7M
