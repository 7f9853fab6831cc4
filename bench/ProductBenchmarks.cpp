// The whole product through the plug-in: the built Vantor FX bundle loaded through
// JUCE's VST3 hosting, as a host loads it, reading the demo product's archive.
//
// - "Product/Play/<preset>": every preset of the demo product on a drum pattern in
//   stereo blocks of 512 frames at 44.1 kHz, no notes, parameters left alone (a
//   preset's own LFO runs as it is saved);
// - "Product/Demo Chain/still" with the LFO's depth at 0, "Product/Demo Chain/playing"
//   with a chord every half second and four host parameters automated in every block;
// - "Product/State/save" and ".../restore": the demo chain's state with moved
//   parameters (modules, links, a macro, the host values), saved and restored by a host;
// - "Product/StartUp": a new instance to its first processed block: the engine reads
//   the archive, runs its scripts and builds the initial template;
// - "Product/Demo Chain/first block": the first block of 32 frames after the demo
//   chain's state is loaded (the load itself not timed), what a host starting at small
//   blocks must fit into one block's time.
//
// "realtime_factor" is processing time per second of audio (0.01: one per cent of one
// core); times are wall-clock times.

#include "tools/render/TestSignal.h"
#include "tools/validate/ProductUnderTest.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// The engine logs what it loads; the benchmark's own table says what matters.
class QuietLogger final : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

// The bundle and its data, loaded by main on JUCE's message thread.
const Validate::ProductUnderTest* product = nullptr;

/** An instance with the preset loaded; null (the benchmark skipped) when it cannot be made. */
std::unique_ptr<juce::AudioPluginInstance> instanceWith(benchmark::State& state, const std::string& preset)
{
    auto instance = product->create(sampleRate, blockSize);
    if (instance == nullptr)
    {
        state.SkipWithError("no instance could be made");
        return nullptr;
    }
    const juce::MemoryBlock presetState = product->presetState(preset);
    instance->setStateInformation(presetState.getData(), static_cast<int>(presetState.getSize()));
    return instance;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(64) == name)
            return parameter;
    return nullptr;
}

void reportRealTimeFactor(benchmark::State& state)
{
    state.counters["realtime_factor"] = benchmark::Counter(
        blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Blocks of a ten-second drum pattern, over and over; before timing, two seconds settle
// the glides. With notes and automation, a chord starts every half second and four
// host parameters move in every block, as automation lanes move them.
void play(benchmark::State& state, juce::AudioPluginInstance& instance, bool notesAndAutomation)
{
    const juce::AudioBuffer<float> input = Render::testSignal(Render::SignalKind::Drums, sampleRate, 10.0, 112.0);
    const int inputBlocks = input.getNumSamples() / blockSize;
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    std::vector<juce::AudioProcessorParameter*> lanes;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->isAutomatable())
            lanes.push_back(parameter);

    int b = 0;
    const auto processBlock = [&] {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, input, channel, (b % inputBlocks) * blockSize, blockSize);
        midi.clear();
        if (notesAndAutomation)
        {
            const int note = 48 + (b / 43) % 12;
            for (const int interval : {0, 4, 7})
                if (b % 43 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, note + interval, 0.8f), 0);
                else if (b % 43 == 21)
                    midi.addEvent(juce::MidiMessage::noteOff(1, note + interval), blockSize - 1);
            for (std::size_t lane = 0; lane < 4 && !lanes.empty(); ++lane)
            {
                const std::size_t index = (static_cast<std::size_t>(b) * 4 + lane) % lanes.size();
                lanes[index]->setValue(0.5f +
                                       0.45f * std::sin(0.01f * static_cast<float>(b + 17 * static_cast<int>(index))));
            }
        }
        instance.processBlock(block, midi);
        ++b;
    };
    for (int i = 0; i < static_cast<int>(2.0 * sampleRate) / blockSize; ++i)
        processBlock();
    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    reportRealTimeFactor(state);
}

void benchmarkPreset(benchmark::State& state, std::string preset)
{
    if (auto instance = instanceWith(state, preset))
        play(state, *instance, false);
}

void benchmarkDemoChainStill(benchmark::State& state)
{
    auto instance = instanceWith(state, "Demo Chain");
    if (instance == nullptr)
        return;
    if (auto* depth = parameterNamed(*instance, "LFO Depth"))
        depth->setValue(0.0f);
    play(state, *instance, false);
}

void benchmarkDemoChainPlaying(benchmark::State& state)
{
    if (auto instance = instanceWith(state, "Demo Chain"))
        play(state, *instance, true);
}

// The demo chain with every host parameter moved away from the preset.
std::unique_ptr<juce::AudioPluginInstance> movedDemoChain(benchmark::State& state)
{
    auto instance = instanceWith(state, "Demo Chain");
    if (instance != nullptr)
    {
        int i = 0;
        for (auto* parameter : instance->getParameters())
            if (parameter != instance->getBypassParameter())
                parameter->setValue(0.2f + 0.6f * static_cast<float>(i++ % 7) / 6.0f);
    }
    return instance;
}

void benchmarkStateSave(benchmark::State& state)
{
    auto instance = movedDemoChain(state);
    if (instance == nullptr)
        return;
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        instance->getStateInformation(saved);
        benchmark::DoNotOptimize(saved.getData());
    }
    state.counters["bytes"] = static_cast<double>(saved.getSize());
}

void benchmarkStateRestore(benchmark::State& state)
{
    auto instance = movedDemoChain(state);
    if (instance == nullptr)
        return;
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    auto restored = product->create(sampleRate, blockSize);
    if (restored == nullptr)
    {
        state.SkipWithError("no instance could be made");
        return;
    }
    for (auto _ : state)
        restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
}

void benchmarkStartUp(benchmark::State& state)
{
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        auto instance = product->create(sampleRate, blockSize);
        if (instance == nullptr)
        {
            state.SkipWithError("no instance could be made");
            break;
        }
        block.clear();
        instance->processBlock(block, midi);
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
}

void benchmarkDemoChainFirstBlock(benchmark::State& state)
{
    constexpr int frames = 32;
    auto instance = product->create(sampleRate, frames);
    if (instance == nullptr)
    {
        state.SkipWithError("no instance could be made");
        return;
    }
    const juce::MemoryBlock presetState = product->presetState("Demo Chain");
    juce::AudioBuffer<float> block(2, frames);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        instance->setStateInformation(presetState.getData(), static_cast<int>(presetState.getSize()));
        block.clear();
        state.ResumeTiming();
        instance->processBlock(block, midi);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // This thread becomes JUCE's message thread, as a host's main thread is.
    const juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger logger;
    juce::Logger::setCurrentLogger(&logger);

    const juce::File data = juce::File::createTempFile("vantor-bench-data");
    data.createDirectory();
    juce::File(VANTOR_DATA_ARCHIVE).copyFileTo(data.getChildFile("data.zntz"));
    // "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
    const juce::File bundle =
        juce::File(VANTOR_FX_BUNDLE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    Validate::ProductUnderTest loaded;
    product = &loaded;
    std::string error;
    if (!loaded.load(bundle.getFullPathName().toStdString(), data.getFullPathName().toStdString(), error))
    {
        std::fprintf(stderr, "vantor_bench_product: %s\n", error.c_str());
        data.deleteRecursively();
        return 1;
    }

    for (const std::string& preset : loaded.presets())
        benchmark::RegisterBenchmark(("Product/Play/" + preset).c_str(), benchmarkPreset, preset)->UseRealTime();
    benchmark::RegisterBenchmark("Product/Demo Chain/still", benchmarkDemoChainStill)->UseRealTime();
    benchmark::RegisterBenchmark("Product/Demo Chain/playing", benchmarkDemoChainPlaying)->UseRealTime();
    benchmark::RegisterBenchmark("Product/State/save", benchmarkStateSave)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Product/State/restore", benchmarkStateRestore)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Product/Demo Chain/first block", benchmarkDemoChainFirstBlock)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Product/StartUp", benchmarkStartUp)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    juce::Logger::setCurrentLogger(nullptr);
    data.deleteRecursively();
    return 0;
}
