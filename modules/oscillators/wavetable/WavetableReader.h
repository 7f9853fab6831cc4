#pragma once

#include "dspblocks/resampling/Decimator9.h"
#include "dspblocks/simd/VSimd.h"
#include "modules/oscillators/wavetable/LaneSmoother.h"
#include "modules/oscillators/wavetable/WavetableDefinition.h"

#include <cstdint>

namespace Znt::Osc {

struct WavetableReader;

/**
 * Renders count samples of a reader's four lanes, adding the lanes weighted by the
 * left and right gain smoothers into left and right: the chosen kernel for the
 * reader's interpolation and oversampling, picked per call by which smoothers move.
 */
using WavetableDispatcher = void (*)(WavetableReader& reader, float* left, float* right, int count,
                                     LaneSmoother& gainsLeft, LaneSmoother& gainsRight, LaneSmoother& phaseOffsets,
                                     VSimd<float, 4> detuneRatios) noexcept;

// One reading position in one row of a wavetable set, for the four unison lanes
// of a voice: the lanes' phases in samples of the table level the reader's note
// selects, the increment per (oversampled) sample and its smoothing, and the two
// half-band stages that bring 2x and 4x oversampled reads back to the sample rate.
// A voice owns two: the one it plays and the one a row crossfade goes to.
// Audio thread.
struct alignas(32) WavetableReader
{
    using Lanes = VSimd<float, 4>;
    using Table = WavetableDefinition::Table;

    /** Lane phases in samples of the current level, 0 <= phase < level length. */
    Lanes phases = Lanes(0.0f);
    /** Phase step per oversampled sample before detune: level length × normalised frequency. */
    float increment = 0.0f;
    /** The second 2:1 stage, from twice the sample rate (factor 4). */
    Tamber::Dsp::Decimator9<Lanes> decimatorB;
    /** The first 2:1 stage (factors 2 and 4). */
    Tamber::Dsp::Decimator9<Lanes> decimatorA;
    /** The row played; null: silent. */
    const WavetableDefinition* definition = nullptr;
    /** The MIDI note whose table level is read (0 to 127). */
    std::uint8_t note = 0;
    /** One-pole coefficient of the increment, exp(-2π / (0.02 × sample rate)). */
    float incrementSmoothing = 0.0f;
    /** The increment actually used. */
    float smoothedIncrement = 0.0f;
    /** The kernel dispatcher chosen at note-on. */
    WavetableDispatcher kernel;

    WavetableReader() noexcept;

    /** The table level the reader's note reads; null without a definition or before its tables exist. */
    const Table* level() const noexcept { return definition != nullptr ? definition->getTableForNote(note) : nullptr; }

    /** Renders through the dispatcher. */
    void render(float* left, float* right, int count, LaneSmoother& gainsLeft, LaneSmoother& gainsRight,
                LaneSmoother& phaseOffsets, Lanes detuneRatios) noexcept
    {
        kernel(*this, left, right, count, gainsLeft, gainsRight, phaseOffsets, detuneRatios);
    }
};

// The 36 render kernels: interpolation (0 linear, 1 cubic Hermite, 2 four-point
// second-order) by oversampling factor (1, 2, 4) by which smoothers move (variant
// 0 gains and phases, 1 gains only, 2 phases only, 3 neither).
namespace WavetableKernels {

/** Interpolations and factors the kernels exist for. */
constexpr int numInterpolations = 3;
constexpr int numVariants = 4;

/** The dispatcher of an interpolation (0 to 2) and factor (1, 2, 4); null for any other pair. */
WavetableDispatcher dispatcherFor(std::int64_t interpolation, std::int64_t factor) noexcept;

/** One kernel by its variant, for tests that hold each against a reference; false for a pair that has none. */
bool renderVariant(int interpolation, int factor, int variant, WavetableReader& reader, float* left, float* right,
                   int count, LaneSmoother& gainsLeft, LaneSmoother& gainsRight, LaneSmoother& phaseOffsets,
                   VSimd<float, 4> detuneRatios) noexcept;

} // namespace WavetableKernels

} // namespace Znt::Osc
