#pragma once

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

// One timing loop for JUCE processors beside the engine's modules: one stereo block
// of noise of blockSize samples per iteration, processed in place by process (block).
// "per_sample" is the time of one stereo sample.
template <class Process>
void runJuceStereoBlocks(benchmark::State& state, int blockSize, Process&& process)
{
    juce::AudioBuffer<float> source(2, blockSize), block(2, blockSize);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample(c, i, uniform(random));
    for (auto _ : state)
    {
        block.makeCopyOf(source, true);
        process(block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
