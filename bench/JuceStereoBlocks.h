#pragma once

#include <array>
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include "JuceEffectsBenchmarks.h"

// The JUCE side of the effect benchmarks: a processor over the shared stereo noise block
// at the rate state.range(0).

/** Stereo blocks of juceBenchBlockSize frames at the benchmark's rate. */
inline juce::dsp::ProcessSpec specFor(const benchmark::State& state)
{
    return {static_cast<double>(state.range(0)), static_cast<juce::uint32>(juceBenchBlockSize), 2};
}

/** The "per_sample" counter: the time of one stereo frame. */
inline void reportPerSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(
        juceBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The block size and the rate of the row (its first argument), for `channels` channels. */
inline juce::dsp::ProcessSpec referenceSpec(const benchmark::State& state, int channels = 1)
{
    return {static_cast<double>(state.range(0)), static_cast<juce::uint32>(juceBenchBlockSize),
            static_cast<juce::uint32>(channels)};
}

/** A first-order filter of the type at hz for each of `channels` channels, prepared. */
inline juce::dsp::FirstOrderTPTFilter<float> onePoles(const benchmark::State& state, int channels,
                                                      juce::dsp::FirstOrderTPTFilterType type, float hz)
{
    juce::dsp::FirstOrderTPTFilter<float> filter;
    filter.setType(type);
    filter.setCutoffFrequency(hz);
    filter.prepare(referenceSpec(state, channels));
    return filter;
}

/** Runs `process` over copies of the noise block: once for two seconds to settle, then timed. */
template <class Process>
void runBlocks(benchmark::State& state, Process&& process)
{
    const auto source = juceNoiseBlock();
    juce::AudioBuffer<float> block(2, juceBenchBlockSize);
    const int settle = static_cast<int>(2 * state.range(0) / juceBenchBlockSize);
    for (int i = 0; i < settle; ++i)
    {
        block.makeCopyOf(source, true);
        process(block);
    }
    for (auto _ : state)
    {
        block.makeCopyOf(source, true);
        process(block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

/** Runs frame (left, right) on every stereo frame of the noise blocks, as runBlocks does. */
template <class Frame>
void runFrames(benchmark::State& state, Frame&& frame)
{
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        float* left = block.getWritePointer(0);
        float* right = block.getWritePointer(1);
        for (int i = 0; i < juceBenchBlockSize; ++i)
            frame(left[i], right[i]);
    });
}

/** One IIR section per channel, as JUCE's equalisers run them. */
using JuceStereoSection =
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

/** Runs the sections in series over the noise blocks, as runBlocks does. */
template <std::size_t N>
void runChain(benchmark::State& state, std::array<JuceStereoSection, N>& sections)
{
    for (auto& section : sections)
        section.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        for (auto& section : sections)
            section.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
