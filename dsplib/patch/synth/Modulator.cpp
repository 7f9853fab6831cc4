/*
 * Walks a voice's modulator through the points of a shared ModulatorParams block, segment by
 * segment. start picks the phase and finds its segment; after that, nextStage moves on when the
 * phase left in a segment is used up, carrying the excess over and wrapping at the loop end.
 * setSegment and hold turn a position into level and slope, using the depth factor that
 * drawFactors must have drawn first. refresh takes over changed settings while the voice runs, and
 * start must come before the other calls can do more than return.
 */
#include "dsplib/patch/synth/Modulator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

void Modulator::drawFactors() noexcept
{
    // The exponential makes the spread even in ratio: at 0.693, draws of +1 and -1 double and
    // halve the rate. Depth can only be lowered from 1.
    rateFactor = params->rateSpread > 0.0f ? std::exp(static_cast<double>(randomBipolar() * params->rateSpread)) : 1.0;
    depthFactor = params->depthSpread > 0.0f ? 1.0f - randomUnipolar() * params->depthSpread : 1.0f;
    rate = static_cast<float>(rateFactor * params->ratePerTick);
}

void Modulator::setSegment(std::int32_t i) noexcept
{
    const ModulatorParams::Point* p = params->points.points;
    if (params->stepped)
    {
        level = depthFactor * p[i].y;
        slope = 0.0f;
        return;
    }
    // level is the value at the segment's end and slope counts back from it, so level + slope x
    // remaining gives the curve. From 0.2 to 0.8 over 0.5, slope is -1.2, and 0.5 remaining gives
    // 0.2. A segment of no length gets slope 0 to avoid the division.
    level = depthFactor * p[i + 1].y;
    const float length = p[i + 1].x - p[i].x;
    slope = length > 0.0f ? -depthFactor * (p[i + 1].y - p[i].y) / length : 0.0f;
}

void Modulator::hold() noexcept
{
    level = depthFactor * params->points.points[stage].y;
    slope = 0.0f;
    // Comes back here every 100 ticks.
    remaining = 100.0f * rate;
}

float Modulator::start(ModulatorParams* block, bool firstVoice) noexcept
{
    assert(block != nullptr);
    params = block;
    seenCounter = block->changeCounter;
    drawFactors();

    const ModulatorParams::PointRecord& record = block->points;
    double phase = 0.0;
    // With points ahead of the loop the phase must start at 0, or that lead-in would be skipped.
    // In the remaining mode, the first voice resets the block's shared phase and later voices join
    // it where it stands.
    if (block->retriggerMode == ModulatorParams::RetriggerOn || record.loopStart > 0)
        phase = 0.0;
    else if (block->retriggerMode == ModulatorParams::RetriggerOff)
        phase = block->synced ? block->syncedPhase : block->freePhase;
    else if (firstVoice)
        block->freePhase = 0.0;
    else
        phase = block->freePhase;

    if (block->phaseSpread > 0.0f)
    {
        double offset = static_cast<double>(block->phaseSpread * randomUnipolar());
        // A stepped shape shifts by whole steps: with 8 steps, 0.3 becomes 2 / 8 = 0.25.
        if (record.steps > 1 && block->stepped)
            offset = std::floor(offset * record.steps) / record.steps;
        phase += offset;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    // The segment holding the phase: a first guess from an even spread of the points,
    // then the neighbours until x[i] <= phase <= x[i + 1].
    const ModulatorParams::Point* p = record.points;
    const int last = std::max(record.count - 2, 0);
    int i = 0;
    // Reads p[1], so the block needs at least two points.
    if (!(phase < p[1].x))
    {
        i = std::clamp(static_cast<int>((record.count - 2) * phase), 0, last);
        while (i > 0 && phase < p[i].x)
            --i;
        while (i < last && phase > p[i + 1].x)
            ++i;
    }
    stage = i;
    remaining = static_cast<float>(p[i + 1].x - phase);
    setSegment(i);

    if (block->on)
    {
        const float delay = block->delayTicks;
        const float step = block->fadeStep;
        fadeStep = step;
        // Negative for the delay's ticks, then rising to 1 over the fade.
        fadeLevel = (delay > 0.0f || step < 1.0f) ? -delay * step : 1.0f;
    }
    else
    {
        // Level and step both at 0 mark a modulator that is off; refresh looks for this pair.
        fadeLevel = 0.0f;
        fadeStep = 0.0f;
    }
    return output();
}

void Modulator::nextStage() noexcept
{
    if (params == nullptr)
    {
        remaining = 0.0f;
        return;
    }
    const ModulatorParams::PointRecord& record = params->points;
    const ModulatorParams::Point* p = record.points;
    const int loopStart = record.loopStart;
    const int loopEnd = record.loopEnd;
    const float loopLength = p[loopEnd].x - p[loopStart].x;
    int index = stage + 1;
    // A loop that has no length, or a phase step of more than a whole loop, cannot send
    // the walk round for ever: the phase is folded into one pass, and a loop that does
    // not move the phase holds.
    for (int pass = 0; pass < 4; ++pass)
    {
        for (; index < loopEnd; ++index)
        {
            // remaining is 0 or below here and holds the overshoot, so segments shorter than the
            // overshoot, or of no length, are passed over.
            remaining += p[index + 1].x - p[index].x;
            if (remaining > 0.0f)
            {
                stage = index;
                setSegment(index);
                return;
            }
        }
        if (index != loopEnd || loopStart >= loopEnd || !(loopLength > 0.0f))
            break;
        stage = loopStart;
        // Each wrap draws new rate and depth factors, so the loops differ when there is spread.
        drawFactors();
        if (remaining <= -loopLength)
            remaining = std::fmod(remaining, loopLength);
        index = loopStart;
    }
    hold();
}

void Modulator::release() noexcept
{
    // A loop that ends on the last point simply keeps running after the release.
    if (params == nullptr || params->points.loopEnd >= params->points.count - 1)
        return;
    stage = params->points.loopEnd;
    nextStage();
}

void Modulator::refresh() noexcept
{
    if (params == nullptr || params->changeCounter == seenCounter)
        return;
    seenCounter = params->changeCounter;
    // Reuses the factor already drawn, so an edit does not give the voice a new random rate. The
    // current segment keeps its level and slope until the next one is set.
    rate = static_cast<float>(params->ratePerTick * rateFactor);
    if (!params->on)
    {
        fadeLevel = 0.0f;
        fadeStep = 0.0f;
    }
    else if (fadeLevel == 0.0f && fadeStep == 0.0f)
    {
        // Switched on during a note, it enters at full depth with no delay or fade.
        fadeLevel = 1.0f;
    }
}

} // namespace Fenn::Q7M
