#include "dsplib/effects/delay/FilterTapDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeExp masterDelayType("s", nullptr, 0.05f, 4.0f);
const FilterTapDelay::kxParameterTypeFbkDel loopDelayType;
const kxParameterTypeString linkedDivisionType("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4|Linked", -1);
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::percentType;
const kxParameterTypeExp filterTapDelayLowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp filterTapDelayHighCutType("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypeString modModeType("Off|Sine|Square|S&H|Saw|Pitch", -1);
const kxParameterTypePower modRateType("%.3f", "Hz", 0.0f, 50.0f, 4.0f);
const kxParameterTypeFloat pitchDepthType("%+.2f", nullptr, -12.0f, 12.0f);
const kxParameterTypeLfoRate cutoffRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeFloat tapDelayType("%.2f", "%", 0.0f, 100.0f);
const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeString phaseType("+|-", -1);
const kxParameterTypePan panType("LCR", 200.0f);
const kxParameterTypeString filterType("Off|Lowpass|Bandpass|Highpass", -1);
const kxParameterTypeExp cutoffType("Hz", nullptr, 40.0f, 16000.0f);

#define FILTER_TAP(k, pan, reso)                                                                          \
    {"Tap" #k, "Tap " #k, &onOffType, nullptr, 6 + 8 * k, 0, 1.0f, 0},                                    \
        {"Tap" #k "Delay", "Tap " #k " Delay", &tapDelayType, nullptr, 7 + 8 * k, 0, 0.125f * k, 0},      \
        {"Tap" #k "Level", "Tap " #k " Level", &levelType, nullptr, 8 + 8 * k, 0, 0.5f, 0},               \
        {"Tap" #k "Phase", "Tap " #k " Phase", &phaseType, nullptr, 9 + 8 * k, 0, 0.0f, 0},               \
        {"Tap" #k "Pan", "Tap " #k " Pan", &panType, nullptr, 10 + 8 * k, 0, pan, 0},                     \
        {"Tap" #k "Filter", "Tap " #k " Filter", &filterType, nullptr, 11 + 8 * k, 0, 0.67f, 2},          \
        {"Tap" #k "Cutoff", "Tap " #k " Cutoff", &cutoffType, nullptr, 12 + 8 * k, 0, 0.1f * (k + 1), 0}, \
    {                                                                                                     \
        "Tap" #k "Reso", "Tap " #k " Resonance", &percentType, nullptr, 13 + 8 * k, 0, reso, 0            \
    }

const kxParameterInfo filterTapParameters[FilterTapDelay::NumParameters] = {
    {"Sync", "Sync", &onOffType, nullptr, 0, 0, 1.0f, 0},
    {"MasterDelay", "Delay", &noteDivisionMenu, nullptr, 1, 0, 0.567f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"FeedbackDelay", "Feedback Delay", &linkedDivisionType, nullptr, 3, 0, 1.0f, 0},
    {"LowCut", "Low Cut", &filterTapDelayLowCutType, nullptr, 4, 0, 0.0f, 0},
    {"HighCut", "High Cut", &filterTapDelayHighCutType, nullptr, 5, 0, 1.0f, 0},
    {"ModMode", "Delay Mod", &modModeType, nullptr, 6, 0, 0.0f, 2},
    {"ModRate", "Mod Rate", &modRateType, nullptr, 7, 0, 0.5f, 0},
    {"ModDepth", "Mod Depth", &biPercentType, nullptr, 8, 0, 0.5f, 0},
    {"MasterCutoff", "Cutoff", &biPercentType, nullptr, 9, 0, 0.5f, 0},
    {"CutoffRate", "Cutoff Rate", &cutoffRateType, nullptr, 10, 0, 0.5f, 0},
    {"CutoffDepth", "Cutoff Depth", &percentType, nullptr, 11, 0, 0.0f, 0},
    {"MasterReso", "Resonance", &biPercentType, nullptr, 12, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 13, 0, 0.33f, 0},
    FILTER_TAP(1, 0.0f, 0.7f),
    FILTER_TAP(2, 0.25f, 0.5f),
    FILTER_TAP(3, 0.5f, 0.5f),
    FILTER_TAP(4, 0.75f, 0.5f),
    FILTER_TAP(5, 1.0f, 0.5f),
    FILTER_TAP(6, 0.75f, 0.5f),
    FILTER_TAP(7, 0.5f, 0.5f),
    FILTER_TAP(8, 0.25f, 0.5f),
};

#undef FILTER_TAP

constexpr std::int32_t linkedItem = 17;

float smoothStep(float u)
{
    return (3.0f - 2.0f * u) * u * u;
}

} // namespace

FilterTapDelay::kxParameterTypeFbkDel::kxParameterTypeFbkDel() : kxParameterTypeExp("s", nullptr, 0.05f, 4.0f) {}

void FilterTapDelay::kxParameterTypeFbkDel::valueToText(float value, char* text, std::size_t size) const
{
    if (value > 0.99f)
        kxCopyTextInto(text, size, "Linked");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

void FilterTapDelay::kxParameterTypeFbkDel::getUnitText(float value, char* text, std::size_t size) const
{
    if (value > 0.99f)
        kxCopyTextInto(text, size, "");
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

FilterTapDelay::FilterTapDelay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), masterInfo(filterTapParameters[MasterDelay], masterDelayType, noteDivisionMenu),
      loopInfo(filterTapParameters[FeedbackDelay], loopDelayType, linkedDivisionType),
      depthInfo(filterTapParameters[ModDepth], biPercentType, pitchDepthType)
{
    initParameters(filterTapParameters, NumParameters, NumParameters);
}

FilterTapDelay::~FilterTapDelay() = default;

bool FilterTapDelay::hasDynamicDescriptor(std::int64_t index)
{
    return index == MasterDelay || index == FeedbackDelay || index == ModDepth;
}

const kxParameterInfo* FilterTapDelay::getParameterInfo(std::int64_t index)
{
    if (index == MasterDelay)
        return masterInfo.get(sync);
    if (index == FeedbackDelay)
        return loopInfo.get(sync);
    if (index == ModDepth)
        return depthInfo.get(mode == ModPitch);
    return kxDSP::getParameterInfo(index);
}

bool FilterTapDelay::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != kxFourCC("Q7zz"))
        return false;
    feedback.target = std::min(feedback.target, 0.9f);
    return true;
}

bool FilterTapDelay::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, clearing the lines.
    Q7Effect::setStreamInfo(info);
    const float seconds = 4.0f * sampleRate;
    const std::int32_t block = streamInfo ? std::max(streamInfo->blockSize, 0) : 0;
    lineLength = seconds >= 1.0f && seconds < 1.0e8f ? static_cast<std::int32_t>(seconds) + block : 0;
    if (lineLength != lineCapacity || !line)
    {
        line.reset();
        line = std::make_unique<float[]>(static_cast<std::size_t>(std::max(lineLength, 1)));
        lineCapacity = lineLength;
    }
    std::fill_n(line.get(), std::max(lineLength, 1), 0.0f);
    modLength = sampleRate >= 1.0f && sampleRate < 1.0e7f ? static_cast<std::int32_t>(sampleRate) : 0;
    if (modLength + 2 != modCapacity)
    {
        modBuffer.reset();
        modBuffer = std::make_unique<float[]>(static_cast<std::size_t>(modLength + 2));
        modCapacity = modLength + 2;
    }
    std::fill_n(modBuffer.get(), modCapacity, 0.0f);

    writeIndex = modIndex = 0;
    lfoPhase = holdPrevious = holdNext = pitchAccumulator = cutoffPhase = 0.0f;
    highState = lowState = 0.0f;
    tailLength = static_cast<std::int64_t>(modLength) + lineLength;
    halfWindow = static_cast<std::int32_t>(0.033f * sampleRate);

    reapplyParameters(NumParameters);
    dry.jump();
    loopCrossfade.current = loopCrossfade.target = 1.0f;
    loopDelay = loopPreviousDelay = loopDelayTarget;
    feedback.jump();
    startFade.current = 0.0f;
    startFade.target = 1.0f;
    modDepth.jump();
    for (Tap& tap : taps)
    {
        resetTap(tap);
        tap.idle = false;
    }
    return true;
}

void FilterTapDelay::resetTap(Tap& tap) noexcept
{
    tap.low = tap.band = tap.previousInput = 0.0f;
    tap.type = tap.targetType;
    tap.delay = tap.previousDelay = tap.targetDelay;
    tap.pan.jump();
    tap.crossfade.current = tap.crossfade.target = 1.0f;
    tap.gain.current = 0.0f;
}

void FilterTapDelay::tempoChanged(std::uint64_t flags, double)
{
    if ((flags & kxTempoChanged) != 0 && sync)
        updateMasterTime();
}

float FilterTapDelay::syncedTime(double beats) const noexcept
{
    const float limit = 4.0f * sampleRate;
    const float time = static_cast<float>(beats * (streamInfo ? streamInfo->samplesPerBeat : 0.0));
    return halvedToFit(
        time, [limit](float t) { return t > limit; }, limit);
}

void FilterTapDelay::updateMasterTime() noexcept
{
    const float v = getParameter(MasterDelay);
    master = sync ? syncedTime(noteDivisionBeats(v)) : masterDelayType.normalisedToValue(v) * sampleRate;
    for (int k = 0; k < numTaps; ++k)
        setParameter(tapParameter(k, TapDelay), getParameter(tapParameter(k, TapDelay)));
    updateLoopDelay();
}

void FilterTapDelay::updateLoopDelay() noexcept
{
    const float v = getParameter(FeedbackDelay);
    float time;
    if (sync)
    {
        const auto item = linkedDivisionType.normalisedToIndex(v);
        time = item >= linkedItem ? master : syncedTime(noteDivisionBeatsAt(item));
    }
    else
    {
        time = v > 0.99f ? master : loopDelayType.normalisedToValue(v) * sampleRate;
    }
    loopDelayTarget = std::clamp(static_cast<std::int32_t>(time), 0, std::max(lineLength - 1, 0));
}

void FilterTapDelay::updateTapLevel(int k) noexcept
{
    const float pan = getParameter(tapParameter(k, TapPan));
    const float level = getParameter(tapParameter(k, TapLevel));
    float g = getParameter(tapParameter(k, TapOn)) >= 0.5f ? wetLaw * level * level : 0.0f;
    g -= 1.1716f * g * (pan - 0.5f) * (pan - 0.5f);
    if (getParameter(tapParameter(k, TapPhase)) >= 0.5f)
        g = -g;
    Tap& tap = taps[static_cast<std::size_t>(k)];
    tap.gain.target = g;
    tap.pan.target = pan;
}

void FilterTapDelay::updateTapCutoff(int k) noexcept
{
    Tap& tap = taps[static_cast<std::size_t>(k)];
    const float hz = 40.0f * std::pow(400.0f, cutoffOffset + getParameter(tapParameter(k, TapCutoff)));
    const float w = 2.0f * std::numbers::pi_v<float> * std::min(0.4f, hz * invSampleRate);
    const float c = 1.0f - std::cos(w);
    const float d = tap.damping * 0.5f * c;
    tap.coefficient = std::sqrt(d * d + 2.0f * c) - d;
}

void FilterTapDelay::updateTapReso(int k) noexcept
{
    taps[static_cast<std::size_t>(k)].damping =
        std::clamp(resonanceFactor - 0.95f * getParameter(tapParameter(k, TapReso)), 0.05f, 1.0f);
    updateTapCutoff(k);
}

void FilterTapDelay::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    const float y = v - 0.5f;
    switch (index)
    {
    case Sync:
        sync = v >= 0.5f;
        updateMasterTime();
        break;
    case MasterDelay: updateMasterTime(); break;
    case Feedback: feedback.target = v; break;
    case FeedbackDelay: updateLoopDelay(); break;
    case LowCut: lowCutCoefficient = onePoleCutoff(filterTapDelayLowCutType.normalisedToValue(v), sampleRate); break;
    case HighCut:
        highCutCoefficient =
            v > 0.99f ? 1.0f : onePoleCutoff(filterTapDelayHighCutType.normalisedToValue(v), sampleRate);
        break;
    case ModMode:
        mode = std::clamp(modModeType.normalisedToIndex(v), 0, static_cast<int>(ModPitch));
        // ModDepth's type follows the mode: hosts hear of it again.
        kxDSP::setParameter(ModDepth, getParameter(ModDepth));
        break;
    case ModRate: lfoStep = 50.0f * v * v * v * v / sampleRate; break;
    case ModDepth:
    {
        const float u = 1.0f - 2.0f * v;
        modDepth.target = u * u * u * u * sampleRate;
        const float e = std::pow(4.0f, 0.5f - v);
        pitchOffset = 1.0f - e;
        pitchSwing = e - 1.0f / e;
        break;
    }
    case MasterCutoff:
        cutoffOffset = 4.0f * std::abs(y) * y;
        for (int k = 0; k < numTaps; ++k)
            updateTapCutoff(k);
        break;
    case CutoffRate: cutoffStep = 2.0f * cutoffRateType.normalisedToValue(v) / sampleRate; break;
    case CutoffDepth: cutoffDepth = 3.45f * v * v; break;
    case MasterReso:
        resonanceFactor = 1.0f - 4.0f * std::abs(y) * y;
        for (int k = 0; k < numTaps; ++k)
            updateTapReso(k);
        break;
    case Mix:
        dry.target = 1.0f - v * v;
        wetLaw = (2.0f * v - v * v) * 4.0f;
        for (int k = 0; k < numTaps; ++k)
            updateTapLevel(k);
        break;
    default:
    {
        const int k = static_cast<int>((index - NumMasterParameters) / NumTapFields);
        Tap& tap = taps[static_cast<std::size_t>(k)];
        switch ((index - NumMasterParameters) % NumTapFields)
        {
        case TapDelay:
            tap.targetDelay = std::clamp(static_cast<std::int32_t>(master * v), 0, std::max(lineLength - 1, 0));
            break;
        case TapFilter: tap.targetType = std::clamp(filterType.normalisedToIndex(v), 0, 3); break;
        case TapCutoff: updateTapCutoff(k); break;
        case TapReso: updateTapReso(k); break;
        default: updateTapLevel(k); break;
        }
        break;
    }
    }
}

float FilterTapDelay::readModulation(float position) const noexcept
{
    const auto size = static_cast<float>(modLength);
    if (position >= size)
        position -= size;
    const auto i = std::clamp(static_cast<std::int32_t>(position), 0, modLength - 1);
    const float* b = modBuffer.get() + i;
    return b[0] + (b[1] - b[0]) * (position - static_cast<float>(i));
}

template <int Mode>
void FilterTapDelay::runLine(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    float* l = line.get();
    float* mod = modBuffer.get();
    const float kHC = highCutCoefficient;
    const float kLC = lowCutCoefficient;
    auto wrap = [this](std::int32_t index) { return index >= lineLength ? index - lineLength : index; };
    for (std::int64_t i = 0; i < n; ++i)
    {
        dry.advance();
        loopCrossfade.advance();
        feedback.advance();
        startFade.advance();
        modDepth.advance();
        const float a = inL[i];
        const float b = inR[i];
        outL[i] = dry.current * a;
        outR[i] = dry.current * b;
        // A broken input sample must not stay in the loop for good.
        const float input = finiteOrZero(a + b);

        const float older = l[wrap(writeIndex + loopPreviousDelay)];
        const float r = older + (l[wrap(writeIndex + loopDelay)] - older) * loopCrossfade.current;

        float y;
        if constexpr (Mode == ModOff)
        {
            mod[modIndex] = input;
            y = (r * feedback.current + input) * startFade.current + 1e-8f;
        }
        else
        {
            mod[modIndex] = (input + r * feedback.current) * startFade.current;
            lfoPhase += lfoStep;
            const bool wrapped = lfoPhase >= 1.0f;
            if (wrapped)
                lfoPhase -= 1.0f;
            const float triangle = lfoPhase <= 0.5f ? 2.0f * lfoPhase : 2.0f - 2.0f * lfoPhase;
            const auto at = static_cast<float>(modIndex);
            if constexpr (Mode == ModPitch)
            {
                // Two taps half a window apart sweep through the buffer at a rate that swings
                // between the pitch ratios; their crossfade hides the window's wrap.
                const auto window = static_cast<float>(2 * halfWindow);
                pitchAccumulator += smoothStep(triangle) * pitchSwing + pitchOffset;
                if (pitchAccumulator >= window)
                    pitchAccumulator -= window;
                else if (pitchAccumulator < 0.0f)
                    pitchAccumulator += window;
                if (!(pitchAccumulator >= 0.0f && pitchAccumulator < window))
                    pitchAccumulator = 0.0f;
                const auto whole = static_cast<std::int32_t>(pitchAccumulator);
                const float fraction = pitchAccumulator - static_cast<float>(whole);
                const std::int32_t other = whole < halfWindow ? whole + halfWindow : whole - halfWindow;
                const float tapA = readModulation(at + static_cast<float>(whole) + fraction);
                const float tapB = readModulation(at + static_cast<float>(other) + fraction);
                const float s = window > 0.0f ? smoothStep(std::abs(pitchAccumulator * 2.0f / window - 1.0f)) : 0.0f;
                y = tapA + (tapB - tapA) * s;
            }
            else
            {
                float modulator;
                if constexpr (Mode == ModSine)
                    modulator = smoothStep(triangle);
                else if constexpr (Mode == ModSquare)
                    modulator = triangle;
                else if constexpr (Mode == ModSaw)
                    modulator = 4.0f * (lfoPhase * lfoPhase - lfoPhase) + 1.0f;
                else
                {
                    if (wrapped)
                    {
                        holdPrevious = holdNext;
                        holdNext = randomUnipolar();
                    }
                    modulator = holdPrevious + (holdNext - holdPrevious) * lfoPhase;
                }
                y = readModulation(at + std::clamp(modulator * modDepth.current, 0.0f, static_cast<float>(modLength)));
            }
        }

        highState += (y - highState) * kHC;
        lowState += (highState - lowState) * kLC;
        l[writeIndex] = finiteOrZero(highState - lowState + 1e-8f);
        writeIndex = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
        if (modIndex == 0)
        {
            // The two newest samples stand again behind the end for the interpolating reads.
            mod[modLength] = mod[0];
            mod[modLength + 1] = mod[1];
            modIndex = modLength;
        }
        --modIndex;
    }
}

void FilterTapDelay::mixTap(Tap& tap, float* outL, float* outR, std::int64_t n, std::int32_t start) noexcept
{
    if (std::abs(tap.gain.target) + std::abs(tap.gain.current) < 1e-8f)
    {
        tap.idle = true;
        return;
    }
    if (tap.idle)
    {
        resetTap(tap);
        tap.idle = false;
    }
    if (tap.type != tap.targetType && std::abs(tap.gain.current) < 0.01f)
        tap.type = tap.targetType;

    const float F = std::min(cutoffFactor * tap.coefficient, 1.9f - 0.8f * tap.damping);
    const float q = tap.damping;
    float goal = tap.gain.target;
    if (tap.type != tap.targetType)
        goal = 0.0f; // fades out before the filter type switches
    else if (tap.type != 0)
        goal *= (0.8f * q + 0.2f) * (tap.type == 3 ? 1.0f - 0.2f * F * F : 0.5f);

    if (tap.crossfade.current >= 1.0f && tap.delay != tap.targetDelay)
    {
        tap.previousDelay = tap.delay;
        tap.delay = tap.targetDelay;
        tap.crossfade.current = 0.0f;
    }
    const float target = tap.gain.target;
    tap.gain.target = goal;
    tap.gain.startBlock(smoothingStep);
    tap.gain.target = target;
    tap.pan.startBlock(smoothingStep);
    tap.crossfade.startBlock(smoothingStep);

    const float* l = line.get();
    auto at = [this, start](std::int32_t delay, std::int64_t i) {
        std::int64_t index = start + static_cast<std::int64_t>(delay) - i;
        if (index < 0)
            index += lineLength;
        else if (index >= lineLength)
            index -= lineLength;
        return static_cast<std::size_t>(index);
    };
    float low = tap.low, band = tap.band, previous = tap.previousInput;
    for (std::int64_t i = 0; i < n; ++i)
    {
        tap.gain.advance();
        tap.pan.advance();
        tap.crossfade.advance();
        const float older = l[at(tap.previousDelay, i)];
        const float x = older + (l[at(tap.delay, i)] - older) * tap.crossfade.current;
        float y = x;
        switch (tap.type)
        {
        case 1:
        case 2:
        {
            const float high = previous + x - low - q * band;
            band += F * high;
            low += F * band;
            previous = x;
            y = tap.type == 1 ? low : band;
            break;
        }
        case 3:
        {
            const float high = x - (q * band + low);
            band += F * high;
            low += F * band;
            y = high;
            break;
        }
        default: break;
        }
        const float g = tap.gain.current * y;
        outL[i] += g * (1.0f - tap.pan.current);
        outR[i] += g * tap.pan.current;
    }
    tap.low = low;
    tap.band = band;
    tap.previousInput = previous;
}

void FilterTapDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();
    if (lineLength <= 0 || modLength <= 0)
    {
        std::copy_n(inL, numSamples, outL);
        std::copy_n(inR, numSamples, outR);
        return;
    }

    // The cutoff LFO moves once per block, a triangle smoothed into a gentle wave.
    cutoffPhase = std::fmod(cutoffPhase + static_cast<float>(numSamples) * cutoffStep, 2.0f);
    const float t = std::abs(cutoffPhase - 1.0f);
    cutoffFactor = std::exp(((6.0f - 4.0f * t) * t * t - 1.0f) * cutoffDepth);

    if (loopCrossfade.current >= 1.0f && loopDelay != loopDelayTarget)
    {
        loopPreviousDelay = loopDelay;
        loopDelay = loopDelayTarget;
        loopCrossfade.current = 0.0f;
    }
    for (BlockSmoothedValue* v : {&loopCrossfade, &dry, &feedback, &startFade, &modDepth})
        v->startBlock(smoothingStep);
    if (lfoStep == 0.0f)
        lfoPhase = 0.5f;

    const std::int32_t start = writeIndex;
    switch (mode)
    {
    case ModSine: runLine<ModSine>(inL, inR, outL, outR, numSamples); break;
    case ModSquare: runLine<ModSquare>(inL, inR, outL, outR, numSamples); break;
    case ModSampleAndHold: runLine<ModSampleAndHold>(inL, inR, outL, outR, numSamples); break;
    case ModSaw: runLine<ModSaw>(inL, inR, outL, outR, numSamples); break;
    case ModPitch: runLine<ModPitch>(inL, inR, outL, outR, numSamples); break;
    default: runLine<ModOff>(inL, inR, outL, outR, numSamples); break;
    }
    for (Tap& tap : taps)
        mixTap(tap, outL, outR, numSamples, start);

    if (flags && (*flags & kxProcessInputSilent) != 0 && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
