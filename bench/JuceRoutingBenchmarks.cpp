/*
 * Splits stereo blocks into bands one sample at a time. The lowest band overwrites the input
 * block, while the others go to buffers allocated before the run. The filters live outside the
 * per-block callback, so their state carries on from block to block.
 */
#include "JuceRoutingBenchmarks.h"

#include "JuceModuleBenchmarks.h"
#include "JuceModuleBlocks.h"

#include <vector>

void benchmarkJuceLinkwitzRiley2Bands(benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec{static_cast<double>(state.range(0)),
                                      static_cast<juce::uint32>(moduleBenchBlockSize), 2};
    juce::dsp::LinkwitzRileyFilter<float> split;
    split.prepare(spec);
    split.setCutoffFrequency(3550.0f);
    juce::AudioBuffer<float> high(2, moduleBenchBlockSize);
    runJuceStereoBlocks(state, moduleBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        for (int c = 0; c < 2; ++c)
        {
            float* low = block.getWritePointer(c);
            float* upper = high.getWritePointer(c);
            // The input is passed by value, so low[i] can be both the source and the low output.
            for (int i = 0; i < moduleBenchBlockSize; ++i)
                split.processSample(c, low[i], low[i], upper[i]);
        }
        // Nothing else reads the high band; handing over its address keeps the compiler from
        // dropping the work.
        benchmark::DoNotOptimize(high.getReadPointer(1));
    });
}

void benchmarkJuceLinkwitzRiley3Bands(benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec{static_cast<double>(state.range(0)),
                                      static_cast<juce::uint32>(moduleBenchBlockSize), 2};
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
    for (auto* filter : {&lowSplit, &highSplit, &lowAllpass})
        filter->prepare(spec);
    lowSplit.setCutoffFrequency(300.0f);
    highSplit.setCutoffFrequency(3000.0f);
    // Must equal highSplit's cutoff: that split turns the phase of the mid and high bands as an
    // allpass at 3 kHz does, and the low band needs the same turn to sum flat with them.
    lowAllpass.setCutoffFrequency(3000.0f);
    lowAllpass.setType(juce::dsp::LinkwitzRileyFilterType::allpass);
    juce::AudioBuffer<float> mid(2, moduleBenchBlockSize), high(2, moduleBenchBlockSize);
    runJuceStereoBlocks(state, moduleBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        for (int c = 0; c < 2; ++c)
        {
            float* low = block.getWritePointer(c);
            float* middle = mid.getWritePointer(c);
            float* upper = high.getWritePointer(c);
            for (int i = 0; i < moduleBenchBlockSize; ++i)
            {
                // rest is all that lies above the 300 Hz split and only feeds the second one.
                float lower = 0.0f, rest = 0.0f;
                lowSplit.processSample(c, low[i], lower, rest);
                highSplit.processSample(c, rest, middle[i], upper[i]);
                low[i] = lowAllpass.processSample(c, lower);
            }
        }
        benchmark::DoNotOptimize(mid.getReadPointer(1));
        benchmark::DoNotOptimize(high.getReadPointer(1));
    });
}
