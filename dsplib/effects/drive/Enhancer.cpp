/*
 * Adds three things to the input: a mono bass lift, a boost of the highs, and harmonics made by
 * rectifying what lies above 750 Hz. Gains glide from block to block, while a new high frequency
 * is only noted by a counter and applied at the start of the next processed block. In process the
 * bass is made from both channels together; processChannel then returns a channel's boost and
 * harmonics, and the sum is scaled by the output level.
 */
#include "dsplib/effects/drive/Enhancer.h"

#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat gainType("%.1f", "dB", 0.0f, 12.0f);
const kxParameterTypeExp lowFreqType("Hz", nullptr, 40.0f, 640.0f);
const kxParameterTypeExp highFreqType("Hz", nullptr, 1000.0f, 10000.0f);
const kxParameterTypeString phaseType("+|-", -1);
const kxParameterTypedB outputType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");

const kxParameterInfo enhancerParameters[Enhancer::NumParameters] = {
    {"LowGain", "Low Gain", &gainType, "", 0, 0, 0.0f, 0},
    {"LowFreq", "Low Freq", &lowFreqType, "", 1, 0, 0.5f, 0},
    {"HighGain", "High Gain", &gainType, "", 2, 0, 0.0f, 0},
    {"HighFreq", "High Freq", &highFreqType, "", 3, 0, 0.5f, 0},
    {"Harmonics", "Harmonics", &gainType, "", 4, 0, 0.0f, 0},
    {"HarmPhase", "Harm. Phase", &phaseType, "", 5, 0, 0.0f, 0},
    {"Output", "Output", &outputType, "", 6, 0, 1.0f, 0},
};

constexpr float rectifierCrossover = 750.0f; // Hz

} // namespace

Enhancer::Enhancer(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(enhancerParameters, NumParameters, NumParameters);
}

// Used after setup and in silence, so that no old glide is heard when sound starts.
void Enhancer::settleGlides() noexcept
{
    for (BlockSmoothedValue* v : {&lowGain, &highGain, &harmonics, &output})
        v->jump();
}

bool Enhancer::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    for (Channel& c : channels)
    {
        c.above750.reset();
        c.aboveHigh.reset();
        // A fraction of half the sample rate: 750 Hz at 48 kHz gives 0.03125.
        c.above750.setCutoff(2.0 * rectifierCrossover / sampleRate);
        c.h1 = c.h2 = 0.0f;
    }
    bass1 = bass2 = 0.0f;
    reapplyParameters(NumParameters);
    // The re-apply stored the new frequency and raised changeCounter. Applying it here and then
    // zeroing both counters spares the first block the same work.
    applyHighFrequency();
    changeCounter = appliedCounter = 0;
    settleGlides();
    return true;
}

void Enhancer::applyHighFrequency() noexcept
{
    // highFrequency is already divided by the sample rate, so just the factor 2 is missing. The
    // harmonics' high-pass and the boost filter are set here together and share one corner.
    for (Channel& c : channels)
        c.aboveHigh.setCutoff(2.0 * highFrequency);
    highCoefficient = onePoleCoefficient(highFrequency);
    highCorrection = 2.16f - 0.9f * highCoefficient * highCoefficient;
}

void Enhancer::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case LowGain: lowGain.target = 2.0f * x * x; break;
    case LowFreq: lowCoefficient = onePoleCoefficient(lowFreqType.normalisedToValue(x) / sampleRate); break;
    case HighGain: highGain.target = 0.75f * x * x; break;
    case HighFreq:
        // Taken up at the next block, where both crossovers move together.
        highFrequency = highFreqType.normalisedToValue(x) / sampleRate;
        // Several changes between two blocks lead to a single update, since process compares the
        // counters only for inequality.
        ++changeCounter;
        break;
    case Harmonics:
    case HarmPhase:
    {
        const float h = getParameter(Harmonics);
        const float sign = getParameter(HarmPhase) < 0.5f ? 1.0f : -1.0f;
        // The phase is the sign of the gain: 0.5 gives 1 or -1. A phase change therefore glides
        // through zero and does not jump.
        harmonics.target = sign * 4.0f * h * h;
        break;
    }
    case Output: output.target = x * x; break;
    default: break;
    }
}

// Returns just what is added to the channel; the caller adds x and the bass.
float Enhancer::processChannel(Channel& c, float x) noexcept
{
    const float above = static_cast<float>(c.above750.process(x).high);
    // Half-wave rectified: the harmonics of what lies above 750 Hz.
    const float rectified = above > 1e-8f ? above * harmonics.current : 1e-8f;
    // Rectifying also creates an offset and low components; this second high-pass keeps the part
    // above the High Freq corner.
    const float kept = static_cast<float>(c.aboveHigh.process(rectified).high);

    // For a steady input h2 settles at x * highCorrection squared, and v and h1 go to 0, so the
    // boost leaves constant levels alone. h2 must use the h1 just updated.
    const float v = (x * highCorrection - c.h1) * highCorrection - c.h2;
    c.h1 += highCoefficient * v;
    c.h2 += highCoefficient * c.h1;
    const float boost = (v - c.h1) * highGain.current;
    return boost + kept;
}

void Enhancer::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // Filter states stay as they are on this path; the gains go straight to their targets.
    if (!updateSilenceTail(flags, numSamples))
    {
        settleGlides();
        return;
    }
    if (changeCounter != appliedCounter)
    {
        appliedCounter = changeCounter;
        applyHighFrequency();
    }
    for (BlockSmoothedValue* v : {&lowGain, &highGain, &harmonics, &output})
        v->startBlock(smoothingStep);

    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        for (BlockSmoothedValue* v : {&lowGain, &highGain, &harmonics, &output})
            v->advance();
        // A broken sample must not reach the filters, where it would stay.
        const float l = finiteOrZero(inL[i]) + 1e-8f;
        // The small offset keeps the filters from being fed exact zeros in silence.
        const float r = finiteOrZero(inR[i]) + 1e-8f;
        // The bass is mono, added alike to both channels.
        bass1 += ((l + r) * lowGain.current - bass1) * lowCoefficient;
        bass2 += (bass1 - bass2) * lowCoefficient;
        // With both inputs steady at 1 and lowGain at 2, bass1 and bass2 settle at 4 and the bass
        // at 3.4. The gain sits before the two poles, so they smooth its changes too.
        const float bass = bass2 - 0.15f * bass1;
        const float wetL = processChannel(channels[0], l);
        const float wetR = processChannel(channels[1], r);
        // The output gain scales dry and added parts alike. Both inputs were read above, so the
        // buffers may be shared.
        outL[i] = (wetL + (l + bass)) * output.current;
        outR[i] = (wetR + (r + bass)) * output.current;
    }
}

} // namespace Fenn::Q7M
