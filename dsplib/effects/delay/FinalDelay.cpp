#include "dsplib/effects/delay/FinalDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

const FinalDelay::ParameterInfoDelayTime delayTimeType(4000.0f);
const kxParameterTypeString divisionType(
    "1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|2/4T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4", -1);
using EffectParameterTypes::onOffType;
const kxParameterTypeDelayRatio finalDelayRatioType;
using EffectParameterTypes::percentType;
const kxParameterTypeExp dampType("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypeExp resoFreqType("Hz", nullptr, 100.0f, 10000.0f);
const kxParameterTypeExp finalDelayLowCutType("Hz", nullptr, 20.0f, 1000.0f);

const kxParameterInfo finalDelayParameters[FinalDelay::NumParameters] = {
    {"Time", "Time", &divisionType, nullptr, 0, 0, 0.44f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 1.0f, 0},
    {"Ratio", "L/R Ratio", &finalDelayRatioType, "Balance of left and right delay times", 2, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.4f, 0},
    {"FdbkFilterFreq", "Fdbk Damp", &dampType, nullptr, 4, 0, 1.0f, 0},
    {"FdbkFilterReso", "Fdbk Reso", &percentType, nullptr, 5, 0, 0.0f, 0},
    {"FdbkResoFreq", "Fdbk Reso Freq", &resoFreqType, nullptr, 6, 0, 0.5f, 0},
    {"LowCut", "HPF", &finalDelayLowCutType, nullptr, 7, 0, 0.0f, 0},
    {"Width", "Width", &percentType, nullptr, 8, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 9, 0, 0.5f, 0},
};

constexpr std::uint32_t clearKey = 11;

} // namespace

FinalDelay::ParameterInfoDelayTime::ParameterInfoDelayTime(float maxMilliseconds)
    : kxParameterTypeSquared("%.0f", "ms", 1.0f, maxMilliseconds)
{
}

void FinalDelay::ParameterInfoDelayTime::valueToText(float value, char* text, std::size_t size) const
{
    float h = halvedValue(value);
    if (h < 1.5f)
        h = 1.01f;
    if (h < 999.5f)
        kxFormat(text, size, "%.0f", h);
    else
        kxFormat(text, size, "%.2f", h * 0.001f);
}

void FinalDelay::ParameterInfoDelayTime::getUnitText(float value, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, halvedValue(value) < 999.5f ? "ms" : "s");
}

float FinalDelay::ParameterInfoDelayTime::textToNormalised(const char* text, float current) const
{
    float h = halvedValue(current);
    scanNumber(text, &h);
    const float x = (2.0f * h - 1.0f) / (max - 1.0f);
    return std::sqrt(limit(x, 0.0f, 1.0f));
}

FinalDelay::FinalDelay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, Time, finalDelayParameters[Time], delayTimeType, divisionType, true)
{
    initParameters(finalDelayParameters, NumParameters, NumParameters);
}

FinalDelay::~FinalDelay() = default;

bool FinalDelay::setData(std::uint32_t key, const void*, std::size_t)
{
    return clearRequest.raiseFor(key, clearKey);
}

bool FinalDelay::midiEvent(const void* event)
{
    if (ClearRequest::isAllSoundOff(event))
        clearRequest.raise();
    return true;
}

void FinalDelay::reset(bool full)
{
    if (full)
        setStreamInfo(streamInfo);
}

bool FinalDelay::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held: an effect slot clears a
    // faded part this way, and the line must not keep its old echoes.
    Q7Effect::setStreamInfo(info);
    dampLeft = dampRight = lowLeft = lowRight = 0.0f;
    echo.prepare(StereoEchoLine::floatsFor(maxDelaySeconds, sampleRate));
    tailLength = echo.length() / 2;

    reapplyParameters(NumParameters);
    echo.settle();
    for (BlockGlide* g : {&wet, &dry, &feedbackGain, &width})
        g->settle();
    reapplyParameters(NumParameters);
    echo.oldLeft = echo.newLeft;
    echo.oldRight = echo.newRight;
    echo.fade = 0.0f;
    limiterLevel = 0.0f;

    attack = sampleRate > 0.0f ? 1.0f - std::exp(-1.0f / (0.0005f * sampleRate)) : 0.0f;
    release = sampleRate > 0.0f ? 1.0f - std::exp(-1.0f / (0.1f * sampleRate)) : 0.0f;
    designPeak(true);
    return true;
}

void FinalDelay::tempoChanged(std::uint64_t, double)
{
    if (synced)
        updateTimes();
}

void FinalDelay::designPeak(bool reset) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    // Held below Nyquist, where a peak would turn unstable.
    const float f = std::min(resonanceHz, 0.45f * sampleRate);
    peak.setPeak(reset, f, std::sqrt(resonance), 0.8f, 1.0f, sampleRate);
}

void FinalDelay::applyParameter(std::int64_t index, float value)
{
    values[index] = value;

    const float v = value;
    switch (index)
    {
    case Time:
        updateTimes();
        updateWetFactors();
        break;
    case Sync: setSynced(v > 0.5f); break;
    case Ratio:
        offCentre = std::abs(v - 0.5f) > 0.01f;
        setParameter(Time, getParameter(Time));
        break;
    case Feedback:
        feedback = v;
        updateWetFactors();
        break;
    case FdbkFilterFreq: dampCoefficient = onePoleCutoff(dampType.normalisedToValue(v), sampleRate); break;
    case FdbkFilterReso:
        resonance = 3.0f * v * v + 1.0f;
        compensation = std::pow(1.0f / resonance, 0.75f);
        designPeak(false);
        break;
    case FdbkResoFreq:
        resonanceHz = resoFreqType.normalisedToValue(v);
        designPeak(false);
        break;
    case LowCut: lowCutCoefficient = onePoleCutoff(finalDelayLowCutType.normalisedToValue(v), sampleRate); break;
    case Width:
        width.target = 0.5f - 0.5f * v;
        updateWetFactors();
        break;
    case Mix:
        dry.target = v > 0.5f ? (1.0f - 2.0f * (v - 0.5f)) * (1.0f - 2.0f * (v - 0.5f)) : 1.0f;
        wet.target = v <= 0.5f ? 4.0f * v * v : 1.0f;
        break;
    default: break;
    }
    feedbackGain.target = feedback * compensation;
}

void FinalDelay::updateTimes() noexcept
{
    const std::int32_t lineLength = echo.length();
    float base;
    if (synced)
    {
        const auto item = divisionType.normalisedToIndex(getParameter(Time));
        base = echo.beatSamples(streamInfo ? streamInfo->samplesPerBeat : 0.0, fineDivisionBeatsAt(item));
    }
    else
    {
        base = delayTimeType.halvedValue(getParameter(Time)) * 0.001f * sampleRate;
    }

    std::int32_t left = 0;
    std::int32_t right = 0;
    StereoEchoLine::ratioSamples(base, getParameter(Ratio), lineLength / 2, left, right);
    logicalLeft = 2 * left;
    logicalRight = 2 * right - 1;
    if (offCentre)
    {
        echo.setTargets(logicalLeft, logicalRight);
    }
    else
    {
        // Ping-pong: the left tap reads the right line n frames back, the right tap the
        // left line n - 1 frames back.
        logicalLeft = logicalRight;
        echo.setCrosswiseTargets(logicalRight);
    }
    echo.markChanged();
}

void FinalDelay::updateWetFactors() noexcept
{
    wetLeft = wetRight = 1.0f;
    if (!offCentre || logicalLeft <= 0 || logicalRight <= 0)
        return;
    // The longer side is turned down by how much longer it is, less so at high feedback.
    const float d = static_cast<float>(logicalLeft) / static_cast<float>(logicalRight);
    const float w = getParameter(Width) * (1.0f - feedback);
    if (d >= 1.0f)
        wetLeft = std::max(0.0f, 1.0f - (d - 1.0f) * w);
    else
        wetRight = std::max(0.0f, 1.0f - (1.0f / d - 1.0f) * w);
}

template <bool Crossfading, bool Centred>
void FinalDelay::run(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, float fadeStep,
                     float writeGainStep) noexcept
{
    // Both sides in one register: lane 0 left, lane 1 right; a gain both sides share sits
    // in both lanes. The line's position, the peak and the glides stay in locals, as the
    // writes into the line could otherwise alias them and reload every member per sample.
    using Pair = VSimd<float, 2>;
    const Pair kD(dampCoefficient), kLC(lowCutCoefficient), offset(1e-8f), wetSides(wetLeft, wetRight);
    const bool oldSourceLeft = echo.oldLeft > echo.oldRight;
    const bool newSourceLeft = echo.newLeft > echo.newRight;
    float* const line = echo.data();
    const std::int32_t lineLength = echo.length();
    const std::int32_t oldL = echo.oldLeft, oldR = echo.oldRight, newL = echo.newLeft, newR = echo.newRight;
    std::int32_t w = echo.writePosition();
    const auto at = [&](std::int32_t readOffset) {
        std::int32_t index = w - readOffset;
        if (index < 0)
            index += lineLength;
        return line + index;
    };
    // The peak's coefficients (and each glide) sit in both lanes, so no value is broadcast per sample.
    const SmoothedBiquad::Coefficients& target = peak.target();
    Pair b0(peak.current().b0), b1(peak.current().b1), b2(peak.current().b2), a1(peak.current().a1),
        a2(peak.current().a2);
    const Pair tb0(target.b0), tb1(target.b1), tb2(target.b2), ta1(target.a1), ta2(target.a2), glide(peak.glide());
    float l1, l2, r1, r2;
    peak.takeStates(l1, l2, r1, r2);
    Pair z1(l1, r1), z2(l2, r2);
    Pair wetValue(wet.value), dryValue(dry.value), feedbackValue(feedbackGain.value), widthValue(width.value);
    const Pair wetStep(wet.step), dryStep(dry.step), feedbackStep(feedbackGain.step), widthStep(width.step);
    const float a = attack, r = release;
    float p = echo.fade;
    Pair fade(p);
    const Pair fadeSteps(fadeStep);
    Pair g(echo.writeGain);
    const Pair writeGainSteps(writeGainStep);
    Pair damp(dampLeft, dampRight), low(lowLeft, lowRight);
    float e = limiterLevel;

    for (std::int64_t i = 0; i < n; ++i)
    {
        if constexpr (Crossfading)
        {
            p += fadeStep;
            fade += fadeSteps;
        }
        Pair tap = Pair::gather(at(oldL), at(oldR));
        if constexpr (Crossfading)
            tap += (Pair::gather(at(newL), at(newR)) - tap) * fade;

        damp += (tap - damp) * kD;
        // The peak's glide, then its section on both sides.
        b0 += glide * (tb0 - b0);
        b1 += glide * (tb1 - b1);
        b2 += glide * (tb2 - b2);
        a1 += glide * (ta1 - a1);
        a2 += glide * (ta2 - a2);
        const Pair v = damp - a1 * z1 - a2 * z2;
        Pair y = b0 * v + b1 * z1 + b2 * z2;
        z2 = z1;
        z1 = v;

        // The limiter rests just below its threshold and pulls loud repeats to 0.7.
        // Both moves are worked out and one is kept: on noise the choice changes almost
        // every sample, and the choice last keeps the envelope's chain short.
        const float level = largerLane(abs(y) + Pair(0.01f, 0.0f))[0];
        const float rise = e + (level - e) * a;
        const float fall = e + (0.69f - e) * r;
        e = level > e ? rise : fall;
        if (e > 0.7f)
            y *= Pair(0.7f / e);

        const float l = inL[i];
        const float rIn = inR[i];
        const Pair in(l, rIn);
        g += writeGainSteps;
        Pair written;
        if constexpr (Centred)
        {
            written = (in + feedbackValue * y) * g + offset;
        }
        else
        {
            float yL, yR;
            y.store(yL, yR);
            float source = oldSourceLeft ? yL : yR;
            if constexpr (Crossfading)
                source += ((newSourceLeft ? yL : yR) - source) * p;
            written = (in + feedbackValue * Pair(source)) * g + offset;
        }
        // What the line keeps: 0 where a broken sample made the value NaN or infinite.
        onlyWhere(equalTo(written - written, Pair(0.0f)), written).storePair(line + w);
        w += 2;
        if (w >= lineLength)
            w = 0;

        wetValue += wetStep;
        dryValue += dryStep;
        feedbackValue += feedbackStep;
        widthValue += widthStep;

        // Left y - (y_l - y_r) s, right y + (y_l - y_r) s: the width term.
        Pair o = y - (y - swapped(y)) * widthValue;
        low += (o - low) * kLC;
        o -= low;
        (wetValue * wetSides * o + dryValue * in).store(outL[i], outR[i]);
    }

    echo.moveWritePosition(w);
    peak.current() = {b0[0], b1[0], b2[0], a1[0], a2[0]};
    z1.store(l1, r1);
    z2.store(l2, r2);
    peak.putStates(l1, l2, r1, r2);
    wet.value = wetValue[0];
    dry.value = dryValue[0];
    feedbackGain.value = feedbackValue[0];
    width.value = widthValue[0];
    echo.fade = p;
    echo.writeGain = g[0];
    damp.store(dampLeft, dampRight);
    low.store(lowLeft, lowRight);
    limiterLevel = e;
}

void FinalDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!echo.startBlock(io, clearRequest, tailRemaining, tailLength))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();
    const bool pending = echo.crossfadePending();

    for (BlockGlide* glide : {&wet, &dry, &feedbackGain, &width})
        glide->startBlock(smoothingStep);
    const float writeGainStep = echo.writeGainStep(smoothingStep);

    if (pending && numSamples > 0)
    {
        const float step = echo.beginCrossfade(numSamples, smoothingStep);
        if (offCentre)
            run<true, false>(inL, inR, outL, outR, numSamples, step, writeGainStep);
        else
            run<true, true>(inL, inR, outL, outR, numSamples, step, writeGainStep);
        echo.endCrossfade();
    }
    else if (offCentre)
    {
        run<false, false>(inL, inR, outL, outR, numSamples, 0.0f, writeGainStep);
    }
    else
    {
        run<false, true>(inL, inR, outL, outR, numSamples, 0.0f, writeGainStep);
    }

    io.markSounding();
    StereoEchoLine::ringOn(io, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
