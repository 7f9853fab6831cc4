#include "dsplib/effects/dynamics/Pumper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeBiSquared shiftType("%.1f", "ms", -100.0f, 100.0f);
const kxParameterTypeString speedType("Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T", -1);

const kxParameterInfo pumperParameters[Pumper::NumParameters] = {
    {"Depth", "Depth", &kxParameterTypePercent::shared(), "", 0, 0, 0.8f, 0},
    {"AttackTime", "Attack Time", &kxParameterTypePercent::shared(), "", 1, 0, 0.05f, 0},
    {"HoldTime", "Hold Time", &kxParameterTypePercent::shared(), "", 2, 0, 0.1f, 0},
    {"ReleaseTime", "Release Time", &kxParameterTypePercent::shared(), "", 3, 0, 0.6f, 0},
    {"ReleaseShape", "Release Shape", &kxParameterTypePercent::shared(), "", 4, 0, 0.1f, 0},
    {"Shift", "Trigger Offset", &shiftType, "", 5, 0, 0.5f, 0},
    {"Speed", "Speed", &speedType, "", 6, 0, 0.3f, 2},
};

// Triggers per beat of each Speed item.
constexpr double triggerRates[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0};

constexpr float holdLevel = 0.01f;
constexpr float lnHundredth = -4.6051702f; // ln 0.01: the envelope falls to 0.01 and rises from it
constexpr float releaseStart = 0.0099999886f;
constexpr std::int32_t releasePointSpacing = 20;
// What "no trigger in sight" counts as: tempo 0 or a tempo too slow to wait for.
constexpr std::int64_t neverSamples = std::numeric_limits<std::int64_t>::max() / 4;

} // namespace

Pumper::Pumper(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(pumperParameters, NumParameters, NumParameters);
}

void Pumper::updateTempo() noexcept
{
    const double tempo = streamInfo ? streamInfo->tempo : 120.0;
    samplesPerBeat = static_cast<double>(rate) * 60.0 / tempo;
    beatsPerSecond = tempo / 60.0;
}

void Pumper::restartClock() noexcept
{
    clockPosition = streamInfo ? streamInfo->songPosition : 0.0;
    clockBeatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
    clockBeats = 0.0;
    clockFrames = 0;
}

void Pumper::followStream() noexcept
{
    if (!streamInfo)
        return;
    // Exact comparisons: only a host's new value counts, never a rounding.
    if (streamInfo->songPosition != clockPosition)
    {
        restartClock();
        return;
    }
    if (streamInfo->beatsPerSample != clockBeatsPerSample)
    {
        clockBeats += static_cast<double>(clockFrames) * clockBeatsPerSample;
        clockFrames = 0;
        clockBeatsPerSample = streamInfo->beatsPerSample;
    }
}

bool Pumper::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The envelope starts idle and the trigger check waits, as a new pumper's: a stage it
    // was in would shape the next trigger.
    run = Run{};
    samplesToTrigger = firstTriggerCheck;
    restartClock();
    rate = sampleRate;
    updateTempo();
    reapplyParameters(NumParameters);
    run.floorInUse = floorTarget;
    run.gain = 1.0f;
    run.range = 1.0f - run.floorInUse;
    return true;
}

void Pumper::tempoChanged(std::uint64_t flags, double value)
{
    const bool hadTempo = std::isfinite(samplesPerBeat) && samplesPerBeat > 0.0;
    updateTempo();
    followStream();
    const bool hasTempo = std::isfinite(samplesPerBeat) && samplesPerBeat > 0.0;
    if ((flags & (kxTransportStopped | kxTransportStarted)) != 0 || std::abs(value) > 0.01)
    {
        // A jump: the next division triggers even if the last trigger was recent.
        run.samplesSinceTrigger = 1000000;
        samplesToTrigger = samplesToNextTrigger(0);
    }
    else if (hasTempo && !hadTempo)
    {
        // The clock waited while the tempo was 0: it finds the grid again.
        samplesToTrigger = samplesToNextTrigger(0);
    }
}

void Pumper::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Depth: floorTarget = (1.0f - x) * (1.0f - x); break;
    case AttackTime: increments[Attacking] = 1.0f / (x + 0.01f) / (0.1f * rate); break;
    case HoldTime: increments[Holding] = 1.0f / (x * x + 0.001f) / (0.5f * rate); break;
    case ReleaseTime: increments[Releasing] = 1.0f / (x * x + 0.01f) / rate; break;
    case ReleaseShape: releasePower = std::pow(100.0f, x); break;
    case Shift: offsetMs = shiftType.normalisedToValue(x); break;
    case Speed: triggersPerBeat = triggerRates[std::clamp(speedType.normalisedToIndex(x), 0, 10)]; break;
    default: break;
    }
    if (index <= ReleaseShape)
        ++changeCounter;
}

void* Pumper::getData(std::uint32_t key, std::size_t* size)
{
    if (key == changeCounterKey)
    {
        changeCounterAnswer = static_cast<std::int32_t>(static_cast<std::uint32_t>(changeCounter));
        if (size)
            *size = sizeof(changeCounterAnswer);
        return &changeCounterAnswer;
    }
    if (key == triggerTimeKey || key == kxFourCC("cPos"))
    {
        if (size)
            *size = sizeof(timeSinceTrigger);
        return &timeSinceTrigger;
    }
    if (size)
        *size = 0;
    return nullptr;
}

std::int64_t Pumper::samplesToNextTrigger(std::int64_t frame) const noexcept
{
    if (!streamInfo || !(samplesPerBeat > 0.0) || !std::isfinite(samplesPerBeat))
        return neverSamples;
    const double division = 1.0 / triggersPerBeat;
    // The frame counted from the clock's start: the same number for the same frame of
    // audio whatever the blocks it came in.
    double position = streamInfo->songPosition - streamInfo->barStartPosition + clockBeats +
                      static_cast<double>(clockFrames + frame) * streamInfo->beatsPerSample;
    if (!std::isfinite(position))
        position = 0.0;
    if (position < 0.0)
    {
        // Whole bars are added until the position is not negative, in one step; without
        // a bar length the division itself is the unit (adding bars of 0 beats would
        // never end).
        const double bar = streamInfo->beatsPerBar;
        const double unit = bar > 0.0 && std::isfinite(bar) ? bar : division;
        position += std::ceil(-position / unit) * unit;
        if (position < 0.0)
            position += unit;
    }
    const double beats = position < 1e-6 ? 0.0 : division - std::fmod(position, division);
    // A millionth of a sample of tolerance: a position rounded just past a division
    // must not bring the next trigger a whole frame early.
    const double samples = beats * samplesPerBeat + 1e-6;
    if (!(samples < 1e15))
        return neverSamples;
    const auto offset = static_cast<std::int64_t>(offsetMs * rate * 0.001f);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(samples) + offset);
}

void Pumper::trigger(Run& r) noexcept
{
    r.floorInUse = floorTarget;
    if (r.floorInUse > r.gain)
        r.gain = r.floorInUse;
    r.range = r.gain - r.floorInUse;
    r.state = Attacking;
    r.phase = 0.0f;
    r.samplesSinceTrigger = 0;
    timeSinceTrigger = 0.0f;
}

float Pumper::step(Run& r) const noexcept
{
    switch (r.state)
    {
    case Attacking: r.envelope = std::min(r.envelope, std::exp(lnHundredth * r.phase)); break;
    case Holding: r.envelope = holdLevel; break;
    case Releasing:
        if (r.releaseFrame == 0)
        {
            // The next point of the shaped curve, 20 frames ahead; the frames between
            // are interpolated.
            r.releaseFrom = r.releaseTo;
            const float m = std::pow(std::max(0.0f, 1.0f - (r.phase + 20.0f * increments[Releasing])), releasePower);
            r.releaseTo = std::exp(lnHundredth * m);
        }
        r.envelope = r.releaseFrom + (r.releaseTo - r.releaseFrom) * 0.05f * static_cast<float>(r.releaseFrame);
        r.releaseFrame = (r.releaseFrame + 1) % releasePointSpacing;
        break;
    default: r.envelope = 1.0f; break;
    }
    r.gain = r.envelope * r.range + r.floorInUse;

    if (r.phase < 1.0f)
        r.phase += increments[r.state];
    if (r.phase >= 1.0f)
    {
        switch (r.state)
        {
        case Attacking:
            r.state = Holding;
            r.range = 1.0f - r.gain;
            break;
        case Holding:
            r.state = Releasing;
            r.range = 1.0f - r.floorInUse;
            r.releaseFrom = r.releaseTo = releaseStart;
            r.releaseFrame = 0;
            break;
        case Releasing:
            r.state = Idle;
            r.range = 1.0f - r.floorInUse;
            break;
        default: r.range = 1.0f - r.floorInUse; break;
        }
        r.phase = 0.0f;
    }
    return r.gain;
}

std::int64_t Pumper::releaseRun(Run& r, const float* inL, const float* inR, float* outL, float* outR,
                                std::int64_t frames, bool write) const noexcept
{
    // step between release points: the envelope interpolated, the phase stepped; the
    // run stops before a frame whose phase would end the release (step takes that one).
    const float rise = (r.releaseTo - r.releaseFrom) * 0.05f;
    const float increment = increments[Releasing];
    float phase = r.phase;
    std::int64_t j = 0;
    for (; j < frames; ++j)
    {
        const float next = phase < 1.0f ? phase + increment : phase;
        if (next >= 1.0f)
            break;
        phase = next;
        r.envelope = r.releaseFrom + rise * static_cast<float>(r.releaseFrame + j);
        r.gain = r.envelope * r.range + r.floorInUse;
        if (write)
        {
            outL[j] = inL[j] * r.gain;
            outR[j] = inR[j] * r.gain;
        }
    }
    r.phase = phase;
    r.releaseFrame = static_cast<std::int32_t>((r.releaseFrame + j) % releasePointSpacing);
    return j;
}

void Pumper::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                     std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // Output is input times a gain: once silent input has outlasted the tail, nothing
    // is written, but the clock runs on so that the triggers stay on the grid.
    const bool write = updateSilenceTail(flags, numSamples);
    followStream();
    const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
    const double triggerGap = 0.1 / triggersPerBeat;
    // The envelope runs on a copy in registers: the output stores cannot touch it.
    Run r = run;
    std::int64_t toTrigger = samplesToTrigger;
    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples;)
    {
        if (toTrigger <= 0)
        {
            toTrigger = samplesToNextTrigger(i);
            // Triggers closer than a tenth of a division to the last one are ignored.
            if (beatsPerSample * r.samplesSinceTrigger > triggerGap)
                trigger(r);
        }
        // Frames up to the next trigger check run on without a look at the trigger;
        // between release points and while idle they take a short form of step.
        const std::int64_t room = std::min(numSamples - i, toTrigger);
        std::int64_t n = 0;
        if (r.state == Releasing && r.releaseFrame != 0)
            n = releaseRun(r, inL + i, inR + i, outL + i, outR + i,
                           std::min<std::int64_t>(room, releasePointSpacing - r.releaseFrame), write);
        else if (r.state == Idle && r.phase < 1.0f && increments[Idle] == 0.0f)
        {
            // Idle: the envelope rests at 1 and the phase stays where it is.
            r.envelope = 1.0f;
            r.gain = r.envelope * r.range + r.floorInUse;
            n = room;
            if (write)
                for (std::int64_t j = 0; j < n; ++j)
                {
                    outL[i + j] = inL[i + j] * r.gain;
                    outR[i + j] = inR[i + j] * r.gain;
                }
        }
        if (n == 0)
        {
            const float g = step(r);
            if (write)
            {
                outL[i] = inL[i] * g;
                outR[i] = inR[i] * g;
            }
            n = 1;
        }
        // A 32-bit count would wrap after about 13 hours and then read as a recent trigger.
        r.samplesSinceTrigger = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{r.samplesSinceTrigger} + n, std::numeric_limits<std::int32_t>::max()));
        toTrigger -= n;
        i += n;
    }
    run = r;
    samplesToTrigger = toTrigger;
    clockFrames += numSamples;
    timeSinceTrigger += static_cast<float>(numSamples) / rate;
}

} // namespace Fenn::Q7M
