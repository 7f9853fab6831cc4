/*
 * Times a feedback phaser on a noise block and a forward and inverse FFT pair on a single frame,
 * each in its own loop. Processors and input are built before the loop, and both report the time
 * of one stereo frame.
 */
#include "JucePhaseAndFrequencyBenchmarks.h"

#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

#include "JuceEffectsBenchmarks.h"

void benchmarkJucePhaser(benchmark::State& state)
{
    juce::dsp::Phaser<float> phaser;
    phaser.setRate(1.0f);
    phaser.setDepth(0.5f);
    phaser.setCentreFrequency(1000.0f);
    phaser.setFeedback(0.46f);
    phaser.setMix(0.5f);
    phaser.prepare({static_cast<double>(state.range(0)), static_cast<juce::uint32>(juceBenchBlockSize), 2});
    const auto source = juceNoiseBlock();
    juce::AudioBuffer<float> block(2, juceBenchBlockSize);
    for (auto _ : state)
    {
        // The phaser works in place, so without this copy each iteration would process the output
        // of the one before.
        block.makeCopyOf(source, true);
        juce::dsp::AudioBlock<float> audio(block);
        phaser.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        juceBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchmarkJuceSpectralFrames(benchmark::State& state)
{
    constexpr int points = 2048;
    // The argument is the order, not the size: 2 to the power 11 is 2048, so it must change
    // together with points.
    const juce::dsp::FFT fft(11);
    std::vector<juce::dsp::Complex<float>> frame(points), spectrum(points);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (auto& x : frame)
        x = {uniform(random), 0.0f};
    for (auto _ : state)
    {
        fft.perform(frame.data(), spectrum.data(), false);
        // The inverse writes back into frame and JUCE scales it by 1 / size, so the next iteration
        // starts from the same signal, rounding apart, and its level neither grows nor fades.
        fft.perform(spectrum.data(), frame.data(), true);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // One frame pair every 2048 / 3 samples per channel: 2048 / 6 stereo frames.
    state.counters["per_sample"] =
        benchmark::Counter(points / 6.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
