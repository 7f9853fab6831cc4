#include "dsplib/effects/delay/Delay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("Mono|Stereo|Cross", -1);
using EffectParameterTypes::onOffType;
const Delay::kxParameterTypeDelayTime delayTimeType;
using EffectParameterTypes::percentType;
const kxParameterTypeDelayRatio ratioType;
const kxParameterTypeExp lowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp highCutType("Hz", nullptr, 1000.0f, 20000.0f);

const kxParameterInfo delayParameters[Delay::NumParameters] = {
    {"Mode", "Mode", &modeType, nullptr, 0, 0, 0.0f, 2},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 1.0f, 0},
    {"Time", "Delay", &noteDivisionMenu, nullptr, 2, 0, 0.3532f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Ratio", "L/R Ratio", &ratioType, "Balance of left and right delay times", 4, 0, 0.5f, 0},
    {"Width", "Width", &percentType, nullptr, 5, 0, 1.0f, 0},
    {"LowCut", "Low Cut", &lowCutType, nullptr, 6, 0, 0.0f, 0},
    {"HighCut", "High Cut", &highCutType, nullptr, 7, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 8, 0, 0.5f, 0},
};

} // namespace

Delay::kxParameterTypeDelayTime::kxParameterTypeDelayTime(const char* millisecondFormat)
    : kxParameterTypeSquared(millisecondFormat, "ms", 1.0f, maxDelaySeconds * 1000.0f)
{
}

void Delay::kxParameterTypeDelayTime::valueToText(float value, char* text, std::size_t size) const
{
    const float ms = normalisedToValue(value);
    if (ms < 999.5f)
        kxFormat(text, size, format, ms);
    else
        kxFormat(text, size, "%.2f", ms * 0.001f);
}

void Delay::kxParameterTypeDelayTime::getUnitText(float value, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(value) < 999.5f ? "ms" : "s");
}

void Delay::InputEnvelope::follow(float left, float right, float& wetFactor, float& feedbackFactor) noexcept
{
    // A broken input sample must not stay in the follower for good.
    const float x = finiteOrZero(std::max(std::abs(right), std::abs(left) + 1e-8f));
    first = x > first ? x : first + (x - first) * k;
    second += (first - second) * k;
    wetFactor = std::clamp(second * wetDepth + wetBase, 0.0f, 1.0f);
    feedbackFactor = std::clamp(second * feedbackDepth + feedbackBase, 0.0f, 1.0f);
}

Delay::Delay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Delay(parent_, info, delayParameters, NumParameters, Mix, true, false)
{
}

Delay::Delay(kxDSP_Parent* parent_, kxStreamInfo* info, const kxParameterInfo* table, std::int64_t count,
             std::int64_t mixIndex_, bool announcesTimeType_, bool enveloped_)
    : DispatchedEffect(parent_, info), mixIndex(mixIndex_), announcesTimeType(announcesTimeType_),
      enveloped(enveloped_), timeInfo(table[Time], delayTimeType, noteDivisionMenu)
{
    initParameters(table, count, count);
}

Delay::~Delay() = default;

bool Delay::hasDynamicDescriptor(std::int64_t index)
{
    return index == Time;
}

const kxParameterInfo* Delay::getParameterInfo(std::int64_t index)
{
    return index == Time ? timeInfo.get(sync) : kxDSP::getParameterInfo(index);
}

bool Delay::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    echo.prepare(StereoEchoLine::floatsFor(maxDelaySeconds, sampleRate));

    // The echo can recirculate for the whole line: keep processing that long after the input.
    tailLength = echo.length();
    path.clear();
    envelope.clear();

    reapplyParameters(numParameters);

    echo.settle();
    path.current = path.target;
    return true;
}

void Delay::tempoChanged(std::uint64_t, double)
{
    if (!sync)
        return;
    updateTimes();
    echo.markChanged();
}

void Delay::applyParameter(std::int64_t index, float value)
{
    echo.markChanged();

    const float v = value;
    if (index == mixIndex)
    {
        const StereoEchoLine::Mix mix = StereoEchoLine::mixFor(v);
        path.target.dry = mix.dry;
        path.target.wet = mix.wet;
        return;
    }
    switch (index)
    {
    case Mode:
        mode = std::clamp(modeType.normalisedToIndex(v), 0, 2);
        setParameter(Feedback, getParameter(Feedback));
        break;
    case Sync:
        sync = v >= 0.5f;
        setParameter(Time, getParameter(Time));
        if (listener && announcesTimeType)
            listener->dspEvent(this, kxEventDescriptorChanged, Time, nullptr, 0, 0.0f);
        break;
    case Time: updateTimes(); break;
    case Feedback: applyFeedback(); break;
    case Ratio:
        setParameter(Feedback, getParameter(Feedback));
        updateTimes();
        break;
    case Width: path.target.spread = 0.5f - 0.5f * v * v; break;
    case LowCut: path.lowCutCoefficient = onePoleCutoff(lowCutType.normalisedToValue(v), sampleRate); break;
    case HighCut:
        path.highCutCoefficient = v > 0.99f ? 1.0f : onePoleCutoff(highCutType.normalisedToValue(v), sampleRate);
        break;
    default: break;
    }
}

void Delay::applyFeedback() noexcept
{
    const float v = getParameter(Feedback);
    const float f = 0.95f * v;
    if (mode == StereoRouting && v > 0.05f)
    {
        // The shorter side recirculates more often, so it gets a higher power of the
        // feedback: both sides then decay at about the same rate per second.
        const float ratio = getParameter(Ratio);
        const float shorter = std::exp(std::log(f) * (1.0f - std::abs(ratio - 0.5f)));
        path.target.feedbackLeft = ratio < 0.5f ? shorter : f;
        path.target.feedbackRight = ratio < 0.5f ? f : shorter;
        path.cross = 0.0f;
    }
    else
    {
        path.target.feedbackLeft = path.target.feedbackRight = f;
        path.cross = mode == CrossRouting ? 1.0f : 0.0f;
    }
}

void Delay::updateTimes() noexcept
{
    const std::int32_t lineLength = echo.length();
    float base;
    if (sync)
    {
        base = echo.beatSamples(streamInfo ? streamInfo->samplesPerBeat : 0.0, noteDivisionBeats(getParameter(Time)));
    }
    else
    {
        base = delayTimeType.normalisedToValue(getParameter(Time)) * 0.001f * sampleRate;
    }

    std::int32_t left = 0;
    std::int32_t right = 0;
    StereoEchoLine::ratioSamples(base, getParameter(Ratio), lineLength / 2, left, right);
    echo.setTargetSamples(left, right);
}

template <bool Crossfading>
void Delay::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, float fadeStep,
                     const Gains& steps, float writeGainStep) noexcept
{
    const bool mono = mode == MonoRouting;
    StereoEchoPath::Unscaled unscaled;
    if (mono && enveloped)
        path.run<Crossfading, true>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep, envelope);
    else if (mono)
        path.run<Crossfading, true>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep, unscaled);
    else if (enveloped)
        path.run<Crossfading, false>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep, envelope);
    else
        path.run<Crossfading, false>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep, unscaled);
}

void Delay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                    std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    const auto [inL, inR, outL, outR] = io.stereo();

    // No line (a stream without a rate): the input passes dry.
    if (echo.passesDry(io))
        return;

    // The line's input fades in after a reset, a fraction of the gap per block.
    const float writeGainStep = echo.writeGainStep(smoothingStep);

    if (!echo.crossfadePending())
    {
        if ((word & kxProcessInputSilent) == 0)
            tailRemaining = tailLength;
        else if (tailRemaining > 0)
            tailRemaining -= numSamples;
        if ((word & kxProcessInputSilent) != 0 && tailRemaining <= 0)
        {
            word |= kxProcessOutputSilent;
            echo.writeGain = 1.0f;
            envelope.clear();
            return;
        }
        word &= ~kxProcessOutputSilent;
        runBlock<false>(inL, inR, outL, outR, numSamples, 0.0f, Gains{}, writeGainStep);
    }
    else
    {
        // An empty block cannot carry a crossfade; starting one here would take the
        // change without ever fading to it.
        if (numSamples <= 0)
            return;
        const float step = echo.beginCrossfade(numSamples, smoothingStep);
        // Gains arrive together with the crossfade.
        const Gains steps = Gains::stepsTowards(path.target, path.current, step / (1.0f - echo.fade));
        runBlock<true>(inL, inR, outL, outR, numSamples, step, steps, writeGainStep);
        if (echo.endCrossfade())
            path.current = path.target;
    }

    io.markSounding();
    StereoEchoLine::ringOn(io, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
