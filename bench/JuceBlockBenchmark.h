#pragma once

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include "JuceHelperBenchmarks.h"

/** Times a prepared JUCE dsp processor on one block of juceHelperBlockSize samples of
    noise per iteration, the same noise in every channel; "per_sample" is the time of one
    sample (of all channels). */
template <class Processor>
void runJuceBlockBenchmark(benchmark::State& state, Processor& processor, int channels = 1)
{
    processor.prepare({44100.0, static_cast<juce::uint32>(juceHelperBlockSize), static_cast<juce::uint32>(channels)});
    const auto source = benchNoise(juceHelperBlockSize);
    juce::AudioBuffer<float> block(channels, juceHelperBlockSize);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            block.copyFrom(c, 0, source.data(), juceHelperBlockSize);
        juce::dsp::AudioBlock<float> audio(block);
        processor.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        juceHelperBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
