#pragma once

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include "JuceHelperBenchmarks.h"

/** Times a prepared JUCE dsp processor on one mono block of juceHelperBlockSize samples
    of noise per iteration; "per_sample" is the time of one sample. */
template <class Processor>
void runJuceBlockBenchmark(benchmark::State& state, Processor& processor)
{
    processor.prepare({44100.0, static_cast<juce::uint32>(juceHelperBlockSize), 1});
    const auto source = benchNoise(juceHelperBlockSize);
    juce::AudioBuffer<float> block(1, juceHelperBlockSize);
    for (auto _ : state)
    {
        block.copyFrom(0, 0, source.data(), juceHelperBlockSize);
        juce::dsp::AudioBlock<float> audio(block);
        processor.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        juceHelperBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
