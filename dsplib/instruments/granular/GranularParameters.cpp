/*
 * Fills the descriptor table of the synthesizer and builds the parameter types that its rows point
 * to. The two depend on each other: types() needs a finished table to collect the Target menu's
 * labels, and the table needs the types, so types() builds a temporary table from the set it is
 * still constructing. buildParameterTable() first clears the rows, then writes the fixed ones from
 * two lists and the repeated blocks from loops. The rows keep pointers to types and pooled text,
 * so both have to outlive the table.
 */
#include "dsplib/instruments/granular/GranularParameters.h"

#include <memory>
#include <mutex>
#include <string>

#include "dsplib/patch/parameters/StringPool.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"

namespace Fenn::Q7M::Granular {

namespace {

/** One fixed row: name, label, type, default, group. */
struct Fixed
{
    // The table row to write. Because each entry carries its own index, the order of the entries
    // in the lists below has no effect on the result.
    std::int32_t index;
    const char* name;
    const char* label;
    const kxParameterType* type;
    float defaultValue;
    std::int32_t group;
};

} // namespace

Types::Types() = default;

const Types& types()
{
    static std::once_flag once;
    static std::unique_ptr<Types> shared;
    std::call_once(once, [] {
        auto built = std::make_unique<Types>();
        // The Target menu lists the labels of the modulatable parameters, built as an
        // instance builds them.
        StringPool pool;
        // Serves only to gather labels and is dropped with the pool at the end of the lambda. The
        // sample menu can therefore be null here.
        kxParameterInfo table[NumParameters];
        // The unfinished set is passed in directly; calling types() from inside this call_once
        // would wait on itself. The rows for matrix targets take the address of built->target,
        // which may still lack its items at this point.
        buildParameterTable(table, pool, *built, nullptr);
        std::string items;
        for (std::int32_t i = 0; i < numTargets; ++i)
        {
            if (i > 0)
                items += '|';
            // Copies the text out of the table, so items does not depend on the pool. The position
            // in the menu equals the parameter index, which holds as long as the loop starts at 0
            // and skips no row.
            items += table[i].label;
        }
        built->target.setItems(items.c_str(), -1);
        // Published last: if anything above throws, shared stays null and std::call_once lets the
        // next caller try again.
        shared = std::move(built);
    });
    return *shared;
}

void buildParameterTable(kxParameterInfo* table, StringPool& pool, const Types& t, const kxParameterType* sampleMenu)
{
    const kxParameterType* percent = &kxParameterTypePercent::shared();
    const kxParameterType* biPercent = &kxParameterTypeBiPercent::shared();
    const kxParameterType* onOff = &CloneParameterTypes::onOff();
    const kxParameterType* bend = &CloneParameterTypes::integer0to12();
    static const char* const emptyHelp = "";

    // Gives each row its own index i, which put() leaves as it is.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        table[i] = {nullptr, nullptr, nullptr, nullptr, i, 0, 0.0f, 0};
    // Writes one row; i has to lie in 0..193, and a second call for the same index would replace
    // the first.
    auto put = [&](std::int32_t i, const char* name, const char* label, const kxParameterType* type, float value,
                   std::int32_t group) {
        kxParameterInfo& p = table[i];
        p.name = name;
        p.label = label;
        p.type = type;
        p.defaultValue = value;
        p.group = group;
        // Picks the rows that share emptyHelp: 50..71, 75 and 93..192. The others get a null help,
        // among them the envelope rows 20..49, although these are generated too.
        const bool quiet =
            (i >= Lfo1Shape && i < GlideMode) || i == SampleFile || (i >= Lfo1Sync && i < GrainIntervalSync);
        p.help = quiet ? emptyHelp : nullptr;
    };
    // Names the row after its index, so moving a parameter to another index also changes its name.
    // The label carries the block number instead and need not be unique: both LFO 1 and envelope 1
    // have a Delay row.
    auto generated = [&](std::int32_t i, const char* label, const kxParameterType* type, float value,
                         std::int32_t group) {
        put(i, pool.addNumbered("", static_cast<std::uint64_t>(i)), label, type, value, group);
    };

    // Rows 0..19. Default values are normalised to 0..1, so 0.5 is the middle of the range: no
    // shift for the transpose and tune rows.
    const Fixed head[] = {
        {GlideTime, "GlideTime", "Glide Time", &t.glide, 0.0f, 0},
        {GrainInterval, "GrainInterval", "Grain Interval", &t.interval, 0.5f, 2},
        {GrainLength, "GrainLength", "Grain Length", &t.length, 0.75f, 2},
        {GrainPosition, "GrainPosition", "Grain Position", percent, 0.1f, 2},
        {GrainSpread, "GrainSpread", "Grain Spread", percent, 0.1f, 2},
        {GrainSpreadSkew, "GrainSpreadSkew", "Grain Spread Skew", biPercent, 0.5f, 2},
        {GrainSpreadSlope, "GrainSpreadSlope", "Grain Spread Slope", biPercent, 0.5f, 2},
        {GrainStereoSpread, "GrainStereoSpread", "Grain Stereo Spread", percent, 0.5f, 2},
        {ReverseProbability, "ReverseProbability", "Grain Reverse %", percent, 0.0f, 2},
        {GrainTranspose, "GrainTranspose", "Grain Transpose", &t.semis24, 0.5f, 2},
        {GrainTune, "GrainTune", "Grain Tune", biPercent, 0.5f, 2},
        {GrainLevel, "GrainLevel", "Grain Level", percent, 1.0f, 2},
        {PositionStart, "PositionStart", "Position Start", percent, 0.0f, 2},
        {PositionEnd, "PositionEnd", "Position End", percent, 1.0f, 2},
        {VaLevel, "VaLevel", "VA Level", percent, 0.25f, 3},
        {VaShape, "VaShape", "VA Shape", percent, 0.0f, 3},
        {NoiseLevel, "NoiseLevel", "Noise Level", percent, 0.0f, 4},
        {FilterCutoff, "FilterCutoff", "Cutoff", &t.cutoff, 0.5f, 5},
        {FilterResonance, "FilterResonance", "Resonance", percent, 0.5f, 5},
        {FilterMode, "FilterMode", "Filter Mode", percent, 0.0f, 5},
    };
    for (const Fixed& f : head)
        put(f.index, f.name, f.label, f.type, f.defaultValue, f.group);

    // Rows 20..49 in groups 6..8. For n = 3 the base is 40 and the last field lands on 49, right
    // before the first LFO row.
    for (std::int32_t n = 1; n <= 3; ++n)
    {
        const std::int32_t b = envelopeBase(n);
        const std::int32_t g = 5 + n;
        const auto label = [&](const char* text) { return pool.addNumbered(text, static_cast<std::uint64_t>(n)); };
        // The two types differ only in the text of their first item. The item order is the same
        // and matches GranularEnvelope::Mode, so one mode number serves all three envelopes.
        generated(b + EnvMode, label("Mode"), n == 1 ? &t.env1Mode : &t.envMode, 0.0f, g);
        generated(b + EnvTempoSync, label("Tempo Sync"), &t.tempoSync, 0.0f, g);
        generated(b + EnvDelay, label("Delay"), &t.envTime, 0.0f, g);
        generated(b + EnvAttack, label("Attack"), &t.envTime, 0.1f, g);
        generated(b + EnvDecay, label("Decay"), &t.envTime, 0.5f, g);
        generated(b + EnvSustain, label("Sustain"), percent, 1.0f, g);
        generated(b + EnvRelease, label("Release"), &t.envTime, 0.25f, g);
        generated(b + EnvAttackCurve, label("Attack Curve"), percent, 0.5f, g);
        generated(b + EnvDecayCurve, label("Decay Curve"), percent, 0.5f, g);
        generated(b + EnvReleaseCurve, label("Release Curve"), percent, 0.5f, g);
    }
    // Rows 50..59 in groups 9 and 10; the sync, one-shot and step rows of the same LFOs follow
    // from 93 on and share these groups.
    for (std::int32_t n = 1; n <= 2; ++n)
    {
        const std::int32_t b = lfoBase(n);
        const std::int32_t g = 8 + n;
        const auto label = [&](const char* text) { return pool.addNumbered(text, static_cast<std::uint64_t>(n)); };
        generated(b + LfoShape, label("Shape"), &t.lfoShape, 0.0f, g);
        generated(b + LfoSpeed, label("Speed"), &t.lfoRate, 0.0f, g);
        generated(b + LfoDelay, label("Delay"), &t.lfoTime, 0.0f, g);
        generated(b + LfoRamp, label("Ramp"), &t.lfoTime, 0.0f, g);
        generated(b + LfoSteps, label("Steps"), &t.steps, 0.0f, g);
    }
    for (std::int32_t n = 1; n <= 4; ++n)
        generated(Random1Skew + n - 1, pool.addNumberedWithSuffix("Random", static_cast<std::uint64_t>(n), " Skew"),
                  biPercent, 0.5f, 10 + n);
    // Rows 64..71 are the last ones below numTargets, so the amount of a matrix row appears in the
    // Target menu itself. The group 15 + n is shared with the other fields of that matrix row,
    // written further down.
    for (std::int32_t n = 1; n <= numRows; ++n)
        generated(ModulationAmount1 + n - 1, pool.addNumbered("Modulation Amount", static_cast<std::uint64_t>(n)),
                  percent, 1.0f, 15 + n);

    // Rows 72..92. The bend ranges default to 0.1666667 of 12, which is 2 semitones; Polyphony at
    // 0.5 of its 8 steps is item 4, the entry "4".
    const Fixed tail[] = {
        {GlideMode, "GlideMode", "Glide Mode", &t.glideMode, 0.0f, 0},
        {OutputVolume, "OutputVolume", "Volume", percent, 0.5f, 0},
        {Polyphony, "Polyphony", "Polyphony", &t.polyphony, 0.5f, 0},
        {SampleFile, "SampleFile", "Sample", sampleMenu, 0.0f, 1},
        {SampleBaseNote, "SampleBaseNote", "Sample Base Note", &t.baseNote, 0.0f, 1},
        {SampleTranspose, "SampleTranspose", "Sample Transpose", &t.semis36, 0.5f, 1},
        {SampleFineTune, "SampleFineTune", "Sample Fine Tune", biPercent, 0.5f, 1},
        {SampleNormalize, "SampleNormalize", "Normalize", onOff, 1.0f, 1},
        {SamplePlaybackMode, "SamplePlaybackMode", "Sample Playback Mode", &t.playbackMode, 0.0f, 1},
        {ModWheelParameter, "ModWheelParameter", "ModWheel", percent, 0.0f, 15},
        {PitchBendUpRange, "PitchBendUpRange", "Pitch Bend Up", bend, 0.1666667f, 15},
        {PitchBendDownRange, "PitchBendDownRange", "Pitch Bend Down", bend, 0.1666667f, 15},
        {GrainLag, "GrainLag", "Grain Position Lag", percent, 0.1f, 2},
        {GrainShapeAttack, "GrainShapeAttack", "Grain Envelope Attack", percent, 0.1f, 2},
        {GrainShapeDecay, "GrainShapeDecay", "Grain Envelope Decay", percent, 0.1f, 2},
        {GrainShapeCurve, "GrainShapeCurve", "Grain Envelope Curve", percent, 0.0f, 2},
        {SteadyStateTriggerMode, "SteadyStateTriggerMode", "Initial Triggering", &t.triggering, 0.0f, 2},
        {VaOperation, "VaOperation", "VA Mode", &t.vaMode, 0.0f, 3},
        {VaTranspose, "VaTranspose", "VA Transpose", &t.semis36, 0.5f, 3},
        {VaFineTune, "VaFineTune", "VA Fine Tune", biPercent, 0.5f, 3},
        {NoiseColor, "NoiseColor", "Noise Color", &t.noiseColor, 0.0f, 4},
    };
    for (const Fixed& f : tail)
        put(f.index, f.name, f.label, f.type, f.defaultValue, f.group);

    for (std::int32_t n = 1; n <= 2; ++n)
    {
        // The one-shot row is taken as sync + 1, so the two enumerators have to stay adjacent. For
        // n = 2 the steps run from 113 to 113 + 15 = 128, right before the random switches.
        const std::int32_t sync = n == 1 ? Lfo1Sync : Lfo2Sync;
        const std::int32_t firstStep = n == 1 ? Lfo1Step1 : Lfo2Step1;
        const auto number = static_cast<std::uint64_t>(n);
        generated(sync, pool.addNumbered("Sync", number), onOff, 0.0f, 8 + n);
        generated(sync + 1, pool.addNumbered("One-Shot", number), onOff, 0.0f, 8 + n);
        for (std::int32_t j = 1; j <= 16; ++j)
        {
            const std::string prefix = "Lfo" + std::to_string(n) + " Step";
            generated(firstStep + j - 1, pool.addNumbered(prefix, static_cast<std::uint64_t>(j)), &t.semi24, 0.5f,
                      8 + n);
        }
    }
    for (std::int32_t n = 1; n <= 4; ++n)
    {
        const auto number = static_cast<std::uint64_t>(n);
        // Two rows for each random source: n = 4 gives 135 and 136, right before the matrix at
        // 137.
        const std::int32_t b = Random1BooleanMode + 2 * (n - 1);
        generated(b, pool.addNumberedWithSuffix("Random", number, " Boolean Mode"), onOff, 0.0f, 10 + n);
        generated(b + 1, pool.addNumberedWithSuffix("Random", number, " Note-on Mode"), onOff, 0.0f, 10 + n);
    }
    for (std::int32_t n = 1; n <= numRows; ++n)
    {
        // Seven rows for each matrix row: n = 8 starts at 137 + 49 = 186 and ends at 192.
        const std::int32_t b = matrixBase(n);
        const std::int32_t g = 15 + n;
        const auto label = [&](const char* text) { return pool.addNumbered(text, static_cast<std::uint64_t>(n)); };
        generated(b + MatrixScale, label("Scale"), &t.scale, 0.0f, g);
        generated(b + MatrixSource, label("Source"), &t.source, 0.0f, g);
        generated(b + MatrixTarget, label("Target"), &t.target, 0.0f, g);
        generated(b + MatrixEnabled, label("Enabled"), onOff, 0.0f, g);
        generated(b + MatrixMin, label("Min"), percent, 0.0f, g);
        generated(b + MatrixMax, label("Max"), percent, 1.0f, g);
        generated(b + MatrixType, label("Type"), &t.type, 0.0f, g);
    }
    // The last row, 193, lies outside the generated blocks and so has a fixed name and a null
    // help.
    put(GrainIntervalSync, "GrainIntervalSync", "Grain Sync", onOff, 0.0f, 2);
}

} // namespace Fenn::Q7M::Granular
