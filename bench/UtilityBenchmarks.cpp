// The library's utility DSPs of a patch: the mixer fader (with its meters and its RMS
// window) beside JUCE's gain, and the surround panners' cost per six-channel frame,
// with the automatic rotation turning so that the gains are recomputed as they run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "JuceUtilityBenchmarks.h"
#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/utility/Gain.h"
#include "dsplib/effects/utility/StereoSurroundPan.h"
#include "dsplib/effects/utility/SurroundPan.h"

namespace {

using namespace Fenn::Q7M;

void faderUp(Gain& gain)
{
    gain.setParameter(Gain::Vol, 0.85f);
}

template <class Panner>
void turning(Panner& panner)
{
    panner.setParameter(Panner::Auto, 1.0f);
    panner.setParameter(Panner::Rate, 0.7f);
}

// Six channels of noise through a panner; "per_sample" is the time of one 5.1 frame.
template <class Panner>
void benchmarkPanner(benchmark::State& state)
{
    constexpr int blockSize = juceBenchBlockSize;
    kxStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = blockSize;
    info.numInputs = info.numOutputs = 6;
    info.updateDerived();
    Panner panner(nullptr, nullptr);
    panner.setStreamInfo(&info);
    turning(panner);

    std::vector<float> source(6 * blockSize);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (auto& v : source)
        v = uniform(random);
    std::vector<std::vector<float>> buffers(6, std::vector<float>(blockSize));
    float* channels[6];
    for (int c = 0; c < 6; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
    for (auto _ : state)
    {
        for (int c = 0; c < 6; ++c)
            std::copy_n(source.begin() + c * blockSize, blockSize, channels[c]);
        std::uint64_t flags = 0;
        panner.process(channels, channels, blockSize, &flags, 0);
        benchmark::DoNotOptimize(channels[0]);
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Gain/Fenn::Q7M::Gain", benchmarkEffect<Gain>, faderUp)->Arg(44100)->ArgName("rate");
    benchmark::RegisterBenchmark("Gain/juce::dsp::Gain", benchmarkJuceGain)->Arg(44100)->ArgName("rate");
    benchmark::RegisterBenchmark("SurroundPanner/Fenn::Q7M::SurroundPan", benchmarkPanner<SurroundPan>)
        ->Arg(44100)
        ->Arg(96000)
        ->ArgName("rate");
    benchmark::RegisterBenchmark("SurroundPanner/Fenn::Q7M::StereoSurroundPan", benchmarkPanner<StereoSurroundPan>)
        ->Arg(44100)
        ->Arg(96000)
        ->ArgName("rate");
    return true;
}();

} // namespace
