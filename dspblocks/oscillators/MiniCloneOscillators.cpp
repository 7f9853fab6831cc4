#include "dspblocks/oscillators/MiniCloneOscillators.h"

namespace Fenn::Q7M {

namespace {

using Lanes = MiniCloneOscillators::Lanes;

// The edge correction of a discontinuity at phase 0, seen from phase x: c is −1
// within dt after the edge, +1 within dt before it, 0 elsewhere; u the distance to
// the edge in increments, mapped onto −1..1. Lanes away from an edge are 0, also
// when dt is 0 (then u would be infinite).
struct EdgeCorrection
{
    Lanes c;
    Lanes u;
    Lanes near;

    EdgeCorrection(Lanes x, Lanes dt) noexcept
    {
        const Lanes after = lessThan(x, dt);
        const Lanes before = greaterThan(x, Lanes(1.0f) - dt);
        near = select(after, after, before);
        // Most samples lie away from both edges in every lane: no correction to compute.
        if (!anyOf(near))
        {
            c = u = Lanes(0.0f);
            return;
        }
        c = select(after, Lanes(-1.0f), select(before, Lanes(1.0f), Lanes(0.0f)));
        const Lanes safeDt = select(near, dt, Lanes(1.0f));
        u = (x - (Lanes(1.0f) + c) * Lanes(0.5f)) / safeDt + c;
    }

    /** c × u²: the step correction. */
    Lanes step() const noexcept { return select(near, c * u * u, Lanes(0.0f)); }
    /** c × u³: the slope correction. */
    Lanes slope() const noexcept { return select(near, c * u * u * u, Lanes(0.0f)); }
};

/** x − 1 where x >= 1. */
Lanes wrapOnce(Lanes x) noexcept
{
    return select(greaterOrEqual(x, Lanes(1.0f)), x - Lanes(1.0f), x);
}

} // namespace

const Lanes& MiniCloneOscillators::setWaveform(int row, unsigned type) noexcept
{
    const std::size_t lane = static_cast<std::size_t>(row) & 3u;
    if (type >= numTypes)
        return phase;
    const std::int32_t old = waveIndex[lane];
    std::int32_t index = static_cast<std::int32_t>(type);
    switch (type)
    {
        case 2: shape.set(lane, baseOffset[lane] + 0.75f); break;
        case 5: shape.set(lane, baseOffset[lane] + 0.485f); break;
        case 6:
            shape.set(lane, baseOffset[lane] + 0.285f);
            index = Pulse;
            break;
        case 7:
            shape.set(lane, baseOffset[lane] + 0.165f);
            index = Pulse;
            break;
        default: break;
    }
    waveIndex[lane] = index;
    const float oldOffset = phaseOffsetOf(old);
    const float newOffset = phaseOffsetOf(index);
    if (newOffset != oldOffset)
    {
        float moved = phase[lane] + newOffset - oldOffset;
        if (moved >= 1.0f)
            moved -= 1.0f;
        else if (moved < 0.0f)
            moved += 1.0f;
        phase.set(lane, moved);
    }
    return phase;
}

void MiniCloneOscillators::computeWaveforms(Lanes t, Lanes dt) noexcept
{
    const Lanes one(1.0f);
    const Lanes third(0.33333334f);
    const Lanes w = shape;

    const EdgeCorrection atPhase(t, dt);
    const Lanes rising = Lanes(2.0f) * t - one - atPhase.step();

    const EdgeCorrection atPulseEdge(wrapOnce(t - w + one), dt);
    const Lanes pulse = select(lessThan(t, w), one, -one) + atPhase.step() - atPulseEdge.step();

    const EdgeCorrection atHalf(wrapOnce(t + Lanes(0.5f)), dt);
    const Lanes triangle = Lanes(4.0f) * abs(t - Lanes(0.5f)) - one +
                           Lanes(4.0f) * dt * (atHalf.slope() * third - atPhase.slope() * third);
    const Lanes bend = select(lessThan(t, Lanes(0.5f)), Lanes(0.3f), Lanes(-0.2f));
    const Lanes fat = triangle + bend * (triangle * triangle - one);
    const Lanes half = (fat - rising) * w + rising;

    outputs[Triangle] = triangle;
    outputs[FatTriangle] = fat;
    outputs[HalfSaw] = half;
    outputs[RisingSaw] = rising;
    outputs[FallingSaw] = -rising;
    outputs[Pulse] = pulse;
}

Lanes MiniCloneOscillators::advance(Lanes t, Lanes dt) noexcept
{
    return wrapOnce(t + dt);
}

Lanes MiniCloneOscillators::selectedOutputs() const noexcept
{
    Lanes selected;
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        const auto index = static_cast<std::size_t>(waveIndex[lane]) % NumWaveforms;
        selected.set(lane, outputs[index][lane]);
    }
    return selected;
}

} // namespace Fenn::Q7M
