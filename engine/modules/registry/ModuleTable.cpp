#include "engine/modules/registry/ModuleTable.h"

#include "engine/modules/chains/EffectsBus.h"
#include "engine/modules/chains/ParallelEffectChain.h"
#include "engine/modules/filters/ZntButterFilter.h"

#include <cstdint>

namespace Znt {

namespace {

constexpr auto pendingOsc = &moduleNotBuiltYet<ZntOsc>;
constexpr auto pendingEffect = &moduleNotBuiltYet<ZntEffect>;
constexpr auto pendingModulator = &moduleNotBuiltYet<ZntModulator>;
constexpr auto pendingUtility = &moduleNotBuiltYet<ZntUtility>;
constexpr auto pendingMidiPlayer = &moduleNotBuiltYet<ZntMidiPlayer>;

ModuleTableRow row(AnyModuleCreator creator, const char* id, const char* name, const char* category,
                   std::uint32_t flags, float cpuCost, std::int64_t version = 0)
{
    return ModuleTableRow{creator, ZntPluginInfo{id, name, category, flags, version, cpuCost}};
}

// A DSP-library effect behind the bridge: "@Q7" + class name, category "Q7",
// weight 0.1; the display name is the class name unless given.
ModuleTableRow q7(const char* className, const char* displayName = nullptr, std::uint32_t flags = 0x1016)
{
    return row(pendingEffect, (std::string("@Q7") + className).c_str(), displayName != nullptr ? displayName : className,
               "Q7", flags, 0.1f);
}

std::vector<ModuleTableRow> buildTable()
{
    return {
        // Oscillators: per-voice only; the sampler also wants idle calls.
        row(pendingOsc, "@Sampler", "Sampler", "", 0x80a, 0.2f),
        row(pendingOsc, "@WTOSC", "Wavetable Osc", "", 0xa, 0.35f),
        row(pendingOsc, "@Vireo", "Vireo Osc", "", 0xa, 0.35f),
        row(pendingOsc, "@BrevoOsc", "Brevo Osc", "", 0xa, 0.25f),

        // The engine's own effects.
        row(pendingEffect, "@BusSend", "Bus Send", "Routing", 0x3a, 0.1f),
        row(pendingEffect, "@Gain", "Gain", "Utility", 0x3e, 0.1f),
        row(pendingEffect, "@GranularShifter", "GranularShifter", "Utility", 0x3e, 0.1f),
        row(pendingEffect, "@Mono", "Mono", "Utility", 0x3e, 0.1f),
        row(pendingEffect, "@VLDRV", "Vellum Drive", "Distortion", 0x3e, 0.2f),
        row(pendingEffect, "@Limiter", "Limiter", "Dynamics", 0x3e, 0.1f),
        row(pendingEffect, "@NLLimiter", "Non-Linear Limiter", "Dynamics", 0x3e, 0.1f),
        row(pendingEffect, "@VLLMT", "Vellum Limiter", "Dynamics", 0x3e, 0.2f),
        row(pendingEffect, "@Pan", "Pan", "Utility", 0x3e, 0.1f),
        row(pendingEffect, "@RotarySpeaker", "RotarySpeaker", "Effects", 0x1e, 0.1f),
        row(pendingEffect, "@Delay", "Stereo Delay", "Effects", 0x111e, 0.1f, 258),
        row(pendingEffect, "@Granulator", "Granulator", "Effects", 0x111e, 1.0f),
        row(pendingEffect, "@Waveguide", "Waveguide", "Effects", 0x1e, 0.1f),
        row(pendingEffect, "@SVF", "2-pole SVF multi", "Filters\\Multi", 0x1e, 0.1f),
        row(pendingEffect, "@SVF2", "4-pole SVF multi", "Filters\\Multi", 0x1e, 0.1f),
        row(pendingEffect, "@SH101F", "SH101 Filter", "Filters\\LP", 0x1e, 0.25f),
        row(pendingEffect, "@VLMFVA1", "Vellum VA1 Filter", "Filters\\Multi", 0x1e, 0.1f),
        row(pendingEffect, "@VLMFSVF", "Vellum SVF Filter", "Filters\\Multi", 0x1e, 0.25f),
        row(pendingEffect, "@VLMFKorg35", "Vellum Korg35 Filter", "Filters\\Multi", 0x1e, 0.25f),
        row(pendingEffect, "@VLMFTarrow", "Vellum Tarrow Filter", "Filters\\Multi", 0x1e, 0.25f),
        row(pendingEffect, "@VLMFDiode", "Vellum Diode Filter", "Filters\\Multi", 0x1e, 0.25f),
        row(&createModule<ZntButterFilter::ButterFilter12, ZntEffect>, "@TRF0", "Butter -12dB", "Filters\\Multi", 0x1e, 0.1f),
        row(&createModule<ZntButterFilter::ButterFilter24, ZntEffect>, "@TRF", "Butter -24dB", "Filters\\Multi", 0x1e, 0.2f),
        row(pendingEffect, "@KELF", "Driven Low Pass", "Filters\\LP", 0x1e, 0.1f),
        row(pendingEffect, "@OTAF", "Vododar Filter", "Filters\\Multi", 0x1e, 0.25f),
        row(pendingEffect, "@RCSMPL", "RC multi (fast)", "Filters\\Multi", 0x1e, 0.1f),
        row(pendingEffect, "@2PLP", "2-Poles LP", "Filters\\LP", 0x1e, 0.1f),
        row(pendingEffect, "@2ZHP", "2-Zeroes HP", "Filters\\HP", 0x1e, 0.1f),
        row(pendingEffect, "@XPANDF", "XPander Filter", "Filters\\Multi", 0x1e, 0.1f),
        row(pendingEffect, "@Formant", "Formant filter", "Filters\\Others", 0x1e, 0.25f),
        row(&createModule<ParallelEffectChain, ZntEffect>, "@ParallelChain", "FX Group", "Routing", 0x45e, 0.1f),
        row(&createModule<EffectsBus, ZntEffect>, "@FxBus", "FX Bus", "Routing", 0xd4, 0.1f),
        row(pendingEffect, "@Crossover2", "Crossover (2 bands)", "Routing", 0x5e, 0.1f),
        row(pendingEffect, "@Crossover", "Crossover (3 bands)", "Routing", 0x5e, 0.1f),
        row(pendingEffect, "@Crossover4", "Crossover (4 bands)", "Routing", 0x5e, 0.1f),
        row(pendingEffect, "@MSPR", "Mid-Side Processor", "Routing", 0x5e, 0.1f),
        row(pendingEffect, "@Compressor", "Compressor", "Dynamics", 0x1e, 0.1f),
        row(pendingEffect, "@SidechainCompressor", "Sidechain Compressor", "Dynamics", 0x16, 0.1f),
        row(pendingEffect, "@SidechainGain", "Sidechain Gain", "Dynamics", 0x16, 0.1f),
        row(pendingEffect, "@OVERB", "Matrix Reverb", "Reverb", 0x1016, 0.1f),
        row(pendingEffect, "@NMDVB", "NomadReverb", "Reverb", 0x1036, 0.5f),
        row(pendingEffect, "@FXVU", "Vu-Meter", "Utility", 0x236, 0.1f),
        row(pendingEffect, "@ENVFL", "Envelope Follower", "Analysis", 0x236, 0.1f),
        row(pendingEffect, "@RMSEST", "RMS Estimation", "Analysis", 0x236, 0.1f),
        row(pendingEffect, "@ZCEXT", "Zero Crossing Extractor", "Analysis", 0x236, 0.1f),
        row(pendingEffect, "@XTRHPS", "Pitch Detection", "Analysis", 0x236, 0.1f),
        row(pendingEffect, "@SampleAndHoldFX", "Sample And Hold", "Effects", 0x7e, 0.1f),
        row(pendingEffect, "@Slowdown", "Slowdown", "Effects", 0x3e, 0.1f),
        row(pendingEffect, "@WaveFolder", "Wave Folder", "Distortion", 0x3e, 0.1f),
        row(pendingEffect, "@DriveShaper", "Drive Shaper", "Distortion", 0x3e, 0.1f),

        // Effects of the DSP library, through the bridge.
        q7("AmpSimulator"),
        q7("AnimatedReverb", "Animated Reverb", 0x1816),
        q7("AutoTune"),
        q7("Chorus"),
        q7("Compressor"),
        q7("DattorroReverb", "Dattoro Reverb"),
        q7("DattorroReverbSimplified", "Dattoro Reverb (no octaves)"),
        q7("Decimator"),
        q7("DeEsser"),
        q7("Delay"),
        q7("DiffuserDelay", "DiffusorDelay"),
        q7("DiffusorDelayMKII"),
        q7("DigitalDistortion"),
        q7("DimensionChorus"),
        q7("DiodeClip"),
        q7("Distortion"),
        q7("DJDelay"),
        q7("DoubleVibrato"),
        q7("Dyn3Compressor"),
        q7("DynamicDelay"),
        q7("EconomyReverb"),
        q7("Enhancer"),
        q7("Ensemble"),
        q7("Expander"),
        q7("FilterTapDelay"),
        q7("FinalDelay"),
        q7("Flanger"),
        q7("FrequencyShifter"),
        q7("FuzzWah"),
        q7("Gate"),
        q7("GrainCloud"),
        q7("GraphicEQ"),
        q7("HalfSpeed"),
        q7("HarmonicEQ"),
        q7("JunoChorus"),
        q7("KillEQ"),
        q7("Maximizer"),
        q7("ModReverb"),
        q7("MultiChorus"),
        q7("MultiTapDelay"),
        q7("NoiseGate"),
        q7("NonLinearReverb"),
        q7("ParametricEQ"),
        q7("Phaser"),
        q7("PitchShift"),
        q7("PitchShifter", nullptr, 0x1816),
        q7("ProfiledDistortion"),
        q7("ProfiledEQ"),
        q7("Pumper"),
        q7("RotarySpeaker"),
        q7("SafetyLimiter"),
        q7("Spectral"),
        q7("SpringReverb"),
        q7("StereoPanTrim"),
        q7("StereoReverb"),
        q7("StereoReverbSimplified"),
        q7("StereoWidth"),
        q7("Stutter"),
        q7("TalkBox"),
        q7("TapeDelay"),
        q7("ThreeBandEQ"),
        q7("TimbraMKII", nullptr, 0x1816),
        q7("Transient"),
        q7("TubeDrive"),
        q7("ValveDelay"),
        q7("VintageChorus"),
        q7("VintageFilter"),
        q7("VintageFlanger"),
        q7("VintagePhaser"),
        q7("VintageTremolo"),
        q7("Vinyl"),
        q7("VinylNoise"),
        q7("VocalDoubler"),
        q7("VocalHarmonizer"),
        q7("Vocoder"),
        q7("VolumeMods"),
        q7("Zest"),

        // The first nine modulators.
        row(pendingModulator, "lLFX", "LFO (extended)", "LFOs", 0x5e, 0.1f),
        row(pendingModulator, "RosslerLfo", "Rossler LFO", "LFOs", 0x1e, 0.1f),
        row(pendingModulator, "LorenzLfo", "Lorenz LFO", "LFOs", 0x1e, 0.1f),
        row(pendingModulator, "@ADSRxt", "Envelope (extended)", "Envelopes", 0x5e, 0.1f),
        row(pendingModulator, "nPAft", "Poly Pressure", "MIDI", 0x4a, 0.1f),
        row(pendingModulator, "lInterp", "Interpolator", "Math", 0x1e, 0.1f),
        row(pendingModulator, "lFreeDrawStepper", "Freedraw", "LFOs", 0x1e, 0.1f, 1),
        row(pendingModulator, "lMAC", "Macro", "Utility", 0x1e, 0.1f),
        row(pendingModulator, "lSNAP", "Snapshots", "Utility", 0x16, 0.1f),

        // Utilities.
        row(pendingUtility, "lppres", "Panel Preset", "Utility", 0x16, 0.1f),
        row(pendingUtility, "@ModMatrixSlot", "Mod Matrix Slot", "Utility", 0x16, 0.1f),

        // The remaining modulators.
        row(pendingModulator, "@SMO", "Smoother", "Utility", 0x1e, 0.1f),
        row(pendingModulator, "nVSelector", "Output Selector", "Routing", 0x1e, 0.1f),
        row(pendingModulator, "nValueMapper", "Value Mapper", "Routing", 0x1e, 0.1f),
        row(pendingModulator, "nVPulse", "Value Pulse", "Math", 0x1e, 0.1f),
        row(pendingModulator, "nDifferentiator", "Differentiator", "Math", 0x1e, 0.1f),
        row(pendingModulator, "nMultiplier", "Multiplier", "Math", 0x1e, 0.1f),
        row(pendingModulator, "bClk", "Clock", "MIDI", 0x16, 0.1f),
        row(pendingModulator, "nAdder", "Adder", "Math", 0x1e, 0.1f),

        // MIDI players.
        row(pendingMidiPlayer, "@MidiLayerGroupFilter", "Group Filtering", "Filtering", 0x12, 0.1f),
        row(pendingMidiPlayer, "@MidiStringArticulation", "String Articulation", "Filtering", 0x16, 0.1f),
    };
}

template <class B>
void registerWithKind(Tamber::ModuleCreator<B> creator, const ZntPluginInfo* info)
{
    Tamber::GlobalFactory<B>::getInstance()->registerCreator(info->id, creator, info);
}

} // namespace

const std::vector<ModuleTableRow>& moduleTable()
{
    static const std::vector<ModuleTableRow> table = buildTable();
    return table;
}

const ZntPluginInfo* findModuleInfo(std::string_view id)
{
    for (const ModuleTableRow& entry : moduleTable())
        if (entry.info.id == id)
            return &entry.info;
    return nullptr;
}

void registerModules()
{
    for (const ModuleTableRow& entry : moduleTable())
        std::visit([&entry](auto creator) { registerWithKind(creator, &entry.info); }, entry.creator);
}

} // namespace Znt
