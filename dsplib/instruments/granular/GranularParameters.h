#pragma once

#include <algorithm>
#include <cstdint>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/instruments/shared/SynthDivisions.h"

namespace Fenn::Q7M {
class StringPool;
}

namespace Fenn::Q7M::Granular {

/** The granular synthesizer's parameters, in the order hosts see them. Indices 20..71 and
    93..192 are generated blocks; their first entries are named here, the rest by the field
    enums below. */
enum Parameter : std::int32_t
{
    GlideTime = 0,               ///< glide length, 0.025..5 s
    GrainInterval = 1,           ///< time between grain starts (a tempo division while Grain Sync is on)
    GrainLength = 2,             ///< length of one grain, 10..1500 ms
    GrainPosition = 3,           ///< centre of the cloud between Position Start and End
    GrainSpread = 4,             ///< how far grains scatter around the centre
    GrainSpreadSkew = 5,         ///< scatter leaning below (-) or above (+) the centre
    GrainSpreadSlope = 6,        ///< scatter gathered at the centre (-) or at the edges (+)
    GrainStereoSpread = 7,       ///< random pan width
    ReverseProbability = 8,      ///< chance of a grain playing backwards
    GrainTranspose = 9,          ///< grain pitch, +-24 semitones, continuous
    GrainTune = 10,              ///< grain pitch, +-1 semitone
    GrainLevel = 11,             ///< level of the grain cloud
    PositionStart = 12,          ///< start of the played stretch of the sample
    PositionEnd = 13,            ///< end of the played stretch
    VaLevel = 14,                ///< level of the feedback-sine oscillator
    VaShape = 15,                ///< 0.5 a pure sine, 0 and 1 full feedback
    NoiseLevel = 16,             ///< level of the noise source
    FilterCutoff = 17,           ///< 40..20000 Hz
    FilterResonance = 18,        ///< filter damping 1.4 (0) .. 0.01 (1)
    FilterMode = 19,             ///< low-pass (0), band-pass (0.5), high-pass (1)
    Envelope1Mode = 20,          ///< first of three ten-entry envelope blocks (EnvelopeField)
    Lfo1Shape = 50,              ///< first of two five-entry LFO blocks (LfoField)
    Random1Skew = 60,            ///< skew of random sources 1..4 (60..63)
    ModulationAmount1 = 64,      ///< amount of matrix rows 1..8 (64..71)
    GlideMode = 72,              ///< "Off|Legato|All"
    OutputVolume = 73,           ///< output level (times 0.25)
    Polyphony = 74,              ///< "Legato|Retrigger|2..7|Poly"
    SampleFile = 75,             ///< item of the content folder's sample list
    SampleBaseNote = 76,         ///< pitch class the sample is heard at
    SampleTranspose = 77,        ///< +-36 semitones
    SampleFineTune = 78,         ///< +-1 semitone
    SampleNormalize = 79,        ///< raise the sample's peak to full scale
    SamplePlaybackMode = 80,     ///< "Classic|Oscillator"
    ModWheelParameter = 81,      ///< the modulation wheel as a parameter
    PitchBendUpRange = 82,       ///< 0..12 semitones
    PitchBendDownRange = 83,     ///< 0..12 semitones
    GrainLag = 84,               ///< smoothing of Grain Position moves
    GrainShapeAttack = 85,       ///< rising part of the grain window
    GrainShapeDecay = 86,        ///< falling part of the grain window
    GrainShapeCurve = 87,        ///< steepness of the window's S-curves
    SteadyStateTriggerMode = 88, ///< "Single|Steady State": a note starts a full cloud
    VaOperation = 89,            ///< "Add|Mul": the oscillator adds to, or rings, the other sources
    VaTranspose = 90,            ///< oscillator pitch, +-36 semitones
    VaFineTune = 91,             ///< oscillator pitch, +-1 semitone
    NoiseColor = 92,             ///< "White|Brown|Pink"
    Lfo1Sync = 93,               ///< LFO 1 speed as a tempo division
    Lfo1OneShot = 94,            ///< LFO 1 runs one cycle and holds
    Lfo1Step1 = 95,              ///< LFO 1 Pitch Stepper steps 1..16 (95..110)
    Lfo2Sync = 111,
    Lfo2OneShot = 112,
    Lfo2Step1 = 113,          ///< LFO 2 steps 1..16 (113..128)
    Random1BooleanMode = 129, ///< per random source two switches: Boolean Mode, Note-on Mode
    Random1NoteOnMode = 130,
    Matrix1Scale = 137,      ///< first of eight seven-entry matrix rows (MatrixField)
    GrainIntervalSync = 193, ///< Grain Interval as a tempo division
    NumParameters = 194
};

/** Entries of an envelope block, from envelopeBase(n) (plain numbers: they are added to parameter indices). */
inline constexpr std::int32_t EnvMode = 0, EnvTempoSync = 1, EnvDelay = 2, EnvAttack = 3, EnvDecay = 4, EnvSustain = 5,
                              EnvRelease = 6, EnvAttackCurve = 7, EnvDecayCurve = 8, EnvReleaseCurve = 9;
/** Entries of an LFO block, from lfoBase(n). */
inline constexpr std::int32_t LfoShape = 0, LfoSpeed = 1, LfoDelay = 2, LfoRamp = 3, LfoSteps = 4;
/** Entries of a matrix row, from matrixBase(n). */
inline constexpr std::int32_t MatrixScale = 0, MatrixSource = 1, MatrixTarget = 2, MatrixEnabled = 3, MatrixMin = 4,
                              MatrixMax = 5, MatrixType = 6;

constexpr std::int32_t envelopeBase(std::int32_t n)
{
    return Envelope1Mode + 10 * (n - 1);
}
constexpr std::int32_t lfoBase(std::int32_t n)
{
    return Lfo1Shape + 5 * (n - 1);
}
constexpr std::int32_t matrixBase(std::int32_t n)
{
    return Matrix1Scale + 7 * (n - 1);
}

/** The modulation sources, in the order of the Source menu. */
enum Source : std::int32_t
{
    SourceNone,
    SourceModWheel,
    SourcePitchWheel,
    SourceAftertouch,
    SourceExpression,
    SourceEnv1,
    SourceEnv2,
    SourceEnv3,
    SourceLfo1,
    SourceLfo2,
    SourceNote,
    SourceVelocity,
    SourceRandom1,
    SourceRandom2,
    SourceRandom3,
    SourceRandom4,
    NumSources
};

/** The LFO shapes, in menu order. */
enum LfoShapeKind : std::int32_t
{
    Sine,
    Triangle,
    RampUp,
    RampDown,
    Square,
    Random1,
    Random2,
    PitchStepper
};

/** Parameters 0..71 take modulation; the matrix has eight rows. */
constexpr std::int32_t numTargets = 72;
constexpr std::int32_t numRows = 8;

/**
    A curve type whose values the voices read often: evaluated once at x = 0, 0.01 .. 1
    and read back by linear interpolation at 100 x (the last entry repeated so that x = 1
    needs no test).
*/
template <class Curve>
class InterpolatedType : public Curve
{
public:
    template <class... Args>
    explicit InterpolatedType(Args... args) : Curve(args...)
    {
        for (int i = 0; i <= 100; ++i)
            table[i] = Curve::normalisedToValue(static_cast<float>(i) * 0.01f);
        table[101] = table[100];
    }

    /** The curve's value at x (held to 0..1). */
    float lookup(float x) const noexcept
    {
        const float p = std::clamp(x, 0.0f, 1.0f) * 100.0f;
        const auto i = static_cast<int>(p);
        return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
    }

private:
    float table[102] = {};
};

/** The parameter types every granular synthesizer shares, built once per process. */
struct Types
{
    Types();

    kxParameterTypeSquared glide{"%.2f", "s", 0.025f, 5.0f};
    kxParameterTypeSquared interval{"%.2f", "ms", 5.0f, 1000.0f};
    kxParameterTypeSquared length{"%.2f", "ms", 10.0f, 1500.0f};
    kxParameterTypeInt semis24{"%+d", "semis", -24, 48, 12};
    kxParameterTypeInt semi24{"%+d", "semi", -24, 48, 12};
    kxParameterTypeInt semis36{"%+d", nullptr, -36, 72, 12};
    kxParameterTypeInt steps{"%d", nullptr, 2, 14, 1};
    InterpolatedType<kxParameterTypeExp> cutoff{"Hz", "%.2f", 40.0f, 20000.0f};
    InterpolatedType<kxParameterTypeVariableExp> envTime{"s", "%.2f", 0.001f, 12.0f, 5.0f};
    InterpolatedType<kxParameterTypeVariableExp> lfoTime{"s", "%.2f", 0.0f, 12.0f, 5.0f};
    InterpolatedType<kxParameterTypeVariableExp> lfoRate{"Hz", "%.2f", 0.05f, 50.0f, 10.0f};
    kxParameterTypeString env1Mode{"ADSR|LOOP|ONE-SHOT", -1};
    kxParameterTypeString envMode{"DADSR|LOOP|ONE-SHOT", -1};
    kxParameterTypeString tempoSync{"OFF|8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1};
    kxParameterTypeString division{synthDivisionItems, -1};
    kxParameterTypeString lfoShape{"Sine|Triangle|Ramp Up|Ramp Down|Square|RND1|RND2|Pitch Stepper", -1};
    kxParameterTypeString glideMode{"Off|Legato|All", -1};
    kxParameterTypeString polyphony{"Legato|Retrigger|2|3|4|5|6|7|Poly", -1};
    kxParameterTypeString baseNote{"C|C#|D|D#|E|F|F#|G|G#|A|A#|B", -1};
    kxParameterTypeString playbackMode{"Classic|Oscillator", -1};
    kxParameterTypeString triggering{"Single|Steady State", -1};
    kxParameterTypeString vaMode{"Add|Mul", -1};
    kxParameterTypeString noiseColor{"White|Brown|Pink", -1};
    kxParameterTypeString scale{"x1|/10|/100", -1};
    kxParameterTypeString source{
        "None|Mod Wheel|Pitch Wheel|Aftertouch|Expression|Env1|Env2|Env3|Lfo1|Lfo2|Note|"
        "Velocity1|Random1|Random2|Random3|Random4",
        -1};
    /** The labels of parameters 0..71, the same for every instance. */
    kxParameterTypeString target{nullptr, -1};
    kxParameterTypeString type{"Positive|Negative|Bipolar|Reversed", -1};
};

/** The shared types; the first call builds them (std::call_once), with the Target menu. */
const Types& types();

/**
    Writes the 194 descriptors into table, their generated names and labels into pool.
    sampleMenu is the instance's own Sample menu.
*/
void buildParameterTable(kxParameterInfo* table, StringPool& pool, const Types& shared,
                         const kxParameterType* sampleMenu);

/** A stepped value's item: min(n - 1, (int)((n - 1) x + 0.5)) of n items. */
inline std::int32_t itemOf(const kxParameterType& type, float x) noexcept
{
    const std::int32_t steps = type.getNumSteps();
    const float v = std::clamp(x, 0.0f, 1.0f);
    return std::min(steps, static_cast<std::int32_t>(static_cast<float>(steps) * v + 0.5f));
}

} // namespace Fenn::Q7M::Granular
