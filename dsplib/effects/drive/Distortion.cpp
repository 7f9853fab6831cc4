/*
 * Drives a signal into a clipper of fixed threshold, bends the result with a polynomial and mixes
 * it with the dry input. Parameter changes set glide targets and raise dirty; the next processed
 * block starts the glides and keeps dirty up while one of them is still moving. Per frame, process
 * advances the shared glides and processSample runs a channel through pre-shape, gain, clipper, DC
 * removal and tone filter. In mono the left channel's state does the work for both sides, and the
 * right one is kept ready for a switch to stereo.
 */
#include "dsplib/effects/drive/Distortion.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("Hard|Soft|Wrap", -1);
const kxParameterTypeSquared driveType("%.0f", "dB", 0.0f, 60.0f);
const kxParameterTypeFloat headroomType("%.1f", "dB FS", -20.0f, 0.0f);
const kxParameterTypeExp highCutType("Hz", nullptr, 1000.0f, 20000.0f);
using EffectParameterTypes::onOffType;

const kxParameterInfo distortionParameters[Distortion::NumParameters] = {
    {"Mode", "Mode", &modeType, "", 0, 0, 0.0f, 2},
    {"PreShape", "Pre-Shape", &kxParameterTypeBiPercent::shared(), "", 1, 0, 0.5f, 0},
    {"Drive", "Drive", &driveType, "", 2, 0, 0.5f, 0},
    {"Headroom", "Threshold", &headroomType, "", 3, 0, 0.5f, 0},
    {"Bias", "Edge", &kxParameterTypePercent::shared(), "Adjust dc bias for asymetric clipping", 4, 0, 0.0f, 0},
    {"HighCut", "High Cut", &highCutType, "", 5, 0, 1.0f, 0},
    {"Output", "Output", &kxParameterTypePercent::shared(), "", 6, 0, 1.0f, 0},
    {"Stereo", "Stereo", &onOffType, "", 7, 0, 0.0f, 0},
    {"Mix", "Mix", &kxParameterTypePercent::shared(), "", 8, 0, 1.0f, 0},
};

// The clipper's threshold never moves; applyGains shifts the level in front of it and behind it
// instead.
constexpr float clipThreshold = 0.25f;

} // namespace

Distortion::Distortion(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(distortionParameters, NumParameters, NumParameters);
}

// With P at 0 the value passes unchanged. An input of 0.25, the clip level, gives about 0.219 at P
// = 110 and about 0.032 at P = 220, where the peaks fold back towards zero. The curve is odd, so
// both polarities bend alike.
float Distortion::shape(float c, float P) noexcept
{
    c += P * c * c * c * (0.5f * c * c - 0.1f);
    return c * (1.0f + 0.006f * P);
}

bool Distortion::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    for (Channel& c : channels)
    {
        // dc is not cleared here: the first processed block sets it from the bias.
        c.s1 = c.s2 = c.level = c.previous = c.tone = 0.0f;
        c.clipper.reset(clipThreshold, 0.0f);
    }
    k600 = onePoleCoefficient(600.0f / sampleRate);
    k300 = 300.0f / sampleRate;
    // Scaling by the rate turns a difference between samples into a slope per time, so the level
    // reduction acts alike at different rates. At 48 kHz the factor is 6.24.
    slopeScale = sampleRate * 0.00013f;
    k100 = 100.0f / sampleRate;
    // This sets the targets, so the jumps must follow it.
    reapplyParameters(NumParameters);
    for (BlockSmoothedValue* v : {&mix, &preShape, &amount, &outputGain, &highCut})
        v->jump();
    for (Channel& c : channels)
    {
        c.bias.jump();
        c.inputGain.jump();
    }
    // applyParameter raised the flag during the re-apply, but after the jumps no glide is left to
    // run.
    dirty = false;
    biasInit = true;
    return true;
}

void Distortion::applyGains() noexcept
{
    const float d = getParameter(Drive);
    const float h = getParameter(Headroom);
    const float o = getParameter(Output);
    // A lower threshold drives the clipper harder and turns the output down as much.
    const float gain = std::exp(6.9f * d * d - 2.3f * (h - 1.0f));
    channels[0].inputGain.target = channels[1].inputGain.target = gain;
    outputGain.target = std::exp(2.3f * (h - 1.0f)) * 2.0f * o * o + 1e-5f;
}

void Distortion::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Mode: amount.target = 220.0f * x; break;
    case PreShape: preShape.target = x; break;
    // All three go through applyGains, which reads the stored parameters and not x, because
    // Headroom enters both gains.
    case Drive:
    case Headroom:
    case Output: applyGains(); break;
    // At full setting the bias lies at the clip threshold, -0.25, so one polarity clips at once;
    // at 0 it is a tiny 1e-8.
    case Bias: channels[0].bias.target = channels[1].bias.target = -0.25f * x + 1e-8f; break;
    case HighCut:
    {
        float k = onePoleCoefficient(highCutType.normalisedToValue(x) / sampleRate);
        // The top quarter overshoots to 1.5: a lift of the highest frequencies.
        if (x > 0.75f)
            k += (1.5f - k) * (x - 0.75f) * 4.0f;
        // At x = 0.875 k lies halfway to 1.5, for example 1.2 from 0.9. At 1.5 the one-pole's
        // feedback factor is -0.5, so it still decays.
        highCut.target = k;
        break;
    }
    case Stereo:
    {
        const bool on = x > 0.5f;
        // Only the change from mono to stereo resets the right channel; a repeated "on" leaves its
        // sound running.
        if (on && !stereo)
        {
            // The right channel starts from rest and glides in.
            Channel& r = channels[1];
            r.bias.current = 0.0f;
            r.inputGain.current = 0.0f;
            r.s1 = r.s2 = r.tone = 0.0f;
        }
        stereo = on;
        break;
    }
    case Mix: mix.target = x * x; break;
    default: break;
    }
    dirty = true;
}

__attribute__((always_inline)) inline float Distortion::processSample(Channel& ch, float x,
                                                                      const Shared& shared) const noexcept
{
    ch.bias.advance();
    ch.inputGain.advance();
    const float e = x - ch.s1 + 1e-8f;
    ch.s1 += (e - ch.s2) * k600;
    ch.s2 += k600 * ch.s1;
    // At preShape 0.5 this reduces to half of e + s1, nearly half the input and so flat. At 0 it
    // is e - 0.5 * s2, mostly highs; at 1 it is s1 + 0.5 * s2, mostly lows.
    const float p = e + shared.preShape * (ch.s1 + ch.s2 - e) - 0.5f * ch.s2;
    float v = ch.bias.current + ch.inputGain.current * p;

    // A steep signal (high frequencies, driven hard) is turned down before the clipper.
    ch.level += (std::abs(v - ch.previous) * slopeScale + 0.5f - ch.level) * k300;
    // Stored before the division, so the slope is measured on the driven signal and not on its own
    // reduction. The level rests at 0.5 and passes 1 when the scaled slope stays above 0.5, at 48
    // kHz a step of about 0.08 per frame.
    ch.previous = v;
    if (ch.level > 1.0f)
        v /= ch.level;

    float c = ch.clipper.clip(v);
    if (shared.amount != 0.0f)
        c = shape(c, shared.amount);
    // The slow average follows the offset that the bias leaves in the clipped signal, and the next
    // line subtracts it.
    ch.dc += (c - ch.dc) * k100;
    ch.tone += ((c - ch.dc) * shared.outputGain - ch.tone) * shared.highCut;
    return ch.tone;
}

void Distortion::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // A change restarts the tail, so that a glide is heard out.
    if (dirty)
        tailRemaining = tailLength;
    if (!updateSilenceTail(flags, numSamples))
        return;

    if (biasInit)
    {
        // The filters start where the bias alone puts them: no thump when sound starts.
        biasInit = false;
        const float b = channels[0].bias.target;
        channels[0].bias.current = b;
        // Both amounts lie in 0..220, so their sum is 0 only when no shaping is due. The result is
        // what the chain gives for the bias alone, and dc starts there.
        const float settled = amount.target + amount.current != 0.0f ? shape(b, amount.current) : b;
        for (Channel& c : channels)
        {
            c.clipper.reset(clipThreshold, b);
            c.dc = settled;
        }
    }
    if (dirty)
    {
        dirty = false;
        // startBlock stands left of the ||, so it runs for each glide even when dirty is already
        // true.
        for (BlockSmoothedValue* v : {&mix, &preShape, &amount, &outputGain, &highCut})
            dirty = v->startBlock(smoothingStep) || dirty;
        for (int side = 0; side < (stereo ? 2 : 1); ++side)
        {
            Channel& c = channels[side];
            dirty = c.bias.startBlock(smoothingStep) || dirty;
            // The drive is heard in decibels: within 0.1 % it has arrived.
            if (std::abs(c.inputGain.target - c.inputGain.current) <= 0.001f * std::abs(c.inputGain.target))
                c.inputGain.jump();
            else
                dirty = c.inputGain.startBlock(smoothingStep) || dirty;
        }
    }

    // The states live in locals over the block: the output stores could alias the members.
    const auto [inL, inR, outL, outR] = io.stereo();
    // The order counts: Shared, the mix and the write-back below pick the glides by index.
    BlockSmoothedValue glides[] = {mix, preShape, amount, outputGain, highCut};
    Channel left = channels[0];
    Channel right = channels[1];
    const bool twoChannels = stereo;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // Advanced once per frame, before the channels, so both read the same values; bias and
        // input gain advance inside processSample.
        for (BlockSmoothedValue& v : glides)
            v.advance();
        const Shared shared{glides[1].current, glides[2].current, glides[3].current, glides[4].current};
        const float l = inL[i];
        const float r = inR[i];
        // A broken sample must not reach the filters, where it would stay.
        const float zL = processSample(left, finiteOrZero(twoChannels ? l : (l + r) * 0.5f), shared);
        const float zR = twoChannels ? processSample(right, finiteOrZero(r), shared) : zL;
        // In mono zR equals zL, but each side still mixes with its own dry sample. l and r were
        // read beforehand, so processing in place works.
        outL[i] = (zL - l) * glides[0].current + l;
        outR[i] = (zR - r) * glides[0].current + r;
    }
    mix = glides[0];
    preShape = glides[1];
    amount = glides[2];
    outputGain = glides[3];
    highCut = glides[4];
    channels[0] = left;
    channels[1] = right;
    if (!stereo)
        clearRightChannel();
}

// Runs after each processed mono block. The right channel takes over the left one's DC estimate
// and clipper state, so a switch to stereo starts from the settled bias.
void Distortion::clearRightChannel() noexcept
{
    Channel& r = channels[1];
    r.s1 = r.s2 = r.level = r.previous = r.tone = 0.0f;
    r.dc = channels[0].dc;
    r.clipper = channels[0].clipper;
}

} // namespace Fenn::Q7M
