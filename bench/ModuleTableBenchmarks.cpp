// Every built row of the module table beside the JUCE processor nearest to its work,
// in one run: each module made by identifier as a preset makes it, at its defaults,
// global (per voice with a note held when it has no global level), ticked every
// control block of 128 frames as the engine runs it, on stereo noise in blocks of
// 512 frames at 44.1 kHz. "per_sample" is the time of one stereo frame.
//
// The rows are the table's: every row a family lists (so has a creator) is timed,
// whatever its kind. What a module needs besides the noise it gets: a MIDI player takes
// a chord every half second (note-offs half-way) and has the events it queues taken as
// a layer takes them; a sidechain gain follows a sidechain compressor keyed by louder noise,
// which runs while the modules settle and leaves its gains for the timed blocks, so the
// row times the gain alone.
//
// Benchmarks are named "Module/<identifier>/<reference>" and "Juce/<reference>";
// scripts/bench pairs them into the table of ratios. A row that has no entry below
// is still timed, with "-" for its reference.

#include "JuceReferenceBenchmarks.h"

#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/ModuleStage.h"
#include "modules/all/ModuleFamilies.h"
#include "modules/effects/dynamics/SidechainGainEffect.h"
#include "tests/prints/ModuleMidiPlayback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int blockSize = 512;
constexpr int controlBlock = 128;
constexpr int settleBlocks = 2 * 44100 / blockSize;

// The JUCE processor each module is set beside: the one doing the nearest work, or, where
// no one JUCE processor does a module's work, a reference built from JUCE's parts with the
// module's lines, voices, taps, filters and modulators (JuceMatchedReferences.h).
// Containers (the parallel chain, the FX bus, the mid-side processor), the analysis
// modules, the MIDI players and the panel preset have none.
const std::map<std::string, std::string>& nearestReferences()
{
    static const std::map<std::string, std::string> references{
        // The engine's own effects.
        {"@Gain", "dsp::Gain"},
        {"@Mono", "dsp::Panner"},
        {"@Pan", "dsp::Panner"},
        {"@VLDRV", "dsp::Oversampling 2x + tanh"},
        {"@Limiter", "dsp::Limiter"},
        {"@NLLimiter", "dsp::Limiter"},
        {"@VLLMT", "dsp::Limiter"},
        {"@Delay", "dsp::DelayLine damped echo"},
        {"@SVF", "dsp::StateVariableTPTFilter"},
        {"@SVF2", "dsp::StateVariableTPTFilter"},
        {"@SH101F", "dsp::LadderFilter 2x held noisy"},
        {"@VLMFVA1", "dsp::LadderFilter"},
        {"@VLMFSVF", "dsp::StateVariableTPTFilter"},
        {"@VLMFKorg35", "dsp::LadderFilter"},
        {"@VLMFTarrow", "dsp::LadderFilter"},
        {"@VLMFDiode", "dsp::LadderFilter"},
        {"@TRF0", "dsp::IIR x1"},
        {"@TRF", "dsp::IIR x2"},
        {"@KELF", "dsp::LadderFilter"},
        {"@OTAF", "dsp::StateVariableTPTFilter x2 2x"},
        {"@RCSMPL", "dsp::FirstOrderTPTFilter"},
        {"@2PLP", "dsp::IIR x1"},
        {"@2ZHP", "dsp::IIR x1"},
        {"@XPANDF", "dsp::LadderFilter 2x held"},
        {"@Formant", "dsp::IIR x5"},
        {"@Compressor", "dsp::Compressor"},
        // The sidechain compressor's detector and gain computer on its key; the gain
        // that follows it applies gains as a gliding gain does.
        {"@SidechainCompressor", "dsp::Compressor"},
        {"@SidechainGain", "dsp::Gain"},
        {"@OVERB", "dsp::DelayLine FDN x16"},
        {"@NMDVB", "dsp::Reverb"},
        {"@WaveFolder", "dsp::WaveShaper fold"},
        {"@DriveShaper", "dsp::WaveShaper"},
        {"@SampleAndHoldFX", "dsp::WaveShaper"},
        {"@GranularShifter", "dsp::DelayLine"},
        {"@Granulator", "dsp::DelayLine"},
        {"@Waveguide", "dsp::DelayLine loop"},
        {"@Slowdown", "dsp::DelayLine varispeed"},
        {"@RotarySpeaker", "dsp::DelayLine rotary bands"},
        // Routing: the crossovers split as JUCE's Linkwitz-Riley filters do (the four
        // bands beside JUCE's three, the nearest it has); a send is a gain into a bus.
        {"@Crossover2", "dsp::LinkwitzRileyFilter x1"},
        {"@Crossover", "dsp::LinkwitzRileyFilter x3"},
        {"@Crossover4", "dsp::LinkwitzRileyFilter x3"},
        {"@BusSend", "dsp::Gain"},
        // Oscillators, each playing one held note.
        {"@WTOSC", "dsp::Oscillator"},
        {"@Vireo", "dsp::Oscillator x6 + SVF + ladder"},
        {"@BrevoOsc", "dsp::Oscillator"},
        // The library's effects behind the bridge.
        {"@Q7AmpSimulator", "dsp::IIR shaper chain"},
        {"@Q7AutoTune", "pitch voice x1"},
        {"@Q7Chorus", "dsp::Chorus"},
        {"@Q7Compressor", "dsp::Compressor"},
        {"@Q7DattorroReverb", "dsp::Reverb"},
        {"@Q7DattorroReverbSimplified", "dsp::Reverb"},
        {"@Q7Decimator", "dsp::FirstOrderTPTFilter + bit crusher"},
        {"@Q7DeEsser", "dsp::Compressor"},
        {"@Q7Delay", "dsp::DelayLine"},
        {"@Q7DiffuserDelay", "dsp::DelayLine"},
        {"@Q7DiffusorDelayMKII", "dsp::DelayLine"},
        {"@Q7DigitalDistortion", "dsp::FirstOrderTPTFilter x4 + bit crusher"},
        {"@Q7DimensionChorus", "dsp::Chorus"},
        {"@Q7DiodeClip", "dsp::IIR x4 + diode square"},
        {"@Q7Distortion", "dsp::WaveShaper tanh"},
        {"@Q7DJDelay", "dsp::DelayLine compressed echo"},
        {"@Q7DoubleVibrato", "dsp::DelayLine double vibrato"},
        {"@Q7Dyn3Compressor", "dsp::Compressor metered"},
        {"@Q7DynamicDelay", "dsp::DelayLine ducking echo"},
        {"@Q7EconomyReverb", "dsp::Reverb"},
        {"@Q7Enhancer", "dsp::IIR shaper chain"},
        {"@Q7Ensemble", "dsp::Chorus"},
        {"@Q7Expander", "dsp::NoiseGate"},
        {"@Q7FilterTapDelay", "dsp::DelayLine 8 filtered taps"},
        {"@Q7FinalDelay", "dsp::DelayLine"},
        {"@Q7Flanger", "dsp::Chorus"},
        {"@Q7FrequencyShifter", "dsp::IIR x6"},
        {"@Q7FuzzWah", "dsp::IIR shaper chain"},
        {"@Q7Gate", "dsp::NoiseGate"},
        {"@Q7GrainCloud", "dsp::DelayLine grains x2"},
        {"@Q7GraphicEQ", "dsp::IIR x10"},
        {"@Q7HalfSpeed", "dsp::DelayLine"},
        {"@Q7HarmonicEQ", "dsp::IIR x6"},
        {"@Q7JunoChorus", "dsp::Chorus"},
        {"@Q7KillEQ", "dsp::IIR x3"},
        {"@Q7Maximizer", "dsp::Limiter"},
        {"@Q7ModReverb", "dsp::Reverb"},
        {"@Q7MultiChorus", "dsp::DelayLine chorus x4"},
        {"@Q7MultiTapDelay", "dsp::DelayLine"},
        {"@Q7NoiseGate", "dsp::NoiseGate"},
        {"@Q7NonLinearReverb", "dsp::Reverb"},
        {"@Q7ParametricEQ", "dsp::IIR x6"},
        {"@Q7Phaser", "dsp::Phaser"},
        {"@Q7PitchShift", "dsp::FFT frames"},
        {"@Q7PitchShifter", "dsp::DelayLine"},
        {"@Q7ProfiledDistortion", "dsp::Oversampling 2x + tanh"},
        {"@Q7ProfiledEQ", "dsp::IIR x6"},
        {"@Q7Pumper", "dsp::Gain"},
        {"@Q7RotarySpeaker", "dsp::DelayLine rotary cabinet"},
        {"@Q7SafetyLimiter", "dsp::Limiter"},
        {"@Q7Spectral", "dsp::FFT frames"},
        {"@Q7SpringReverb", "dsp::Reverb"},
        {"@Q7StereoPanTrim", "dsp::Panner"},
        {"@Q7StereoReverb", "dsp::Reverb"},
        {"@Q7StereoReverbSimplified", "dsp::Reverb"},
        {"@Q7StereoWidth", "dsp::LinkwitzRileyFilter x3"},
        {"@Q7Stutter", "dsp::DelayLine stutter voices"},
        {"@Q7TalkBox", "dsp::IIR x10"},
        {"@Q7TapeDelay", "dsp::DelayLine tape echo"},
        {"@Q7ThreeBandEQ", "dsp::IIR x3"},
        {"@Q7TimbraMKII", "dsp::IIR shaper chain"},
        {"@Q7Transient", "dsp::Compressor"},
        {"@Q7TubeDrive", "dsp::Oversampling 2x + tanh"},
        {"@Q7ValveDelay", "dsp::DelayLine"},
        {"@Q7VintageChorus", "dsp::Chorus"},
        {"@Q7VintageFilter", "dsp::LadderFilter 2x"},
        {"@Q7VintageFlanger", "dsp::Chorus"},
        {"@Q7VintagePhaser", "dsp::Phaser"},
        {"@Q7VintageTremolo", "dsp::Gain"},
        {"@Q7Vinyl", "dsp::IIR shaper chain"},
        {"@Q7VinylNoise", "dsp::IIR x10 noise bed"},
        {"@Q7VocalDoubler", "dsp::DelayLine doubles x4"},
        {"@Q7VocalHarmonizer", "pitch voice x4 + dsp::IIR x3"},
        {"@Q7Vocoder", "dsp::IIR x10"},
        {"@Q7VolumeMods", "dsp::Oscillator x4 tremolo"},
        {"@Q7Zest", "dsp::IIR x3"},
        // Modulators: LFOs beside a JUCE LFO, the envelope beside JUCE's ADSR, and the
        // modulators of control values beside a smoothed control value.
        {"lLFX", "dsp::Oscillator LFO"},
        {"LorenzLfo", "dsp::Oscillator LFO"},
        {"RosslerLfo", "dsp::Oscillator LFO"},
        {"@ADSRxt", "ADSR"},
        {"lMAC", "SmoothedValue"},
        {"@SMO", "SmoothedValue"},
        {"lInterp", "SmoothedValue"},
        {"nValueMapper", "SmoothedValue"},
        {"nAdder", "SmoothedValue"},
        {"nMultiplier", "SmoothedValue"},
        {"nDifferentiator", "SmoothedValue"},
        {"nVPulse", "SmoothedValue"},
        {"nVSelector", "SmoothedValue"},
        {"nPAft", "SmoothedValue"},
        {"bClk", "SmoothedValue"},
        {"lFreeDrawStepper", "dsp::Oscillator LFO"},
        {"lSNAP", "SmoothedValue"},
        {"@ModMatrixSlot", "SmoothedValue"},
    };
    return references;
}

std::string referenceOf(const std::string& id)
{
    const auto& references = nearestReferences();
    const auto found = references.find(id);
    return found != references.end() ? found->second : "-";
}

// Stereo noise of one block and a half: the second block reads from the middle.
std::vector<float> noise(unsigned seed, float level)
{
    std::vector<float> source(2 * blockSize);
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    for (float& sample : source)
        sample = uniform(random);
    return source;
}

// One module ticked and rendered over a block of the source, in control blocks.
void renderBlock(Znt::ZntPlugin& module, const std::vector<float>& source, std::vector<float>& left,
                 std::vector<float>& right)
{
    std::copy_n(source.begin(), blockSize, left.begin());
    std::copy_n(source.begin() + blockSize, blockSize, right.begin());
    float* channels[2] = {left.data(), right.data()};
    for (int offset = 0; offset < blockSize; offset += controlBlock)
    {
        module.controlBlockTick();
        module.renderReplacing(channels, channels, offset, controlBlock);
    }
}

// One module of the row on a stage of its own, over the same noise as the JUCE side.
void benchmarkRow(benchmark::State& state, const Znt::ModuleTableRow* row)
{
    Znt::Testing::ModuleStage stage(controlBlock);
    Znt::ZntPlugin* module = stage.add(*row, "Bench");
    if (module == nullptr)
    {
        state.SkipWithError("the row made no module");
        return;
    }
    Znt::Testing::ModuleStage::play(*module);

    // The key of a sidechain gain: a compressor on louder noise, rendered while settling.
    Znt::ZntPlugin* key = nullptr;
    if (auto* gain = dynamic_cast<Znt::SidechainGainEffect*>(module))
    {
        const Znt::ModuleTableRow* keyRow = Znt::findModuleRow("@SidechainCompressor");
        key = keyRow != nullptr ? stage.add(*keyRow, "Key") : nullptr;
        if (key == nullptr)
        {
            state.SkipWithError("no sidechain compressor to follow");
            return;
        }
        Znt::Testing::ModuleStage::play(*key);
        gain->setSource(key->getUID());
        if (gain->getSource() == nullptr)
        {
            state.SkipWithError("the gain did not link to its key");
            return;
        }
    }
    auto* player = dynamic_cast<Znt::ZntMidiPlayer*>(module);

    const std::vector<float> source = noise(1, 0.5f);
    const std::vector<float> keySource = noise(2, 0.9f);
    std::vector<float> left(blockSize), right(blockSize);
    int b = 0;
    const auto processBlock = [&] {
        if (player != nullptr)
            ModuleMidiPlayback::playMidi(*player, b++, blockSize);
        renderBlock(*module, source, left, right);
    };
    for (int i = 0; i < settleBlocks; ++i)
    {
        if (key != nullptr)
            renderBlock(*key, keySource, left, right);
        processBlock();
    }
    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Znt::registerModuleFamilies(*Znt::PluginFactory::getInstance());

    // Each reference carries what it computes as its label, for the table's legend.
    for (const JuceReference& reference : juceReferences())
        benchmark::RegisterBenchmark((std::string("Juce/") + reference.name).c_str(),
                                     [](benchmark::State& state, const JuceReference* timed) {
                                         timed->run(state);
                                         state.SetLabel(timed->setting);
                                     },
                                     &reference)
            ->Arg(44100);
    for (const Znt::ModuleTableRow& row : Znt::moduleTable())
    {
        if (!Znt::PluginFactory::getInstance()->hasCreator(row))
            continue;
        const std::string name = "Module/" + row.info.id + "/" + referenceOf(row.info.id);
        benchmark::RegisterBenchmark(name.c_str(), benchmarkRow, &row);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
