// Cost per sample of the library's filter blocks beside JUCE's nearest processors, all
// on one mono block of 512 samples of noise at 44.1 kHz: the state-variable filter (low-
// pass, 1 kHz), the analog ladder (LP4 with Overdrive, 1 kHz, resonance and drive 0.5,
// cutoff smoothed per sample) and the band splitter (both bands at 1 kHz). The
// "per_sample" counter is the time of one sample. The DJ filter runs stereo (low-pass at
// 1094 Hz, its knob at 0.25, settled) beside the same JUCE filter on two channels:
// there "per_sample" is one stereo sample.

#include <benchmark/benchmark.h>

#include <vector>

#include "JuceFilterBenchmarks.h"
#include "JuceHelperBenchmarks.h"
#include "dspblocks/filters/AnalogLadderFilter.h"
#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/filters/DJFilter.h"
#include "dspblocks/filters/TptStateVariableFilter.h"

namespace {

using namespace Fenn::Q7M;

void countPerSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(
        juceHelperBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchmarkStateVariableFilter(benchmark::State& state)
{
    TptStateVariableFilter svf;
    svf.init(44100.0f);
    svf.setCutoffQ(1000.0f, 1.05f);
    const auto source = benchNoise(juceHelperBlockSize);
    std::vector<float> block(juceHelperBlockSize);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = svf.process(source[i])[FilterOutputs::LowPass2];
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countPerSample(state);
}

void benchmarkAnalogLadder(benchmark::State& state)
{
    AnalogLadderFilter ladder;
    ladder.setSampleTime(1.0f / 44100.0f);
    const float x = 1000.0f / 44100.0f;
    ladder.setCutoff(x * x * x);
    ladder.setResonance(0.5f);
    ladder.setDrive(0.5f);
    const auto source = benchNoise(juceHelperBlockSize);
    std::vector<float> block(juceHelperBlockSize);
    for (auto _ : state)
    {
        ladder.updateTypeCoefficients();
        ladder.updateSaturationGains();
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = ladder.processSaturated(source[i]);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countPerSample(state);
}

void benchmarkBandSplitter(benchmark::State& state)
{
    BandSplitter splitter;
    splitter.setCutoff(2.0 * 1000.0 / 44100.0);
    const auto source = benchNoise(juceHelperBlockSize);
    std::vector<float> low(juceHelperBlockSize), high(juceHelperBlockSize);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < source.size(); ++i)
        {
            const auto bands = splitter.process(source[i]);
            low[i] = static_cast<float>(bands.low);
            high[i] = static_cast<float>(bands.high);
        }
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
        benchmark::ClobberMemory();
    }
    countPerSample(state);
}

void benchmarkDJFilter(benchmark::State& state)
{
    DJFilter filter;
    filter.setSampleRate(44100.0f);
    filter.setPosition(0.25f);
    const auto source = benchNoise(juceHelperBlockSize);
    std::vector<float> left(juceHelperBlockSize), right(juceHelperBlockSize);
    const float* in[2] = {source.data(), source.data()};
    float* out[2] = {left.data(), right.data()};
    // Past the ramp and the crossfade: the steady cost of a turned knob.
    for (int i = 0; i < 44100 / juceHelperBlockSize; ++i)
        filter.process(in, out, juceHelperBlockSize);
    for (auto _ : state)
    {
        filter.process(in, out, juceHelperBlockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    countPerSample(state);
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("StateVariable/Fenn::Q7M::TptStateVariableFilter", benchmarkStateVariableFilter);
    benchmark::RegisterBenchmark("StateVariable/juce::dsp::StateVariableTPTFilter", benchmarkJuceStateVariableFilter);
    benchmark::RegisterBenchmark("AnalogLadder/Fenn::Q7M::AnalogLadderFilter", benchmarkAnalogLadder);
    benchmark::RegisterBenchmark("AnalogLadder/juce::dsp::LadderFilter", benchmarkJuceLadderFilter);
    benchmark::RegisterBenchmark("Crossover/Fenn::Q7M::BandSplitter", benchmarkBandSplitter);
    benchmark::RegisterBenchmark("Crossover/juce::dsp::LinkwitzRileyFilter", benchmarkJuceLinkwitzRiley);
    benchmark::RegisterBenchmark("DJFilter/Fenn::Q7M::DJFilter", benchmarkDJFilter);
    benchmark::RegisterBenchmark("DJFilter/juce::dsp::StateVariableTPTFilter", benchmarkJuceStereoStateVariableFilter);
    return true;
}();

} // namespace
