#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/core/kxParameterTypeInt.h"
#include "dsplib/patch/parameters/StringPool.h"

namespace Fenn::Q7M::FM6 {

/**
    The 702 parameters of the FM6 instrument: the indices, the shared parameter types and
    the descriptor table each instrument builds for itself (its generated names and labels
    kept in its own string pool). Rows whose type changes at run time (the LFO speeds, the
    sample decay, the sample menu and the effect-slot rows) are this instance's own.

    Built on the constructing thread; the shared types and the target menu are made once
    per process.
*/
class FM6Parameters
{
public:
    enum Index : std::int32_t
    {
        MasterLevel = 0,
        MasterTranspose = 1,
        MasterTune = 2,
        MasterPan = 3,
        Bus1Pan = 4,
        Bus2Pan = 5,
        Bus3Pan = 6,
        FmScaling = 7,
        Macro1 = 8, ///< eight macros
        Filter1Cutoff = 16,
        Filter1Resonance = 17,
        Filter1Drive = 18,
        Filter2Cutoff = 19,
        Filter2Resonance = 20,
        Filter2Drive = 21,
        Operator1 = 22, ///< 14 rows per operator, offsets below
        Lfo1 = 78,      ///< 5 rows per LFO: Speed, Phase, Level, Delay, Fadein
        SampleLevel = 88,
        SampleMix1 = 89,
        GlobalEnvDelay = 92, ///< seven global envelope scales, 92..98
        GlobalEnvAttack = 93,
        GlobalEnvDecay1 = 94,
        GlobalEnvDecay1Level = 95,
        GlobalEnvDecay2 = 96,
        GlobalEnvSustain = 97,
        GlobalEnvRelease = 98,
        Envelope1 = 99,          ///< 12 rows per envelope, offsets below
        EffectMod1 = 171,        ///< five slot "Mod" rows
        ModulationAmount1 = 176, ///< 32 amounts
        Ramp1 = 208,             ///< 3 rows per ramp: Time, Curve, Global
        GlideTime = 214,
        GlideLegatoMode = 215,
        GlideEnabled = 216,
        SampleTranspose = 217,
        SampleFineTune = 218,
        SamplePitchKeyTrack = 219,
        SampleDecay = 220,
        SampleVelSense = 221,
        ModulatedCount = 222, ///< parameters below this are modulation targets
        ModSlot1 = 222,       ///< 6 rows per slot: Source, Target, Enabled, Min, Max, Type
        EnvMode1 = 414,       ///< 2 rows per envelope: EnvMode, TempoSync
        Filter1Type = 426,
        Filter2Type = 427,
        Lfo1Type = 428, ///< 3 rows per LFO: Type, Sync, Global
        VelocityScaling1 = 434,
        VelocityScaling2 = 435,
        SampleLayerSample = 436,
        SampleLayerLooped = 437,
        EffectType1 = 438, ///< five slot types
        EffectRows1 = 443, ///< 36 forwarded rows per slot
        NoteCounterRange1 = 623,
        NoteCounterRange2 = 624,
        NoteCounterMode1 = 625,
        NoteCounterMode2 = 626,
        Polyphony = 627,
        OpEnabled1 = 628,
        Shaper1 = 632,
        ShapingAmount1 = 664,
        GlobalEnvelopeTimeStretch = 696,
        FxEnable1 = 697,
        NumParameters = 702,
    };

    /** Offsets within an operator's rows. */
    enum OperatorRow : std::int32_t
    {
        OpRatio = 0,
        OpOffset,
        OpPW,
        OpFormant,
        OpLevel,
        OpMix1,
        OpMix2,
        OpMix3,
        OpFM1,
        OpFM2,
        OpFM3,
        OpFM4,
        OpFMShaping,
        OpFMFiltering,
        OperatorRows
    };
    /** Offsets within an envelope's rows. */
    enum EnvelopeRow : std::int32_t
    {
        EnvDelay = 0,
        EnvAttack,
        EnvDecay1,
        EnvDecay1Level,
        EnvDecay2,
        EnvSustain,
        EnvRelease,
        EnvAttackCurve,
        EnvDecay1Curve,
        EnvDecay2Curve,
        EnvReleaseCurve,
        EnvTimeScale,
        EnvelopeRows
    };
    enum LfoRow : std::int32_t
    {
        LfoSpeed = 0,
        LfoPhase,
        LfoLevel,
        LfoDelay,
        LfoFadein,
        LfoRows
    };
    enum SlotRow : std::int32_t
    {
        SlotSource = 0,
        SlotTarget,
        SlotEnabled,
        SlotMin,
        SlotMax,
        SlotType,
        SlotRows
    };

    static constexpr std::int32_t numOperators = 4;
    static constexpr std::int32_t numEnvelopes = 6;
    static constexpr std::int32_t numSlots = 32;
    static constexpr std::int32_t numEffectSlots = 5;
    static constexpr std::int32_t rowsPerEffect = 36;

    static constexpr std::int32_t operatorRow(std::int32_t op, std::int32_t row) { return Operator1 + 14 * op + row; }
    static constexpr std::int32_t envelopeRow(std::int32_t env, std::int32_t row) { return Envelope1 + 12 * env + row; }
    static constexpr std::int32_t lfoRow(std::int32_t lfo, std::int32_t row) { return Lfo1 + 5 * lfo + row; }
    static constexpr std::int32_t slotRow(std::int32_t slot, std::int32_t row) { return ModSlot1 + 6 * slot + row; }
    static constexpr std::int32_t effectRow(std::int32_t slot, std::int32_t i)
    {
        return EffectRows1 + rowsPerEffect * slot + i;
    }

    FM6Parameters();

    /** The descriptor table (NumParameters rows). */
    kxParameterInfo* table() noexcept { return rows; }
    const kxParameterInfo& row(std::int32_t i) const noexcept { return rows[i]; }

    /** The "--" row of an effect slot without an effect at that place. */
    static kxParameterInfo emptyEffectRow(std::int32_t index, std::int32_t group);

    /** This instance's "Sample" menu, filled from the attack-sample list. */
    kxParameterTypeString& sampleMenu() noexcept { return samples; }

    // --- Shared types the instrument switches rows between.
    static const kxParameterType& lfoRateType();
    static const kxParameterType& lfoDivisionType();
    static const kxParameterType& sampleDecayType();
    static const kxParameterType& sampleDecayOffType();
    /** The target menu: the labels of rows 0..221 joined with "|". */
    static const kxParameterTypeString& targetMenu();
    /** The "Cutoff" curve at 0, 1, ... 100 % (101 points, and the last once more). */
    static const float* cutoffTable();

    /** The division table of the tempo-sync menus: beats⁻¹ per item ("OFF" first, 0). */
    static constexpr float divisions[18] = {0.0f,        0.125f, 1.0f / 7.0f, 1.0f / 6.0f, 0.2f,  0.25f,
                                            1.0f / 3.0f, 0.375f, 0.5f,        2.0f / 3.0f, 0.75f, 1.0f,
                                            4.0f / 3.0f, 1.5f,   2.0f,        8.0f / 3.0f, 3.0f,  4.0f};

private:
    StringPool pool;
    kxParameterTypeString samples;
    kxParameterInfo rows[NumParameters];
};

} // namespace Fenn::Q7M::FM6
