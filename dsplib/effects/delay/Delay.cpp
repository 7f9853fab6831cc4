#include "dsplib/effects/delay/Delay.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("Mono|Stereo|Cross", -1);
const kxParameterTypeOnOff onOffType;
const Delay::kxParameterTypeDelayTime delayTimeType;
const kxParameterTypeString divisionType("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4", -1);
const kxParameterTypePercent percentType;
const kxParameterTypeDelayRatio ratioType;
const kxParameterTypeExp lowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp highCutType("Hz", nullptr, 1000.0f, 20000.0f);

constexpr double divisionLengths[17] = {0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5,
                                        2.0,  8.0 / 3.0, 3.0,   4.0, 5.0,        6.0,  7.0, 8.0};

const kxParameterInfo delayParameters[Delay::NumParameters] = {
    {"Mode", "Mode", &modeType, nullptr, 0, 0, 0.0f, 2},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 1.0f, 0},
    {"Time", "Delay", &divisionType, nullptr, 2, 0, 0.3532f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Ratio", "L/R Ratio", &ratioType, "Balance of left and right delay times", 4, 0, 0.5f, 0},
    {"Width", "Width", &percentType, nullptr, 5, 0, 1.0f, 0},
    {"LowCut", "Low Cut", &lowCutType, nullptr, 6, 0, 0.0f, 0},
    {"HighCut", "High Cut", &highCutType, nullptr, 7, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 8, 0, 0.5f, 0},
};

// Whole samples of a delay, held inside what the line can read. maxSamples is half the
// line's length in floats; without a line only the int range is guarded.
std::int32_t wholeSamples(float samples, std::int32_t maxSamples)
{
    const float limit = maxSamples > 0 ? static_cast<float>(maxSamples) : 1073741823.0f;
    if (!(samples > 0.0f))
        return 0;
    return static_cast<std::int32_t>(std::min(samples, limit));
}

} // namespace

Delay::kxParameterTypeDelayTime::kxParameterTypeDelayTime()
    : kxParameterTypeSquared("%.0f", "ms", 1.0f, maxDelaySeconds * 1000.0f)
{
}

void Delay::kxParameterTypeDelayTime::valueToText(float value, char* text, std::size_t size) const
{
    const float ms = normalisedToValue(value);
    if (ms < 999.5f)
        kxFormat(text, size, "%.0f", ms);
    else
        kxFormat(text, size, "%.2f", ms * 0.001f);
}

void Delay::kxParameterTypeDelayTime::getUnitText(float value, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(value) < 999.5f ? "ms" : "s");
}

double Delay::divisionBeats(float normalisedTime) noexcept
{
    return divisionLengths[std::clamp(divisionType.normalisedToIndex(normalisedTime), 0, 16)];
}

Delay::Delay(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info), timeInfo(delayParameters[Time])
{
    initParameters(delayParameters, NumParameters, NumParameters);
}

Delay::~Delay() = default;

bool Delay::hasDynamicDescriptor(std::int64_t index)
{
    return index == Time;
}

const kxParameterInfo* Delay::getParameterInfo(std::int64_t index)
{
    if (index == Time)
    {
        timeInfo.type = sync ? static_cast<const kxParameterType*>(&divisionType) : &delayTimeType;
        return &timeInfo;
    }
    return kxDSP::getParameterInfo(index);
}

bool Delay::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    writeIndex = 0;

    const std::int32_t length = 2 * wholeSamples(maxDelaySeconds * sampleRate, 0);
    if (length != lineLength)
    {
        line.reset();
        if (length > 0)
            line = std::make_unique<float[]>(static_cast<std::size_t>(length));
        lineLength = length;
    }
    if (lineLength > 0)
        std::fill_n(line.get(), lineLength, 0.0f);

    // The echo can recirculate for the whole line: keep processing that long after the input.
    tailLength = lineLength;
    highLeft = highRight = lowLeft = lowRight = 0.0f;

    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));

    oldLeft = newLeft = targetLeft;
    oldRight = newRight = targetRight;
    current = target;
    fade = 0.0f;
    writeGain = 0.0f;
    changeCounter = takenCounter = 0;
    return true;
}

void Delay::tempoChanged(std::uint64_t, double)
{
    if (!sync)
        return;
    updateTimes();
    ++changeCounter;
}

void Delay::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    ++changeCounter;
    if (!isValidParameterIndex(index))
        return;

    const float v = value;
    switch (index)
    {
    case Mode:
        mode = std::clamp(modeType.normalisedToIndex(v), 0, 2);
        setParameter(Feedback, getParameter(Feedback));
        break;
    case Sync:
        sync = v >= 0.5f;
        setParameter(Time, getParameter(Time));
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, Time, nullptr, 0, 0.0f);
        break;
    case Time:
        updateTimes();
        break;
    case Feedback:
        applyFeedback();
        break;
    case Ratio:
        setParameter(Feedback, getParameter(Feedback));
        updateTimes();
        break;
    case Width:
        target.width = 0.5f - 0.5f * v * v;
        break;
    case LowCut:
        lowCutCoefficient = onePoleCoefficient(lowCutType.normalisedToValue(v) / sampleRate);
        break;
    case HighCut:
        highCutCoefficient = v > 0.99f ? 1.0f : onePoleCoefficient(highCutType.normalisedToValue(v) / sampleRate);
        break;
    case Mix:
        target.dry = 1.0f - v * v;
        target.wet = 2.0f * v - v * v;
        break;
    default:
        break;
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
        target.feedbackLeft = ratio < 0.5f ? shorter : f;
        target.feedbackRight = ratio < 0.5f ? f : shorter;
        cross = 0.0f;
    }
    else
    {
        target.feedbackLeft = target.feedbackRight = f;
        cross = mode == CrossRouting ? 1.0f : 0.0f;
    }
}

void Delay::updateTimes() noexcept
{
    const std::int32_t maxSamples = lineLength / 2;
    float base;
    if (sync)
    {
        const double beats = divisionBeats(getParameter(Time));
        base = static_cast<float>(streamInfo ? streamInfo->samplesPerBeat : 0.0) * static_cast<float>(beats);
        // A division longer than the line drops by octaves until it fits.
        if (lineLength != 0)
            while (std::isfinite(base) && base > 0.0f && 2 * static_cast<std::int64_t>(base) > lineLength)
                base *= 0.5f;
    }
    else
    {
        base = delayTimeType.normalisedToValue(getParameter(Time)) * 0.001f * sampleRate;
    }

    const float x = getParameter(Ratio);
    float r;
    if (x < 0.495f)
        r = x * 1.010101f;
    else if (x < 0.505f)
        r = 0.5f;
    else
        r = 1.0f - (1.0f - x) * 1.010101f;

    const std::int32_t left = wholeSamples(r > 0.5f ? base : (r + 0.5f) * base, maxSamples);
    const std::int32_t right = wholeSamples(r < 0.5f ? base : (1.5f - r) * base, maxSamples);
    targetLeft = 2 * left;
    targetRight = 2 * right - 1;
}

template <bool Crossfading, bool MonoRecirculation>
void Delay::run(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, float fadeStep,
                const Gains& steps, float writeGainStep) noexcept
{
    const float kHC = highCutCoefficient;
    const float kLC = lowCutCoefficient;
    // Mono recirculates the longer tap; with equal times the left one (2n > 2n - 1).
    const bool oldSourceLeft = oldLeft > oldRight;
    const bool newSourceLeft = newLeft > newRight;
    float p = fade;
    float hL = highLeft, hR = highRight, lL = lowLeft, lR = lowRight;
    float g = writeGain;
    Gains gains = current;

    for (std::int64_t i = 0; i < n; ++i)
    {
        float tapL, tapR;
        if constexpr (Crossfading)
        {
            p += fadeStep;
            const float oL = read(oldLeft);
            const float oR = read(oldRight);
            tapL = oL + (read(newLeft) - oL) * p;
            tapR = oR + (read(newRight) - oR) * p;
        }
        else
        {
            tapL = read(oldLeft);
            tapR = read(oldRight);
        }

        hL += (tapL - hL) * kHC;
        lL += (hL - lL) * kLC;
        const float yL = hL - lL;
        hR += (tapR - hR) * kHC;
        lR += (hR - lR) * kLC;
        const float yR = hR - lR;

        if constexpr (Crossfading)
        {
            gains.width += steps.width;
            gains.dry += steps.dry;
            gains.wet += steps.wet;
        }
        const float x = (yL - yR) * gains.width;
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = (yL - x) * gains.wet + l * gains.dry;
        outR[i] = (yR + x) * gains.wet + r * gains.dry;

        if constexpr (Crossfading)
        {
            gains.feedbackLeft += steps.feedbackLeft;
            gains.feedbackRight += steps.feedbackRight;
        }
        g += writeGainStep;
        float* frame = line.get() + writeIndex;
        if constexpr (MonoRecirculation)
        {
            float source = oldSourceLeft ? yL : yR;
            if constexpr (Crossfading)
                source += ((newSourceLeft ? yL : yR) - source) * p;
            // 1e-8 keeps the recirculation out of denormal numbers.
            const float value = finiteOrZero((gains.feedbackLeft * source + 0.5f * (l + r)) * g + 1e-8f);
            frame[0] = value;
            frame[1] = value;
        }
        else
        {
            const float aL = gains.feedbackLeft * yL + 1e-8f + l;
            const float aR = gains.feedbackRight * yR + 1e-8f + r;
            const float s = (aL - aR) * cross;
            frame[0] = finiteOrZero((aL - s) * g);
            frame[1] = finiteOrZero((aR + s) * g);
        }
        writeIndex += 2;
        if (writeIndex >= lineLength)
            writeIndex = 0;
    }

    fade = p;
    highLeft = hL;
    highRight = hR;
    lowLeft = lL;
    lowRight = lR;
    writeGain = g;
    current = gains;
}

void Delay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                    std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0 && offset >= 0);
    std::uint64_t noFlags = 0;
    std::uint64_t& word = flags ? *flags : noFlags;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;

    if (lineLength == 0)
    {
        // No line (a stream without a rate): the input passes dry.
        if (outL != inL)
            std::memmove(outL, inL, static_cast<std::size_t>(std::max<std::int64_t>(numSamples, 0)) * sizeof(float));
        if (outR != inR)
            std::memmove(outR, inR, static_cast<std::size_t>(std::max<std::int64_t>(numSamples, 0)) * sizeof(float));
        word &= ~kxProcessOutputSilent;
        return;
    }

    // The line's input fades in after a reset, a fraction of the gap per block.
    float writeGainStep = (1.0f - writeGain) * smoothingStep;
    if (std::abs(writeGainStep) < 1e-6f)
    {
        writeGain = 1.0f;
        writeGainStep = 0.0f;
    }

    const bool crossfading = changeCounter != takenCounter || fade != 0.0f;
    const bool mono = mode == MonoRouting;
    if (!crossfading)
    {
        if ((word & kxProcessInputSilent) == 0)
            tailRemaining = tailLength;
        else if (tailRemaining > 0)
            tailRemaining -= numSamples;
        if ((word & kxProcessInputSilent) != 0 && tailRemaining <= 0)
        {
            word |= kxProcessOutputSilent;
            writeGain = 1.0f;
            return;
        }
        word &= ~kxProcessOutputSilent;
        const Gains none;
        if (mono)
            run<false, true>(inL, inR, outL, outR, numSamples, 0.0f, none, writeGainStep);
        else
            run<false, false>(inL, inR, outL, outR, numSamples, 0.0f, none, writeGainStep);
    }
    else
    {
        // An empty block cannot carry a crossfade; starting one here would take the
        // change without ever fading to it.
        if (numSamples <= 0)
            return;
        float step = smoothingStep;
        if (step * static_cast<float>(numSamples) + fade > 1.0f)
            step = (1.0f - fade) / static_cast<float>(numSamples);
        if (fade == 0.0f)
        {
            takenCounter = changeCounter;
            newLeft = targetLeft;
            newRight = targetRight;
        }
        // Gains arrive together with the crossfade.
        const float k = step / (1.0f - fade);
        const Gains steps{(target.wet - current.wet) * k, (target.dry - current.dry) * k,
                          (target.feedbackLeft - current.feedbackLeft) * k,
                          (target.feedbackRight - current.feedbackRight) * k, (target.width - current.width) * k};
        if (mono)
            run<true, true>(inL, inR, outL, outR, numSamples, step, steps, writeGainStep);
        else
            run<true, false>(inL, inR, outL, outR, numSamples, step, steps, writeGainStep);
        if (fade > 0.99f)
        {
            current = target;
            oldLeft = newLeft;
            oldRight = newRight;
            fade = 0.0f;
        }
    }

    word &= ~kxProcessOutputSilent;
    if ((word & kxProcessInputSilent) != 0 && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
