#pragma once

#include <cstdint>

#include "dsplib/patch/synth/ModMatrixRow.h"

namespace Fenn::Q7M {

class kxParameterType;

/**
    The 16-row modulation matrix of the library's instruments: each row routes a source,
    optionally through a second source or a modifier, to a destination with an amount.
    The matrix keeps the rows as the instrument's parameters set them (five columns a
    row), derives each row's amount coefficient and the routine its voices run (mode),
    and counts the rows up to the last one with a destination. Voices rebuild their
    routes (ModRoute) when the change counter moves.

    Modes: 0 plain; a modifier 33..50 runs its additive routine; on the Amp destination
    256 + modifier or 512 + modifier its gain routine (unipolar or bipolar sources), and
    1 or 2 the gain routines of a second source.

    Set from the instrument's parameter and stream set-up; read by its voices on the
    thread that renders them. No allocation.
*/
class ModMatrix
{
public:
    static constexpr int numRows = 16;
    static constexpr int numColumns = 5;
    static constexpr int numParameters = numRows * numColumns;

    /** The columns of a row, parameter index = 5 x row + column. */
    enum Column : std::int32_t
    {
        SourceColumn = 0,
        ViaColumn = 1,
        ModifierColumn = 2,
        DestinationColumn = 3,
        AmountColumn = 4,
    };

    /** Source codes (also the second sources of the via column). */
    enum Source : std::int32_t
    {
        NoSource = 0,
        Lfo1,
        Lfo2,
        Lfo3,
        Lfo4,
        FilterEnvelope,
        AmpEnvelope,
        PitchBend,
        Aftertouch,
        PolyPressure,
        ModWheel,
        Breath,
        Wheel3,
        Foot,
        Sustain,
        SoftPedal,
        Knob1,
        Knob2,
        Knob3,
        Knob4,
        Knob5,
        Knob6,
        BusASource,
        BusBSource,
        Gate,
        Legato,
        Velocity,
        OffVelocity,
        Key,
        PitchSource,
        Constant,
        Alternate,
        Random,
        numSources
    };

    /** Modifier codes of the via column, after the sources. */
    enum Modifier : std::int32_t
    {
        Switch = 33,
        Offset,
        Scale,
        ClipAbove,
        ClipBelow,
        Drive,
        Wrap,
        XFade,
        Curve,
        Exp,
        Quantize,
        SampleAndHold,
        Drift,
        FadeIn,
        FadeOut,
        Lag,
        Smooth,
        PeakHold,
        numVias
    };

    /** Destination codes. */
    enum Destination : std::int32_t
    {
        NoDestination = 0,
        DelayDestination,
        Pitch,
        Cutoff,
        Resonance,
        Amp,
        Pan,
        FilterAttack,
        FilterHold,
        FilterDecay,
        FilterRelease,
        AmpAttack,
        AmpHold,
        AmpDecay,
        AmpRelease,
        Lfo3Rate,
        Lfo4Rate,
        BusA,
        BusB,
        numDestinations
    };

    /** One X-Fade window: its centre and its span (the steps of the X-Fade label k/n). */
    struct XFadeEntry
    {
        float centre;
        float span;
    };

    static constexpr int numXFadeEntries = 20;

    ModMatrix() noexcept;
    virtual ~ModMatrix() = default;

    /** Entry i = 5 x row + column: the stepped value v for the list columns, the
        normalised x for the modifier parameter and the amount. Indices outside 0..79
        are ignored. */
    void setParameter(std::int32_t index, std::int32_t value, float x) noexcept;

    /** The parameter type of entry i (the modifier and amount columns follow the row's
        via and destination); null outside 0..79. */
    const kxParameterType* getParameterType(std::int32_t index) const noexcept;

    /** The control clock in ticks per second, for the time curves. */
    void setControlRate(float ticksPerSecond) noexcept;

    const ModMatrixRow& row(int i) const noexcept { return rows[i]; }
    /** 1 + the last row with a destination; 0 when none. */
    std::int32_t getActiveRowCount() const noexcept { return activeRows; }
    std::int32_t getChangeCounter() const noexcept { return changeCounter; }
    float getControlRate() const noexcept { return controlRate; }

    // Amount curves.
    /** Pitch amounts: |x - 0.5| (x - 0.5) 2.7725887, ln 2 (an octave) at the ends. */
    static float curveSShape(float x) noexcept;
    /** Cutoff amounts: (y + sign(y) y^4) 3.80045 with y = 2x - 1, ln 2000 at the ends. */
    static float curveCubic(float x) noexcept;
    /** Every other amount: 2x - 1. */
    static float toBipolar(float x) noexcept;
    /** A row's amount coefficient for its destination. */
    static float amountCoefficient(std::int32_t destination, float x) noexcept;
    /** Amp polarity of a source: 1 bipolar, 2 centred (bend, key, pitch), 0 unipolar. */
    static std::int32_t polarity(std::int32_t source) noexcept;

    // Time curves: per-tick increments for a time of 0.01 x 10^(4x) s on this matrix's clock.
    /** 0 above 0.99 (the state never moves), else e^(-9.21034 x + L), L = ln(100 / rate). */
    float curveExponential(float x) const noexcept;
    /** The same with x replaced by 2x - 0.25 below 0.25: reaching down to 1 ms. */
    float curveExponentialKnee(float x) const noexcept;

    static const XFadeEntry xFadeTable[numXFadeEntries];

private:
    void updateRow(ModMatrixRow& r) noexcept;

    ModMatrixRow rows[numRows];
    std::int32_t activeRows = 0;
    std::int32_t changeCounter = 0;
    float controlRate = 44100.0f / 32.0f;
    float logTickTime = 0.0f; ///< L = ln(1 / (rate x 0.01))
};

} // namespace Fenn::Q7M
