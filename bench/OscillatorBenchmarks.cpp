#include "JuceOscillatorBenchmarks.h"

#include "modules/oscillators/BrevoOsc.h"
#include "modules/oscillators/VireoOsc.h"
#include "modules/oscillators/WavetableOsc.h"
#include "framework/json/Serializable.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// The engine's oscillators as modules, one note (middle C) of one voice per block,
// adding into a stereo block: the wavetable voice at each oversampling factor and
// interpolation (four unison lanes, all audible), Brevo's four oscillators and
// Vireo's two oscillators with their filters, beside JUCE's table-lookup sine in the
// same program. "per_sample" is the time of one stereo sample.
namespace {

using Znt::Osc::WavetableOsc;

template <class Module>
void runOscillator(benchmark::State& state, Module& module)
{
    std::vector<float> left(oscillatorBenchBlockSize), right(oscillatorBenchBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    module.start();
    module.setProcessingLevel(0);
    module.rebuildVoices(false, true);
    module.noteOn(0, 60, 100);
    for (auto _ : state)
    {
        module.controlBlockTick();
        module.renderReplacing(outputs, outputs, 0, oscillatorBenchBlockSize);
        benchmark::DoNotOptimize(outputs[0]);
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        oscillatorBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    module.stop();
}

// A full-size set (128 rows of 2048 samples, 12 tables per octave) of a bright
// waveform, built once for every wavetable run.
std::shared_ptr<const Znt::Osc::WavetableSet> benchmarkSet()
{
    static const auto set = [] {
        auto rows = std::make_shared<Znt::Osc::WavetableSet>();
        std::vector<float> frame(2048);
        for (int r = 0; r < 128; ++r)
        {
            for (std::size_t i = 0; i < frame.size(); ++i)
            {
                const double phase = static_cast<double>(i) / 2048.0;
                frame[i] = static_cast<float>((2.0 * phase - 1.0) * (r / 127.0) +
                                              std::sin(2.0 * std::numbers::pi * phase) * (1.0 - r / 127.0));
            }
            auto definition = std::make_unique<Znt::Osc::WavetableDefinition>(2048, 1024, 0);
            definition->setBandLimited(true, false);
            definition->setOptions(12, true, true, true);
            definition->setFromSamples(frame.data(), 2048);
            definition->rebuildTables();
            rows->push_back(std::move(definition));
        }
        return std::shared_ptr<const Znt::Osc::WavetableSet>(std::move(rows));
    }();
    return set;
}

void benchmarkWavetableVoice(benchmark::State& state)
{
    WavetableOsc oscillator(nullptr, "Bench");
    picojson::value settings;
    Tamber::parseJson(settings, R"({"oversampleAmount":)" + std::to_string(state.range(0)) + R"(,"interpolation":)" +
                                    std::to_string(state.range(1)) + "}");
    oscillator.getSettings()->setState(settings);
    oscillator.installWavetableSet(benchmarkSet());
    for (int lane = 0; lane < WavetableOsc::numLanes; ++lane)
        oscillator.setParameter(WavetableOsc::Volume1 + lane, 1.0f);
    oscillator.setParameter(WavetableOsc::Index, 0.5f);
    state.SetLabel("factor " + std::to_string(1 << state.range(0)) + ", interpolation " +
                   std::to_string(state.range(1)));
    runOscillator(state, oscillator);
}

void benchmarkBrevoOscillator(benchmark::State& state)
{
    Znt::Osc::BrevoOsc oscillator(nullptr, "Bench");
    for (int k = 0; k < Znt::Osc::BrevoOsc::numOscillators; ++k)
        oscillator.setParameter(Znt::Osc::BrevoOsc::Level1 + k, 0.5f);
    runOscillator(state, oscillator);
}

void benchmarkVireoOscillator(benchmark::State& state)
{
    Znt::Osc::VireoOsc oscillator(nullptr, "Bench");
    picojson::value settings;
    Tamber::parseJson(settings, R"({"oversampleAmount":)" + std::to_string(state.range(0)) + "}");
    oscillator.getSettings()->setState(settings);
    state.SetLabel("factor " + std::to_string(1 << state.range(0)));
    runOscillator(state, oscillator);
}

} // namespace

BENCHMARK(benchmarkWavetableVoice)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});
BENCHMARK(benchmarkBrevoOscillator);
BENCHMARK(benchmarkJuceOscillator);
BENCHMARK(benchmarkVireoOscillator)->Arg(0)->Arg(1)->Arg(2);
