#pragma once

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// One timing loop for the engine's modules: one global voice, one stereo block of
// noise per iteration, processed in place or, when asked, into outputs of their own.
// "per_sample" is the time of one stereo sample.
template <class Module>
void runModuleBenchmark(benchmark::State& state, Module& module, int blockSize, bool separateOutputs = false)
{
    std::vector<float> sourceLeft(static_cast<std::size_t>(blockSize)),
        sourceRight(static_cast<std::size_t>(blockSize));
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int i = 0; i < blockSize; ++i)
    {
        sourceLeft[static_cast<std::size_t>(i)] = uniform(random);
        sourceRight[static_cast<std::size_t>(i)] = uniform(random);
    }
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(static_cast<std::size_t>(blockSize));
    std::vector<float> outLeft(left.size()), outRight(right.size());
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    float** destination = separateOutputs ? outputs : inputs;
    module.start();
    module.setProcessingLevel(1);
    module.rebuildVoices(false, true);
    for (auto _ : state)
    {
        left = sourceLeft;
        right = sourceRight;
        module.controlBlockTick();
        module.renderReplacing(inputs, destination, 0, blockSize);
        benchmark::DoNotOptimize(destination[0]);
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    module.stop();
}
