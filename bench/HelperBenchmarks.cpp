// Cost of the library's shared blocks beside JUCE's: a 2048-point complex FFT, the
// saturation ladder per sample, and one random value. The ladder's "per_sample"
// counter is the time of one sample in a mono block of 512.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "JuceHelperBenchmarks.h"
#include "dspblocks/fft/Fft.h"
#include "dspblocks/fft/OverlapFFT.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/filters/SaturationLadderFilter.h"

namespace {

using namespace Fenn::Q7M;

// The same interleaved frame transformed each iteration (a forward transform costs
// the same whatever the values).
void benchmarkComplexFFT(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    // Interleaved real and imaginary parts take two floats a point, so 2048 points need 4096
    // values.
    const auto source = benchNoise(2 * n);
    auto frame = source;
    for (auto _ : state)
    {
        // The transform overwrites its input, so without this copy each pass would transform the
        // previous result. The copy runs inside the timed loop and counts towards the reported
        // time.
        frame = source;
        complexFFT(frame.data(), static_cast<int>(n), false);
        // Letting the pointer escape and then clobbering memory forces the results to be written,
        // so the compiler cannot drop the work as unused.
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void benchmarkSplitFft(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const auto re = benchNoise(n);
    const auto im = benchNoise(n);
    std::vector<float> outRe(n), outIm(n);
    // Obtained once ahead of the loop, so that only the transform itself is timed.
    const auto fft = Tamber::Dsp::Fft::forSize(n);
    for (auto _ : state)
    {
        // Input and output are separate arrays, so nothing has to be restored between passes, and
        // this time includes no copy, unlike benchmarkComplexFFT.
        Tamber::Dsp::Fft::transform(fft, re.data(), im.data(), outRe.data(), outIm.data(), false);
        benchmark::DoNotOptimize(outRe.data());
        benchmark::ClobberMemory();
    }
}

void benchmarkLadder(benchmark::State& state)
{
    SaturationLadderFilter ladder(44100.0f);
    // The cutoff is passed as the cube of frequency over sample rate: 1000 / 44100 is about
    // 0.0227, which cubed gives about 1.17e-5.
    ladder.setCutoff(std::pow(1000.0f / 44100.0f, 3.0f));
    ladder.setResonance(0.5f);
    ladder.setDrive(0.5f);
    ladder.requestModel(SaturationLadderFilter::Overdrive);
    ladder.updateMode();
    ladder.updateModel();
    const auto source = benchNoise(juceHelperBlockSize);
    std::vector<float> block(juceHelperBlockSize);
    for (auto _ : state)
    {
        // Runs once a block within the timing, so its cost is spread over the 512 samples.
        ladder.updateMode();
        for (int i = 0; i < juceHelperBlockSize; ++i)
            block[static_cast<std::size_t>(i)] = ladder.process(source[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // The rate flag scales 512 by the iteration count and divides by the elapsed time; the invert
    // flag turns that into seconds per sample. A block taking 5.12 microseconds reads as 10 ns.
    state.counters["per_sample"] = benchmark::Counter(
        juceHelperBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchmarkRandomBipolar(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(randomBipolar());
}

void benchmarkFillRandomBipolar(benchmark::State& state)
{
    std::vector<float> block(juceHelperBlockSize);
    for (auto _ : state)
    {
        fillRandomBipolar(block.data(), juceHelperBlockSize);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Dividing by the block length makes this comparable with the iteration time of
    // benchmarkRandomBipolar, which draws one value per pass.
    state.counters["per_value"] = benchmark::Counter(
        juceHelperBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The lambda runs while statics are initialised, which registers the benchmarks without a macro
// for each; the bool exists only to trigger it.
[[maybe_unused]] const bool registered = [] {
    // Arg supplies what the function reads as state.range(0), and ArgName labels it in the printed
    // name.
    benchmark::RegisterBenchmark("ComplexFFT/Fenn::Q7M::complexFFT", benchmarkComplexFFT)->Arg(2048)->ArgName("points");
    benchmark::RegisterBenchmark("ComplexFFT/Tamber::Dsp::Fft::transform", benchmarkSplitFft)
        ->Arg(2048)
        ->ArgName("points");
    benchmark::RegisterBenchmark("ComplexFFT/juce::dsp::FFT", benchmarkJuceFft)->Arg(2048)->ArgName("points");
    benchmark::RegisterBenchmark("Ladder/Fenn::Q7M::SaturationLadderFilter", benchmarkLadder);
    benchmark::RegisterBenchmark("Ladder/juce::dsp::LadderFilter", benchmarkJuceLadderFilter);
    benchmark::RegisterBenchmark("Random/Fenn::Q7M::randomBipolar", benchmarkRandomBipolar);
    benchmark::RegisterBenchmark("Random/Fenn::Q7M::fillRandomBipolar", benchmarkFillRandomBipolar);
    benchmark::RegisterBenchmark("Random/juce::Random", benchmarkJuceRandom);
    return true;
}();

} // namespace
