/*
 * Keeps one process-wide list of DSP type names, each with a kind and, once a library has supplied
 * it, a creator function. The fixed names are written lazily: the public lookups and registerDSP
 * first go through ensureTable, which acts once and is then stopped by tableRegistered.
 * registerPartOnly sets the same flag, so whichever of the two runs first decides whether the list
 * starts with all fixed rows or with the part node alone. Later registrations fill in a missing
 * creator or append a new name, and findCreatable finds the rows from which a DSP can be made.
 */
#include "dsplib/core/Q7Registry.h"

#include <cstring>
#include <iterator>

namespace Fenn::Q7M {

namespace {

// A fixed row carries no creator, so this table compiles without including any DSP class; the
// creator starts as null and arrives through registerDSP.
struct FixedRow
{
    const char* name;
    std::int32_t kind;
};

constexpr std::int32_t effect = Q7Registry::Effect;
constexpr std::int32_t instrument = Q7Registry::Instrument;
constexpr std::int32_t midiEffect = Q7Registry::MidiEffect;
constexpr std::int32_t midiProcessor = Q7Registry::MidiProcessor;

// Every DSP type of the library, in registration order: the part node, the first
// instruments, the effects (two of them played by MIDI) with the tuning reference
// among them, the step sequencer, then the instruments that need aligned storage.
constexpr FixedRow fixedRows[] = {
    {"Q7Part", effect},
    {"VintageBassline", instrument},
    {"ElectricPianoModel", instrument},
    {"DrumSynth", instrument},
    {"FMSynth", instrument},
    {"PhysicalModel", instrument},
    {"Sampler", instrument},
    {"Scratcher", instrument},
    {"ZizazOdozav", instrument},
    {"TestSynth", instrument},
    {"TonewheelOrgan", instrument},
    {"VocalCords", instrument},
    {"AnaloguePoly", instrument},
    {"DeveroZorozaZ2", instrument},
    {"FMBass", instrument},
    {"AmpSimulator", midiEffect},
    {"AudioInput", effect},
    {"AudioRecorder", effect},
    {"BeatCutter", effect},
    {"ChannelRouter", effect},
    {"Chorus", effect},
    {"ChordDisplay", effect},
    {"Compressor", effect},
    {"ConvolutionLeslie", effect},
    {"DattorroReverb", effect},
    {"DattorroReverbSimplified", effect},
    {"Decimator", effect},
    {"DeEsser", effect},
    {"Delay", effect},
    {"DimensionChorus", effect},
    {"Distortion", effect},
    {"Dyn3Compressor", effect},
    {"DynamicDelay", effect},
    {"EconomyReverb", effect},
    {"Enhancer", effect},
    {"Expander", effect},
    {"Ensemble", effect},
    {"FilterTapDelay", effect},
    {"Flanger", effect},
    {"FrequencyShifter", effect},
    {"PitchShift", effect},
    {"PitchShifter", effect},
    {"FuzzWah", effect},
    {"Gate", effect},
    {"GrainCloud", effect},
    {"GraphicEQ", effect},
    {"Harmonizer", midiEffect},
    {"JunoChorus", effect},
    {"KillEQ", effect},
    {"Maximizer", effect},
    {"Metronome", effect},
    {"ModReverb", effect},
    {"MultiChorus", effect},
    {"MultiTapDelay", effect},
    {"MultiTapSurround", effect},
    {"NonLinearReverb", effect},
    {"Oscilloscope", effect},
    {"ParametricEQ", effect},
    {"Zest", effect},
    {"Phaser", effect},
    {"Pumper", effect},
    {"RotarySpeaker", effect},
    {"SafetyLimiter", effect},
    {"SaturationFilter", effect},
    {"Spectral", effect},
    {"SpringReverb", effect},
    {"StereoPanTrim", effect},
    {"StereoReverb", effect},
    {"StereoReverbSimplified", effect},
    {"StereoSurroundPan", effect},
    {"StereoWidth", effect},
    {"SurroundDownmix", effect},
    {"SurroundPan", effect},
    {"SurroundParametricEQ", effect},
    {"SurroundReverb", effect},
    {"SurroundTester", effect},
    {"TalkBox", effect},
    {"TapeDelay", effect},
    {"ThreeBandEQ", effect},
    {"TranceGate", effect},
    {"TubeDrive", effect},
    {"TuningReference", instrument},
    {"VintageChorus", effect},
    {"VintageFilter", effect},
    {"VintageFlanger", effect},
    {"VintagePhaser", effect},
    {"VintageTremolo", effect},
    {"Vinyl", effect},
    {"Vocoder", effect},
    {"ValveDelay", effect},
    {"FinalDelay", effect},
    {"DiffuserDelay", effect},
    {"NoiseGate", effect},
    {"HighpassFilter", effect},
    {"Gain", effect},
    {"Transient", effect},
    {"Stutter", effect},
    {"VocalDoubler", effect},
    {"AutoTune", effect},
    {"DiodeClip", effect},
    {"DiffusorDelayMKII", effect},
    {"HalfSpeed", effect},
    {"VocalHarmonizer", effect},
    {"TimbraMKII", effect},
    {"ProfiledDistortion", effect},
    {"ProfiledEQ", effect},
    {"VolumeMods", effect},
    {"DoubleVibrato", effect},
    {"VinylNoise", effect},
    {"DigitalDistortion", effect},
    {"AnimatedReverb", effect},
    {"DJDelay", effect},
    {"DJReverb", effect},
    {"ProDelay", effect},
    {"SynthMulti", effect},
    {"SynthMultiV2", effect},
    {"DJPlatter", effect},
    {"DeEsserPro", effect},
    {"SoftClipper", effect},
    {"AlgorithmicReverb", effect},
    {"StepSequencerV2", midiProcessor},
    {"FM6", instrument},
    {"MiniClone", instrument},
    {"OBSynth", instrument},
    {"J106", instrument},
    {"SH101", instrument},
    {"VyxSynthDemo", instrument},
    {"GranularSynth", instrument},
};

// ensureTable reserves space by tableSize, so a row added to or removed from fixedRows needs the
// constant in the header changed with it, or the build stops here.
static_assert(std::size(fixedRows) == Q7Registry::tableSize);

} // namespace

Q7Registry& Q7Registry::shared()
{
    // Constructed on the first call, so static initialisers in other source files can register
    // types whatever order they run in. The language guards this construction against concurrent
    // first calls; it does not guard the table's later changes.
    static Q7Registry registry;
    return registry;
}

void Q7Registry::ensureTable()
{
    // Also true after registerPartOnly, which is how that call keeps the remaining fixed rows out
    // for good.
    if (tableRegistered)
        return;
    tableRegistered = true;
    table.reserve(table.size() + tableSize);
    // A name already present is skipped, which keeps one row per name; find would never reach a
    // second one.
    for (const FixedRow& row : fixedRows)
        if (find(row.name) == nullptr)
            table.push_back({row.name, nullptr, row.kind});
}

// Searches the rows as they stand, without writing the fixed ones, because ensureTable itself
// relies on it. The pointer returned is into the vector and goes stale when an append makes the
// vector reallocate.
Q7Registry::Row* Q7Registry::find(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (Row& row : table)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

void Q7Registry::registerDSP(const char* name, Creator create, std::int32_t kind)
{
    if (name == nullptr)
        return;
    // The fixed rows come first, so that a library registering early does not move them.
    ensureTable();
    // Looked up only after ensureTable, whose appends could move the rows. For example,
    // registering "Chorus" with kind 4 puts the creator into its fixed row; with kind 2 the row
    // stays as it is, still without a creator, and a second creator for a filled row is dropped.
    Row* row = find(name);
    if (row == nullptr)
        table.push_back({name, create, kind});
    else if (row->create == nullptr && row->kind == kind)
        row->create = create;
}

std::int32_t Q7Registry::kindOf(const char* name)
{
    ensureTable();
    const Row* row = find(name);
    // The Kind values run from 1 to 4, so -1 cannot be mistaken for one of them, and wantsMidi and
    // producesMidi both answer false for it.
    return row != nullptr ? row->kind : -1;
}

// Has an effect only before any call that writes the table, so it must come ahead of registerDSP,
// kindOf, findCreatable and rows. Afterwards kindOf("FM6") answers -1 until a library registers
// that name, which then appends a row with the kind the library gives.
void Q7Registry::registerPartOnly()
{
    if (tableRegistered)
        return;
    tableRegistered = true;
    // Takes the first entry of fixedRows as the part node, so "Q7Part" has to stay at the top of
    // that array.
    if (find(fixedRows[0].name) == nullptr)
        table.push_back({fixedRows[0].name, nullptr, fixedRows[0].kind});
}

const Q7Registry::Row* Q7Registry::findCreatable(const char* name)
{
    ensureTable();
    if (name == nullptr)
        return nullptr;
    // Skips rows whose creator is still null, so createDSP can call the creator of the row it gets
    // without a further test. The row pointer holds only until a registration makes the vector
    // grow.
    for (const Row& row : table)
        if (row.create != nullptr && std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const std::vector<Q7Registry::Row>& Q7Registry::rows()
{
    ensureTable();
    return table;
}

} // namespace Fenn::Q7M
