#include "dsplib/effects/modulation/Flanger.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dsplib/effects/shared/StereoPassThrough.h"
#include "dsplib/effects/shared/SyncDivisions.h"
#include "dsplib/effects/shared/ModulationSilence.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeLfoRate flangerRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeString divisionType(syncDivisionItems, -1);
const kxParameterTypeSquared flangerMillisecondsType("%.2f", "ms", 0.0f, 12.0f);
using EffectParameterTypes::biPercentType;
const kxParameterTypeExp lowCutType("Hz", nullptr, 20.0f, 1000.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeFloat flangerPhaseType("%+.0f", "deg", -180.0f, 180.0f);

const kxParameterInfo flangerParameters[Flanger::NumParameters] = {
    {"Trigger", "Trigger", &onOffType, nullptr, 0, kxGroupButton, 0.0f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 0.0f, 0},
    {"Rate", "Rate", &flangerRateType, nullptr, 2, 0, 0.5f, 0},
    {"Depth", "Depth", &flangerMillisecondsType, nullptr, 3, 0, 0.5f, 0},
    {"PreDelay", "Delay", &flangerMillisecondsType, nullptr, 4, 0, 0.25f, 0},
    {"Feedback", "Feedback", &biPercentType, nullptr, 5, 0, 0.5f, 0},
    {"Invert", "Invert", &onOffType, nullptr, 6, 0, 0.0f, 0},
    {"LowCut", "Low Cut", &lowCutType, nullptr, 7, 0, 0.0f, 0},
    {"LfoWave", "LFO Wave", &percentType, "Adjust from triangle to sine wave modulation", 8, 0, 0.0f, 0},
    {"LfoPhase", "Offset", &flangerPhaseType, nullptr, 9, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 10, 0, 0.5f, 0},
};

// Above 1, as in the chorus: a treble lift that makes up for the paired reads.
constexpr float flangerLiftCoefficient = 1.32f;

// Strong feedback rings loud; the wet level falls with F⁶ (about 0.46 at full feedback).
float feedbackCompensation(float f) noexcept
{
    const float f2 = f * f;
    return 1.0f - 0.000122f * f2 * f2 * f2;
}

float flangerReducePhase(float p) noexcept
{
    while (p > 1.0f)
        p -= 2.0f;
    return p;
}

/** The LFO shape at phase p: a triangle |p| at c = 0, p² at 1, 2p² - p⁴ at 2. */
float shapeAt(float p, float c) noexcept
{
    const float a = std::abs(p);
    const float p2 = p * p;
    return c < 1.0f ? a + c * (p2 - a) : p2 + (c - 1.0f) * (p2 - p2 * p2);
}

} // namespace

Flanger::Flanger(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Q7Effect(parent_, info), rateInfo(flangerParameters[Rate])
{
    initParameters(flangerParameters, NumParameters, NumParameters);
}

Flanger::~Flanger() = default;

bool Flanger::hasDynamicDescriptor(std::int64_t index)
{
    return index == Rate;
}

const kxParameterInfo* Flanger::getParameterInfo(std::int64_t index)
{
    if (index == Rate)
    {
        rateInfo.type = sync ? static_cast<const kxParameterType*>(&divisionType) : &flangerRateType;
        return &rateInfo;
    }
    return kxDSP::getParameterInfo(index);
}

bool Flanger::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == kxFourCC("Q7zz"))
    {
        feedback.target = std::clamp(feedback.target, -3.0f, 3.0f);
        changed = true;
        return true;
    }
    return Q7Effect::setData(key, data, size);
}

double Flanger::beatsPerSample() const noexcept
{
    return streamInfo ? streamInfo->beatsPerSample : 0.0;
}

double Flanger::songBeats() const noexcept
{
    return streamInfo ? streamInfo->songPosition - streamInfo->barStartPosition : 0.0;
}

float Flanger::syncedIncrement() const noexcept
{
    return static_cast<float>(unitsPerBeat * beatsPerSample());
}

bool Flanger::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // Left and right interleaved: two floats a frame, two guard frames.
    frames = DelayLineBuffer::samplesIn(lineSeconds, sampleRate);
    line.prepare(2 * frames, 4);
    phase = 0.0f;
    writeIndex = 2;
    outLeft = outRight = lowLeft = lowRight = 0.0f;

    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    triggered = false;
    triggerEnvelope = 0.0f;
    wet.jump();
    dry.jump();
    depth.jump();
    preDelay.jump();
    shape.jump();
    feedback.jump();
    phaseOffset.jump();
    changed = false;
    return true;
}

void Flanger::tempoChanged(std::uint64_t, double)
{
    if (sync)
        increment = syncedIncrement();
}

float Flanger::mixValue() noexcept
{
    return trigger ? 0.5f : getParameter(Mix);
}

void Flanger::applyGains(float m) noexcept
{
    dry.target = 1.0f - m * m;
    const float w = 2.0f * m - m * m;
    wet.target = (getParameter(Invert) >= 0.5f ? -w : w) * feedbackCompensation(feedback.target);
}

void Flanger::setParameter(std::int64_t index, float value)
{
    // Depth and pre-delay beyond 0..1 would reach past the delay line.
    const float x = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    kxDSP::setParameter(index, x);
    if (!isValidParameterIndex(index))
        return;

    switch (index)
    {
    case Trigger:
        trigger = x >= 0.5f;
        break;
    case Sync:
        sync = onOffType.normalisedToIndex(x) != 0;
        setParameter(Rate, getParameter(Rate));
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, Rate, nullptr, 0, 0.0f);
        break;
    case Rate:
    {
        unitsPerBeat = static_cast<float>(2.0 * syncDivisionCyclesPerBeat(divisionType.normalisedToIndex(x)));
        increment = sync ? syncedIncrement() : 2.0f * flangerRateType.normalisedToValue(x) * invSampleRate;
        return;
    }
    case Depth:
        depth.target = flangerMillisecondsType.normalisedToValue(x) * 0.001f * sampleRate;
        break;
    case PreDelay:
        preDelay.target = flangerMillisecondsType.normalisedToValue(x) * 0.001f * sampleRate;
        break;
    case Feedback:
        feedback.target = (x - 0.5f) * 8.1f;
        applyGains(mixValue());
        break;
    case Invert:
    case Mix:
        applyGains(mixValue());
        break;
    case LowCut:
    {
        // The bottom of the range leaves the loop practically uncut.
        const float cutoff = x < 0.01f ? 5.0f : lowCutType.normalisedToValue(x);
        lowCut = onePoleCoefficient(cutoff * invSampleRate);
        break;
    }
    case LfoWave:
        shape.target = 2.0f * x;
        break;
    case LfoPhase:
        phaseOffset.target = 2.0f * x + 1.0f;
        break;
    default:
        return;
    }
    changed = true;
}

void Flanger::advanceWhileResting(std::int64_t numSamples) noexcept
{
    if (sync && !triggered)
    {
        const double beats = std::abs(songBeats());
        phase = static_cast<float>(std::fmod(beats * unitsPerBeat + 1.0, 2.0) - 1.0);
        return;
    }
    phase = flangerReducePhase(phase + static_cast<float>(numSamples) * increment);
}

void Flanger::startTriggerBlock(std::int64_t numSamples) noexcept
{
    if (trigger && triggerEnvelope < 1.0f)
    {
        // The sweep restarts and the mix goes to the middle at once.
        triggerEnvelope = 1.0f;
        triggered = true;
        applyGains(0.5f);
        phase = 0.0f;
        changed = true;
    }
    else if (!trigger && triggerEnvelope > 0.0f)
    {
        // Back to the Mix setting over two beats.
        triggerEnvelope = std::max(0.0f, triggerEnvelope - static_cast<float>(numSamples * 0.5 * beatsPerSample()));
        const float mixSetting = getParameter(Mix);
        applyGains(mixSetting + (0.5f - mixSetting) * triggerEnvelope * triggerEnvelope);
        changed = true;
    }
}

void Flanger::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
    {
        advanceWhileResting(numSamples);
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();
    if (frames <= 0)
    {
        passStereoThrough(inL, inR, outL, outR, numSamples);
        return;
    }

    startTriggerBlock(numSamples);

    float blockIncrement = increment;
    if (sync && !triggered)
    {
        // Pull the LFO onto the song position, with a time constant of about a quarter second.
        float target = static_cast<float>(std::fmod(songBeats() * unitsPerBeat + 1.0, 2.0) - 1.0);
        if (phase < 0.0f && target > phase + 1.0f)
            target -= 2.0f;
        else if (phase - 1.0f > target)
            target += 2.0f;
        blockIncrement += 4.0f * (target - phase) * invSampleRate;
    }

    bool smoothing = false;
    if (changed)
    {
        const float s = smoothingStep;
        smoothing = wet.startBlock(s);
        smoothing |= dry.startBlock(s);
        smoothing |= shape.startBlock(s);
        smoothing |= feedback.startBlock(s);
        smoothing |= phaseOffset.startBlock(s);
        smoothing |= depth.startTimeBlock(s);
        smoothing |= preDelay.startTimeBlock(s);
        changed = smoothing;
    }

    if (smoothing)
        runBlock<true>(inL, inR, outL, outR, numSamples, blockIncrement);
    else
        runBlock<false>(inL, inR, outL, outR, numSamples, blockIncrement);

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

template <bool Smoothing>
void Flanger::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t numSamples,
                       float blockIncrement) noexcept
{
    using Pair = VSimd<float, 2>;
    // The whole state in locals, both sides in one register where they run alike: stores
    // to the audio buffers can then never force it back through memory.
    float* const buffer = line.data();
    const std::int32_t size = 2 * frames;
    BlockSmoothedValue wetGain = wet, dryGain = dry, sweepDepth = depth, delayBase = preDelay, curve = shape,
                       factor = feedback, offsetRight = phaseOffset;
    const Pair cut(lowCut);
    Pair out(outLeft, outRight), low(lowLeft, lowRight);
    float sweep = phase;
    std::int32_t write = writeIndex;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if constexpr (Smoothing)
        {
            wetGain.advance();
            dryGain.advance();
            sweepDepth.advance();
            delayBase.advance();
            curve.advance();
            factor.advance();
            offsetRight.advance();
        }
        const Pair in(inL[i], inR[i]);

        // The outputs fed back through a soft clip, 0.25 (y - y³ / 12) of y clamped to ±2
        // (min and max choose as std::clamp does).
        const Pair y = min(Pair(2.0f), max(Pair(-2.0f), out * Pair(factor.current)));
        const Pair u = in + Pair(0.25f) * (y - y * y * y / Pair(12.0f));
        const Pair finite = onlyWhere(lessOrEqual(abs(u), Pair(std::numeric_limits<float>::max())), u);
        low += (finite + Pair(1e-8f) - low) * cut;

        if (write <= 0)
        {
            std::memcpy(buffer + size, buffer, 4 * sizeof(float));
            write = size;
        }
        (finite - low).storePair(buffer + write - 2);
        write -= 2;

        sweep = flangerReducePhase(sweep + blockIncrement);
        const float rightPhase = flangerReducePhase(sweep + offsetRight.current);
        const float dL = shapeAt(sweep, curve.current) * sweepDepth.current + delayBase.current;
        const float dR = shapeAt(rightPhase, curve.current) * sweepDepth.current + delayBase.current;

        // The newest frame is at distance 0, so a tap can reach zero delay.
        const std::int32_t iL = static_cast<std::int32_t>(dL);
        const std::int32_t iR = static_cast<std::int32_t>(dR);
        assert(iL >= 0 && iL + 2 < frames && iR >= 0 && iR + 2 < frames);
        std::int32_t pL = write + 2 * iL;
        std::int32_t pR = write + 1 + 2 * iR;
        if (pL >= size)
            pL -= size;
        if (pR >= size)
            pR -= size;
        // Exactly the paired linear reads, both sides at once: the second read starts a
        // sample on where its fraction passes 1.
        const float* const left = buffer + pL;
        const float* const right = buffer + pR;
        const Pair p0 = Pair::gather(left, right);
        const Pair p1 = Pair::gather(left + 2, right + 2);
        const Pair p2 = Pair::gather(left + 4, right + 4);
        const Pair f(dL - static_cast<float>(iL), dR - static_cast<float>(iR));
        const Pair g = f + Pair(0.5f);
        const Pair past = greaterThan(g, Pair(1.0f));
        const Pair h = g - onlyWhere(past, Pair(1.0f));
        const Pair b0 = select(past, p1, p0);
        const Pair b1 = select(past, p2, p1);
        const Pair tap = Pair(0.5f) * ((p0 + (p1 - p0) * f) + (b0 + (b1 - b0) * h));

        out += Pair(flangerLiftCoefficient) * (tap - out);
        (out * Pair(wetGain.current) + in * Pair(dryGain.current)).store(outL[i], outR[i]);
    }
    wet = wetGain;
    dry = dryGain;
    depth = sweepDepth;
    preDelay = delayBase;
    shape = curve;
    feedback = factor;
    phaseOffset = offsetRight;
    out.store(outLeft, outRight);
    low.store(lowLeft, lowRight);
    phase = sweep;
    writeIndex = write;
}

} // namespace Fenn::Q7M
