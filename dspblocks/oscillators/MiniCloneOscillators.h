#pragma once

#include "dspblocks/simd/VSimd.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

/**
    A bank of four phase-accumulator oscillators computed together, one per lane of
    a four-float vector, each producing six band-limited waveforms (polyBLEP
    corrections at the ramp and pulse edges, an integrated correction at the
    triangle's corners) and playing the one its row selects. The MiniClone voice
    uses three rows; the engine's four-oscillator analog-model source uses all four
    through the same setWaveform, which is the one place that fixes how a waveform
    choice moves a row's shape and phase.

    A plain value type: no virtual operations, no allocation. Fields in their
    contract order.
*/
struct alignas(16) MiniCloneOscillators
{
    using Lanes = VSimd<float, 4>;

    /** The waveforms, in the order of `outputs`. */
    enum Waveform : std::int32_t
    {
        Triangle = 0,
        FatTriangle = 1,
        HalfSaw = 2,    // ramp blended towards the fat triangle by the shape
        RisingSaw = 3,  // "Ramp"
        FallingSaw = 4, // "Saw"; a quarter cycle ahead of the others
        Pulse = 5,      // +1 while the phase is below the shape
        NumWaveforms = 6
    };

    /**
     * The edge correction of a discontinuity at phase 0, seen from phase x: c is −1
     * within dt after the edge, +1 within dt before it, 0 elsewhere; u the distance to
     * the edge in increments, mapped onto −1..1. Lanes away from an edge are 0, also
     * when dt is 0 (then u would be infinite).
     */
    struct EdgeCorrection
    {
        Lanes c;
        Lanes u;
        Lanes near;

        [[gnu::always_inline]] EdgeCorrection(Lanes x, Lanes dt) noexcept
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
    static Lanes wrapOnce(Lanes x) noexcept { return select(greaterOrEqual(x, Lanes(1.0f)), x - Lanes(1.0f), x); }

    /** Waveform types setWaveform takes: the six waveforms and two narrower pulses (both played by Pulse). */
    static constexpr unsigned numTypes = 8;

    /** Per row: the pulse width of the pulse and the blend of the half saw (0 to 1). */
    Lanes shape = Lanes(0.5f);
    /** Per row: the phase in cycles, 0 <= phase < 1. */
    Lanes phase = Lanes(0.0f);
    /** Per row: added to the shape constants setWaveform writes (a voice's small random spread; 0 here). */
    Lanes baseOffset = Lanes(0.0f);
    /** The six waveforms of the current sample, every row. */
    std::array<Lanes, NumWaveforms> outputs{};
    /** Per row: the waveform played (0 to 5). */
    std::array<std::int32_t, 4> waveIndex{};

    /** Phase offset of a waveform: a quarter cycle for the falling saw, none for the others. */
    static constexpr float phaseOffsetOf(std::int32_t index) noexcept { return index == FallingSaw ? 0.25f : 0.0f; }

    /**
     * Row row (0 to 3) plays waveform type type (0 to 7; above 7 nothing changes).
     * Types 2, 5, 6 and 7 also set the row's shape to its base offset plus 0.75, 0.485,
     * 0.285 or 0.165; 6 and 7 play the pulse. When the phase offset of the waveform
     * played changes, the row's phase moves by the difference, wrapped once into
     * [0, 1), so that switching into or out of the falling saw keeps the wave's edges
     * where they were. Answers the phases.
     */
    const Lanes& setWaveform(int row, unsigned type) noexcept;

    /**
     * The six waveforms of every row at phase t (0 <= t < 1) for a phase increment
     * dt (0 <= dt <= 0.5) into `outputs`, with `shape` as the pulse width and the half
     * saw's blend. A row whose increment is 0 plays the plain, uncorrected shapes.
     */
    // Inline: called once a sample, where a call would spill the caller's lanes.
    [[gnu::always_inline]] void computeWaveforms(Lanes t, Lanes dt) noexcept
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

    /** The value of the waveform each row plays, from `outputs`. */
    Lanes selectedOutputs() const noexcept
    {
        Lanes selected;
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            const auto index = static_cast<std::size_t>(waveIndex[lane]) % NumWaveforms;
            selected.set(lane, outputs[index][lane]);
        }
        return selected;
    }

    /** Phases t advanced by dt, wrapped once into [0, 1). */
    static Lanes advance(Lanes t, Lanes dt) noexcept { return wrapOnce(t + dt); }

    /**
     * One sample of every row: the six waveforms at the current phases for the
     * increments w (0 <= w <= 0.5, the caller clamps), the phases advanced by w, and
     * the value of the waveform each row plays.
     */
    Lanes step(Lanes w) noexcept
    {
        computeWaveforms(phase, w);
        phase = advance(phase, w);
        return selectedOutputs();
    }
};

} // namespace Fenn::Q7M
