/*
 * Builds the engine's fixed list of module types and answers lookups into it. Small helpers
 * compose the rows: row() fills in a descriptor with a light memory figure, q7() derives the
 * bridged effects from it, and weighs() replaces the figure where a voice needs its own.
 * moduleTable() builds the list on its first call and keeps it, and the two find functions scan
 * that one list and hand out pointers into it. PluginFactory registers those same rows with the
 * factories and keeps the addresses of their descriptors, so the list must stay in place and
 * unchanged once built.
 */
#include "engine/modules/registry/ModuleTable.h"

#include <cstdint>
#include <string>

namespace Znt {

namespace {

// The capability bits, and the sums the table is written in.
constexpr std::uint32_t DataOnly2 = ZntPluginInfo::DataOnly2;
constexpr std::uint32_t DataOnly4 = ZntPluginInfo::DataOnly4;
constexpr std::uint32_t DataOnly20 = ZntPluginInfo::DataOnly20;
// The two level bits are independent. Oscillators and "nPAft" carry this one alone, the bridged
// effects carry only SupportsGlobalLevels, and rows written with AnyLevel carry both.
constexpr std::uint32_t SupportsVoiceLevel = ZntPluginInfo::SupportsVoiceLevel;
constexpr std::uint32_t SupportsGlobalLevels = ZntPluginInfo::SupportsGlobalLevels;
// Neither the oscillator rows nor the MIDI player rows carry this bit, so it can't serve to find
// modules of those kinds; the row's kind does that.
constexpr std::uint32_t ReceivesMidi = ZntPluginInfo::ReceivesMidi;
constexpr std::uint32_t IsEffectsBus = ZntPluginInfo::IsEffectsBus;
// Carried by "@Delay" and "@Granulator" alone, on top of the usual effect bits.
constexpr std::uint32_t AcceptsFeedbackPlugin = ZntPluginInfo::AcceptsFeedbackPlugin;
// Set on the vu-meter and on the rows of the "Analysis" category. They also leave out
// SupportsVoiceLevel, so they are global only.
constexpr std::uint32_t OutputIgnoredInChain = ZntPluginInfo::OutputIgnoredInChain;
constexpr std::uint32_t RendersWhenBypassed = ZntPluginInfo::RendersWhenBypassed;
constexpr std::uint32_t WantsIdle = ZntPluginInfo::WantsIdle;
// Part of q7()'s default flags. A bridged row that passes flags of its own has to name this bit
// again, or it loses it.
constexpr std::uint32_t WantsTransport = ZntPluginInfo::WantsTransport;

/** The two data bits that almost every module carries. */
constexpr std::uint32_t Common = DataOnly2 | DataOnly4;
/** Per voice and global processing both allowed. */
constexpr std::uint32_t AnyLevel = SupportsVoiceLevel | SupportsGlobalLevels;
/** An oscillator: per voice only. */
constexpr std::uint32_t Voice = DataOnly2 | SupportsVoiceLevel;

// Unqualified names for the kinds, so that a table row can start with its kind. The kind decides
// which factory a row is registered with, and PluginFactory refuses a creator whose kind differs
// from the row's.
constexpr ModuleKind Oscillator = ModuleKind::Oscillator;
constexpr ModuleKind Effect = ModuleKind::Effect;
constexpr ModuleKind Modulator = ModuleKind::Modulator;
// The category text "Utility" is a separate matter: the effect "@Gain" and the modulator "lMAC"
// carry that text too, yet each goes to the factory of its own kind.
constexpr ModuleKind Utility = ModuleKind::Utility;
constexpr ModuleKind MidiPlayer = ModuleKind::MidiPlayer;

// What a voice of most modules takes: its parameters, smoothers and filter states.
constexpr ModuleFootprint lightModule{32.0 * 1024.0, 0.0};

// One module type. It makes modules once a family lists it (and so attaches its
// creator); until then its identifier is known and makes nothing.
ModuleTableRow row(ModuleKind kind, const char* id, const char* name, const char* category, std::uint32_t flags,
                   float cpuCost, std::int64_t version = 0)
{
    // The descriptor takes version before cpuCost, the reverse of row()'s parameters, where
    // version comes last so that it can default to 0. Version 0 also keeps a module out of
    // PluginFactory::getModuleVersions(false): of the table's rows, only "@Delay" (258) and
    // "lFreeDrawStepper" (1) show up there.
    return ModuleTableRow{kind, ZntPluginInfo{id, name, category, flags, version, cpuCost}, lightModule};
}

// Only the first argument is in kibibytes; the second stays in plain bytes per hertz. For
// "@Delay", kib(7, 4.4) gives 7 * 1024 = 7168 fixed bytes, and at 48000 Hz ModuleFootprint::at
// adds 4.4 * 48000 = 211200, so one voice counts 218368 bytes.
constexpr ModuleFootprint kib(double kibibytes, double bytesPerHertz)
{
    return ModuleFootprint{kibibytes * 1024.0, bytesPerHertz};
}

// A module whose voice takes more than a light one's, with its default settings: fixed
// bytes, and bytes per hertz for the lines and histories that grow with the rate.
// Measured at 44.1, 96 and 192 kHz and rounded up by a tenth; the module conformance
// suite holds every module to its figure.
ModuleTableRow weighs(ModuleTableRow entry, ModuleFootprint footprint)
{
    // The given figure replaces the light one that row() set and is not added to it, so it has to
    // cover the whole voice. For "@Q7Chorus", kib(6, 0.3) at 96 kHz makes 6144 + 28800 = 34944
    // bytes, where a light module counts 32768 at every rate.
    entry.footprint = footprint;
    return entry;
}

// A DSP-library effect behind the bridge: "@Q7" + class name, category "Q7",
// weight 0.1; the display name is the class name unless given. It makes modules
// once the library's list of effects marks its class Bridged.
ModuleTableRow q7(const char* className, const char* displayName = nullptr,
                  std::uint32_t flags = Common | SupportsGlobalLevels | WantsTransport)
{
    // The prefix keeps bridged effects apart from the engine's own: class "Compressor" becomes
    // "@Q7Compressor" beside "@Compressor". Both show the name "Compressor", so a display name
    // doesn't identify a module. A display name given separately leaves the identifier alone:
    // "DiffuserDelay" is shown as "DiffusorDelay" but stays "@Q7DiffuserDelay". The composed
    // string is a temporary that ends with this statement, so the descriptor has to hold its own
    // copy of the identifier's text.
    return row(Effect, (std::string("@Q7") + className).c_str(), displayName != nullptr ? displayName : className, "Q7",
               flags, 0.1f);
}

// Identifiers have to be unique over the whole table, not just within a kind. findModuleRow stops
// at the first match whatever its kind, so a second row with the same identifier could never be
// given a creator through PluginFactory. Not every identifier starts with "@": "lLFX", "nAdder"
// and "bClk" don't, so code must not rely on that prefix.
std::vector<ModuleTableRow> buildTable()
{
    // Flags passed to a row are its complete set, with nothing added behind the scenes. "@FxBus"
    // leaves out DataOnly2 and "@BusSend" leaves out DataOnly4, which is why both spell out their
    // data bits instead of using Common. In categories such as "Filters\\Multi" the doubled
    // backslash is a single character in the text, parting a group from its subgroup.
    return {
        // Oscillators: per-voice only; the sampler also wants idle calls.
        row(Oscillator, "@Sampler", "Sampler", "", Voice | WantsIdle, 0.2f),
        row(Oscillator, "@WTOSC", "Wavetable Osc", "", Voice, 0.35f),
        row(Oscillator, "@Vireo", "Vireo Osc", "", Voice, 0.35f),
        row(Oscillator, "@BrevoOsc", "Brevo Osc", "", Voice, 0.25f),

        // The engine's own effects.
        row(Effect, "@BusSend", "Bus Send", "Routing", DataOnly2 | AnyLevel | DataOnly20, 0.1f),
        row(Effect, "@Gain", "Gain", "Utility", Common | AnyLevel | DataOnly20, 0.1f),
        weighs(row(Effect, "@GranularShifter", "GranularShifter", "Utility", Common | AnyLevel | DataOnly20, 0.1f),
               kib(6, 8.8)),
        row(Effect, "@Mono", "Mono", "Utility", Common | AnyLevel | DataOnly20, 0.1f),
        row(Effect, "@VLDRV", "Vellum Drive", "Distortion", Common | AnyLevel | DataOnly20, 0.2f),
        row(Effect, "@Limiter", "Limiter", "Dynamics", Common | AnyLevel | DataOnly20, 0.1f),
        row(Effect, "@NLLimiter", "Non-Linear Limiter", "Dynamics", Common | AnyLevel | DataOnly20, 0.1f),
        row(Effect, "@VLLMT", "Vellum Limiter", "Dynamics", Common | AnyLevel | DataOnly20, 0.2f),
        row(Effect, "@Pan", "Pan", "Utility", Common | AnyLevel | DataOnly20, 0.1f),
        weighs(row(Effect, "@RotarySpeaker", "RotarySpeaker", "Effects", Common | AnyLevel, 0.1f), kib(7, 18.0)),
        weighs(row(Effect, "@Delay", "Stereo Delay", "Effects",
                   Common | AnyLevel | AcceptsFeedbackPlugin | WantsTransport, 0.1f, 258),
               kib(7, 4.4)),
        weighs(row(Effect, "@Granulator", "Granulator", "Effects",
                   Common | AnyLevel | AcceptsFeedbackPlugin | WantsTransport, 1.0f),
               kib(33, 17.6)),
        weighs(row(Effect, "@Waveguide", "Waveguide", "Effects", Common | AnyLevel, 0.1f), kib(7, 52.8)),
        row(Effect, "@SVF", "2-pole SVF multi", "Filters\\Multi", Common | AnyLevel, 0.1f),
        row(Effect, "@SVF2", "4-pole SVF multi", "Filters\\Multi", Common | AnyLevel, 0.1f),
        row(Effect, "@SH101F", "SH101 Filter", "Filters\\LP", Common | AnyLevel, 0.25f),
        row(Effect, "@VLMFVA1", "Vellum VA1 Filter", "Filters\\Multi", Common | AnyLevel, 0.1f),
        row(Effect, "@VLMFSVF", "Vellum SVF Filter", "Filters\\Multi", Common | AnyLevel, 0.25f),
        row(Effect, "@VLMFKorg35", "Vellum Korg35 Filter", "Filters\\Multi", Common | AnyLevel, 0.25f),
        row(Effect, "@VLMFTarrow", "Vellum Tarrow Filter", "Filters\\Multi", Common | AnyLevel, 0.25f),
        row(Effect, "@VLMFDiode", "Vellum Diode Filter", "Filters\\Multi", Common | AnyLevel, 0.25f),
        row(Effect, "@TRF0", "Butter -12dB", "Filters\\Multi", Common | AnyLevel, 0.1f),
        row(Effect, "@TRF", "Butter -24dB", "Filters\\Multi", Common | AnyLevel, 0.2f),
        row(Effect, "@KELF", "Driven Low Pass", "Filters\\LP", Common | AnyLevel, 0.1f),
        row(Effect, "@OTAF", "Vododar Filter", "Filters\\Multi", Common | AnyLevel, 0.25f),
        row(Effect, "@RCSMPL", "RC multi (fast)", "Filters\\Multi", Common | AnyLevel, 0.1f),
        row(Effect, "@2PLP", "2-Poles LP", "Filters\\LP", Common | AnyLevel, 0.1f),
        row(Effect, "@2ZHP", "2-Zeroes HP", "Filters\\HP", Common | AnyLevel, 0.1f),
        row(Effect, "@XPANDF", "XPander Filter", "Filters\\Multi", Common | AnyLevel, 0.1f),
        row(Effect, "@Formant", "Formant filter", "Filters\\Others", Common | AnyLevel, 0.25f),
        row(Effect, "@ParallelChain", "FX Group", "Routing", Common | AnyLevel | ReceivesMidi | RendersWhenBypassed,
            0.1f),
        row(Effect, "@FxBus", "FX Bus", "Routing", DataOnly4 | SupportsGlobalLevels | ReceivesMidi | IsEffectsBus,
            0.1f),
        row(Effect, "@Crossover2", "Crossover (2 bands)", "Routing", Common | AnyLevel | ReceivesMidi, 0.1f),
        row(Effect, "@Crossover", "Crossover (3 bands)", "Routing", Common | AnyLevel | ReceivesMidi, 0.1f),
        row(Effect, "@Crossover4", "Crossover (4 bands)", "Routing", Common | AnyLevel | ReceivesMidi, 0.1f),
        row(Effect, "@MSPR", "Mid-Side Processor", "Routing", Common | AnyLevel | ReceivesMidi, 0.1f),
        row(Effect, "@Compressor", "Compressor", "Dynamics", Common | AnyLevel, 0.1f),
        row(Effect, "@SidechainCompressor", "Sidechain Compressor", "Dynamics", Common | SupportsGlobalLevels, 0.1f),
        row(Effect, "@SidechainGain", "Sidechain Gain", "Dynamics", Common | SupportsGlobalLevels, 0.1f),
        weighs(row(Effect, "@OVERB", "Matrix Reverb", "Reverb", Common | SupportsGlobalLevels | WantsTransport, 0.1f),
               kib(10176, 0.0)),
        weighs(row(Effect, "@NMDVB", "NomadReverb", "Reverb",
                   Common | SupportsGlobalLevels | DataOnly20 | WantsTransport, 0.5f),
               kib(9, 13.8)),
        row(Effect, "@FXVU", "Vu-Meter", "Utility", Common | SupportsGlobalLevels | DataOnly20 | OutputIgnoredInChain,
            0.1f),
        row(Effect, "@ENVFL", "Envelope Follower", "Analysis",
            Common | SupportsGlobalLevels | DataOnly20 | OutputIgnoredInChain, 0.1f),
        row(Effect, "@RMSEST", "RMS Estimation", "Analysis",
            Common | SupportsGlobalLevels | DataOnly20 | OutputIgnoredInChain, 0.1f),
        row(Effect, "@ZCEXT", "Zero Crossing Extractor", "Analysis",
            Common | SupportsGlobalLevels | DataOnly20 | OutputIgnoredInChain, 0.1f),
        weighs(row(Effect, "@XTRHPS", "Pitch Detection", "Analysis",
                   Common | SupportsGlobalLevels | DataOnly20 | OutputIgnoredInChain, 0.1f),
               kib(235, 0.0)),
        row(Effect, "@SampleAndHoldFX", "Sample And Hold", "Effects", Common | AnyLevel | DataOnly20 | ReceivesMidi,
            0.1f),
        weighs(row(Effect, "@Slowdown", "Slowdown", "Effects", Common | AnyLevel | DataOnly20, 0.1f), kib(6, 176.0)),
        row(Effect, "@WaveFolder", "Wave Folder", "Distortion", Common | AnyLevel | DataOnly20, 0.1f),
        row(Effect, "@DriveShaper", "Drive Shaper", "Distortion", Common | AnyLevel | DataOnly20, 0.1f),

        // Effects of the DSP library, through the bridge.
        q7("AmpSimulator"),
        q7("AnimatedReverb", "Animated Reverb", Common | SupportsGlobalLevels | WantsIdle | WantsTransport),
        weighs(q7("AutoTune"), kib(6, 2.1)),
        weighs(q7("Chorus"), kib(6, 0.3)),
        q7("Compressor"),
        weighs(q7("DattorroReverb", "Dattoro Reverb"), kib(8, 4.5)),
        weighs(q7("DattorroReverbSimplified", "Dattoro Reverb (no octaves)"), kib(8, 4.3)),
        q7("Decimator"),
        q7("DeEsser"),
        weighs(q7("Delay"), kib(4, 35.3)),
        weighs(q7("DiffuserDelay", "DiffusorDelay"), kib(6, 26.5)),
        weighs(q7("DiffusorDelayMKII"), kib(7, 6.7)),
        weighs(q7("DigitalDistortion"), kib(7, 3.6)),
        q7("DimensionChorus"),
        q7("DiodeClip"),
        q7("Distortion"),
        weighs(q7("DJDelay"), kib(21, 35.3)),
        weighs(q7("DoubleVibrato"), kib(14, 8.8)),
        weighs(q7("Dyn3Compressor"), kib(6, 6.2)),
        weighs(q7("DynamicDelay"), kib(6, 35.2)),
        weighs(q7("EconomyReverb"), kib(20, 5.2)),
        q7("Enhancer"),
        weighs(q7("Ensemble"), kib(6, 0.3)),
        q7("Expander"),
        weighs(q7("FilterTapDelay"), kib(9, 22.0)),
        weighs(q7("FinalDelay"), kib(7, 35.2)),
        weighs(q7("Flanger"), kib(7, 0.4)),
        q7("FrequencyShifter"),
        q7("FuzzWah"),
        q7("Gate"),
        weighs(q7("GrainCloud"), kib(4, 140.9)),
        q7("GraphicEQ"),
        weighs(q7("HalfSpeed"), kib(113, 131.2)),
        weighs(q7("HarmonicEQ"), kib(9, 0.9)),
        q7("JunoChorus"),
        q7("KillEQ"),
        weighs(q7("Maximizer"), kib(8, 6.4)),
        weighs(q7("ModReverb"), kib(5, 36.3)),
        weighs(q7("MultiChorus"), kib(7, 0.5)),
        weighs(q7("MultiTapDelay"), kib(8, 35.2)),
        q7("NoiseGate"),
        weighs(q7("NonLinearReverb"), kib(206, 51.3)),
        q7("ParametricEQ"),
        q7("Phaser"),
        weighs(q7("PitchShift"), kib(114, 0.0)),
        weighs(q7("PitchShifter", nullptr, Common | SupportsGlobalLevels | WantsIdle | WantsTransport), kib(6, 1.1)),
        q7("ProfiledDistortion"),
        q7("ProfiledEQ"),
        q7("Pumper"),
        weighs(q7("RotarySpeaker"), kib(7, 0.3)),
        q7("SafetyLimiter"),
        weighs(q7("Spectral"), kib(169, 0.0)),
        weighs(q7("SpringReverb"), kib(47, 3.9)),
        q7("StereoPanTrim"),
        weighs(q7("StereoReverb"), kib(81, 18.3)),
        weighs(q7("StereoReverbSimplified"), kib(81, 18.3)),
        q7("StereoWidth"),
        weighs(q7("Stutter"), kib(7, 19.4)),
        q7("TalkBox"),
        weighs(q7("TapeDelay"), kib(709, 1.4)),
        q7("ThreeBandEQ"),
        weighs(q7("TimbraMKII", nullptr, Common | SupportsGlobalLevels | WantsIdle | WantsTransport), kib(23, 12.8)),
        q7("Transient"),
        q7("TubeDrive"),
        weighs(q7("ValveDelay"), kib(6, 105.6)),
        q7("VintageChorus"),
        q7("VintageFilter"),
        q7("VintageFlanger"),
        q7("VintagePhaser"),
        q7("VintageTremolo"),
        q7("Vinyl"),
        weighs(q7("VinylNoise"), kib(7, 0.5)),
        weighs(q7("VocalDoubler"), kib(10, 4.4)),
        weighs(q7("VocalHarmonizer"), kib(10, 61.1)),
        q7("Vocoder"),
        q7("VolumeMods"),
        q7("Zest"),

        // The first nine modulators.
        row(Modulator, "lLFX", "LFO (extended)", "LFOs", Common | AnyLevel | ReceivesMidi, 0.1f),
        row(Modulator, "RosslerLfo", "Rossler LFO", "LFOs", Common | AnyLevel, 0.1f),
        row(Modulator, "LorenzLfo", "Lorenz LFO", "LFOs", Common | AnyLevel, 0.1f),
        row(Modulator, "@ADSRxt", "Envelope (extended)", "Envelopes", Common | AnyLevel | ReceivesMidi, 0.1f),
        row(Modulator, "nPAft", "Poly Pressure", "MIDI", DataOnly2 | SupportsVoiceLevel | ReceivesMidi, 0.1f),
        row(Modulator, "lInterp", "Interpolator", "Math", Common | AnyLevel, 0.1f),
        row(Modulator, "lFreeDrawStepper", "Freedraw", "LFOs", Common | AnyLevel, 0.1f, 1),
        row(Modulator, "lMAC", "Macro", "Utility", Common | AnyLevel, 0.1f),
        row(Modulator, "lSNAP", "Snapshots", "Utility", Common | SupportsGlobalLevels, 0.1f),

        // Utilities.
        row(Utility, "lppres", "Panel Preset", "Utility", Common | SupportsGlobalLevels, 0.1f),
        row(Utility, "@ModMatrixSlot", "Mod Matrix Slot", "Utility", Common | SupportsGlobalLevels, 0.1f),

        // The remaining modulators.
        row(Modulator, "@SMO", "Smoother", "Utility", Common | AnyLevel, 0.1f),
        row(Modulator, "nVSelector", "Output Selector", "Routing", Common | AnyLevel, 0.1f),
        row(Modulator, "nValueMapper", "Value Mapper", "Routing", Common | AnyLevel, 0.1f),
        row(Modulator, "nVPulse", "Value Pulse", "Math", Common | AnyLevel, 0.1f),
        row(Modulator, "nDifferentiator", "Differentiator", "Math", Common | AnyLevel, 0.1f),
        row(Modulator, "nMultiplier", "Multiplier", "Math", Common | AnyLevel, 0.1f),
        row(Modulator, "bClk", "Clock", "MIDI", Common | SupportsGlobalLevels, 0.1f),
        row(Modulator, "nAdder", "Adder", "Math", Common | AnyLevel, 0.1f),

        // MIDI players.
        row(MidiPlayer, "@MidiLayerGroupFilter", "Group Filtering", "Filtering", DataOnly2 | SupportsGlobalLevels,
            0.1f),
        row(MidiPlayer, "@MidiStringArticulation", "String Articulation", "Filtering", Common | SupportsGlobalLevels,
            0.1f),
    };
}

} // namespace

// Callers should bind the result by reference. A copy would have rows at other addresses than the
// ones the factories and the find functions hand out.
const std::vector<ModuleTableRow>& moduleTable()
{
    // The language runs this initialisation once even when several threads arrive together; the
    // others wait for it to end. Should buildTable() throw, for lack of memory say, the table
    // counts as not built and the next call tries again.
    static const std::vector<ModuleTableRow> table = buildTable();
    return table;
}

// A linear scan over all kinds, comparing whole identifiers with case: "@gain" doesn't find
// "@Gain". The cost grows with the table, so callers that need a row repeatedly do better to keep
// the pointer, which stays valid as long as the table does.
const ModuleTableRow* findModuleRow(std::string_view id)
{
    // The loop variable must remain a reference: the address returned is that of the row in the
    // table, while a copy would be gone when the function returns.
    for (const ModuleTableRow& entry : moduleTable())
        if (entry.info.id == id)
            return &entry;
    // An unknown identifier is an ordinary outcome, and PluginFactory turns this null into a
    // refused attachment.
    return nullptr;
}

// The descriptor is part of its row, so the pointer lives as long as the table and the caller must
// not delete it.
const ZntPluginInfo* findModuleInfo(std::string_view id)
{
    const ModuleTableRow* entry = findModuleRow(id);
    // The test has to come first, since forming the address of a member through a null row is
    // undefined.
    return entry != nullptr ? &entry->info : nullptr;
}

const char* moduleKindName(ModuleKind kind)
{
    // There is no default branch, so compilers that check switches over enumerations can warn when
    // a new kind is added without a name here.
    switch (kind)
    {
    // The article is part of the text because it varies with the word ("an effect", "a utility"),
    // which lets a message insert the result as it is.
    case ModuleKind::Oscillator: return "an oscillator";
    case ModuleKind::Effect: return "an effect";
    case ModuleKind::Modulator: return "a modulator";
    case ModuleKind::Utility: return "a utility";
    case ModuleKind::MidiPlayer: return "a MIDI player";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer,
    // so the result is never null.
    return "a module";
}

} // namespace Znt
