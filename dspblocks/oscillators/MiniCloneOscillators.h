#pragma once

#include "dspblocks/simd/VSimd.h"

#include <array>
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
        HalfSaw = 2,     // ramp blended towards the fat triangle by the shape
        RisingSaw = 3,   // "Ramp"
        FallingSaw = 4,  // "Saw"; a quarter cycle ahead of the others
        Pulse = 5,       // +1 while the phase is below the shape
        NumWaveforms = 6
    };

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
    void computeWaveforms(Lanes t, Lanes dt) noexcept;

    /** The value of the waveform each row plays, from `outputs`. */
    Lanes selectedOutputs() const noexcept;

    /** Phases t advanced by dt, wrapped once into [0, 1). */
    static Lanes advance(Lanes t, Lanes dt) noexcept;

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
