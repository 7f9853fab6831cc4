#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "JuceEffectsBenchmarks.h"
#include "dsplib/core/kxStreamInfo.h"

// The library side of the effect benchmarks: one effect over stereo noise blocks of
// juceBenchBlockSize frames at the rate state.range(0). The "per_sample" counter is the
// time of one stereo frame.

template <class Effect>
using Configure = void (*)(Effect&);

// Runs the effect over a stereo noise block: two seconds to settle its glides and
// crossfades, then timed.
template <class Effect>
void benchmarkEffect(benchmark::State& state, Configure<Effect> configure)
{
    constexpr int blockSize = juceBenchBlockSize;
    Fenn::Q7M::kxStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = blockSize;
    info.updateDerived();
    Effect effect(nullptr, nullptr);
    effect.setStreamInfo(&info);
    configure(effect);

    std::vector<float> source(2 * blockSize);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (auto& v : source)
        v = uniform(random);
    std::vector<float> left(blockSize), right(blockSize);
    float* channels[2] = {left.data(), right.data()};
    auto processBlock = [&] {
        std::copy_n(source.begin(), blockSize, left.begin());
        std::copy_n(source.begin() + blockSize, blockSize, right.begin());
        std::uint64_t flags = 0;
        effect.process(channels, channels, blockSize, &flags, 0);
    };

    const int settle = static_cast<int>(2 * state.range(0) / blockSize);
    for (int i = 0; i < settle; ++i)
        processBlock();
    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
