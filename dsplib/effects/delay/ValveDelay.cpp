/*
 * Turns parameter values into read offsets, gains and filter coefficients for a stereo echo, and
 * runs the audio through them. New times and gains are written as targets; process crossfades the
 * reads and glides the gains towards them, and the current gains catch up when the fade ends. The
 * line must be prepared before a time is worked out, since the offsets are computed from its
 * length. Requests to empty the line are held in clearRequest and handed to the echo line when the
 * next block starts.
 */
#include "dsplib/effects/delay/ValveDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const ValveDelay::ParameterInfoDelayTime delayTimeType(12000.0f);
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;

const kxParameterInfo valveDelayParameters[ValveDelay::NumParameters] = {
    {"Mode", "Ping-Pong", &onOffType, nullptr, 0, 0, 1.0f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 1.0f, 0},
    {"Time", "Delay", &fineDivisionMenu, nullptr, 2, 0, 0.44f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.4f, 0},
    {"LowCut", "Low Cut", &percentType, nullptr, 4, 0, 0.1f, 0},
    {"HighCut", "High Cut", &percentType, nullptr, 5, 0, 0.7f, 0},
    {"Mix", "Mix", &percentType, nullptr, 6, 0, 0.0f, 0},
};

constexpr std::uint32_t clearKey = 8;

} // namespace

ValveDelay::ValveDelay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, Time, valveDelayParameters[Time], delayTimeType, fineDivisionMenu, true)
{
    initParameters(valveDelayParameters, NumParameters, NumParameters);
}

ValveDelay::~ValveDelay() = default;

bool ValveDelay::setData(std::uint32_t key, const void*, std::size_t)
{
    return clearRequest.raiseFor(key, clearKey);
}

bool ValveDelay::midiEvent(const void* event)
{
    if (ClearRequest::isAllSoundOff(event))
    {
        clearRequest.raise();
        path.clear();
        tailRemaining = 0;
    }
    return true;
}

bool ValveDelay::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, clearing the line.
    Q7Effect::setStreamInfo(info);
    path.clear();
    // The line needs its new length before the parameters are applied again, because updateTimes
    // reads it back.
    echo.prepare(StereoEchoLine::floatsFor(maxDelaySeconds, sampleRate));
    for (int pass = 0; pass < 2; ++pass)
    {
        reapplyParameters(NumParameters);
        // Targets worked out at the new rate are taken over at once, so the first block does not
        // glide from old values.
        echo.settle();
        path.current = path.target;
    }
    return true;
}

void ValveDelay::tempoChanged(std::uint64_t, double)
{
    // Free times are in milliseconds and do not depend on the tempo.
    if (!synced)
        return;
    updateTimes();
    echo.markChanged();
}

void ValveDelay::applyParameter(std::int64_t index, float value)
{
    values[index] = value;

    const float v = value;
    switch (index)
    {
    case Mode:
        // Crosswise the sides swap through the read offsets alone, so no cross term is mixed in.
        pingPong = v > 0.5f;
        // Time is set again to its own value because updateTimes picks the read layout from
        // pingPong; without this the old offsets would stay until the next time change.
        setParameter(Time, getParameter(Time));
        break;
    case Sync:
        synced = v >= 0.5f;
        setParameter(Time, getParameter(Time));
        break;
    case Time: updateTimes(); break;
    case Feedback:
        // The curve rises quickly at first: 0.4 gives 0.98 * (1 - 0.36) = 0.627. The top of 0.98
        // stays below one, so repeats die away.
        path.target.feedbackLeft = path.target.feedbackRight = 0.98f * (1.0f - (1.0f - v) * (1.0f - v));
        break;
    // The exponent is ln 50, so the corner runs from 20 to 1000 Hz; 0.1 gives about 29.6 Hz.
    case LowCut: path.lowCutCoefficient = onePoleCutoff(20.0f * std::exp(3.912023f * v), sampleRate); break;
    case HighCut:
        // The exponent is ln 20, so 0.7 gives about 8.1 kHz. Above 0.99 the coefficient is exactly
        // one.
        path.highCutCoefficient = v > 0.99f ? 1.0f : onePoleCutoff(1000.0f * std::exp(2.9957323f * v), sampleRate);
        break;
    case Mix:
        // Wet and dry always add up to one: a mix of 0.5 gives 0.25 wet and 0.75 dry.
        path.target.wet = v * v;
        path.target.dry = 1.0f - v * v;
        break;
    default: break;
    }
    echo.markChanged();
}

void ValveDelay::updateTimes() noexcept
{
    const std::int32_t lineLength = echo.length();
    float base;
    if (synced)
    {
        // The menu names the right (set) time; the left tap reads twice as far back.
        const auto item = fineDivisionMenu.normalisedToIndex(getParameter(Time));
        base = echo.beatSamples(streamInfo ? streamInfo->samplesPerBeat : 0.0, 2.0 * fineDivisionBeatsAt(item));
    }
    else
    {
        base = 2.0f * delayTimeType.halvedValue(getParameter(Time)) * 0.001f * sampleRate;
    }

    const std::int32_t frames = lineLength / 2;
    // Offsets count single floats, two per frame, with odd distances for the right read. At 48 kHz
    // a halved time of 250 ms makes base 24000: the right offset is 23999 (12000 frames) and the
    // ping-pong left offset 48000 (24000 frames), line length permitting.
    const std::int32_t offRight = 2 * StereoEchoLine::wholeSamples(0.5f * base, frames) - 1;
    if (pingPong)
    {
        echo.setTargets(2 * StereoEchoLine::wholeSamples(base, frames), offRight);
    }
    else
    {
        // Crosswise: a centred input gives centred echoes.
        echo.setCrosswiseTargets(offRight);
    }
}

void ValveDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!echo.startBlock(io, clearRequest, tailRemaining, tailLength))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();
    const bool pending = echo.crossfadePending();

    const float writeGainStep = echo.writeGainStep(smoothingStep);
    StereoEchoPath::Unscaled unscaled;
    if (pending && numSamples > 0)
    {
        const float step = echo.beginCrossfade(numSamples, smoothingStep);
        // The step is divided by the part of the fade still to run, so the gains arrive together
        // with it: at a fade of 0.75, a step of 0.001 becomes 0.004 of the remaining distance.
        auto steps = StereoEchoPath::Gains::stepsTowards(path.target, path.current, step / (1.0f - echo.fade));
        // The right feedback does not glide: it takes its target after the block.
        steps.feedbackRight = 0.0f;
        if (pingPong)
            path.run<true, true>(echo, inL, inR, outL, outR, numSamples, step, steps, writeGainStep, unscaled);
        else
            path.run<true, false>(echo, inL, inR, outL, outR, numSamples, step, steps, writeGainStep, unscaled);
        path.current.feedbackRight = path.target.feedbackRight;
        // Copying the targets at the end removes what rounding left over from the added steps.
        if (echo.endCrossfade())
            path.current = path.target;
    }
    else if (pingPong)
    {
        path.run<false, true>(echo, inL, inR, outL, outR, numSamples, 0.0f, {}, writeGainStep, unscaled);
    }
    else
    {
        path.run<false, false>(echo, inL, inR, outL, outR, numSamples, 0.0f, {}, writeGainStep, unscaled);
    }

    io.markSounding();
    StereoEchoLine::ringOn(io, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
