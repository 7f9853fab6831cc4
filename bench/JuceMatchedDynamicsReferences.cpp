/*
 * Times JUCE's compressor with level metering on its input and output. Each block is metered,
 * compressed in place and metered again, so the first metering has to come before the process
 * call. The meter windows and peaks persist across blocks and are read once at the end.
 */
#include "JuceMatchedDynamicsReferences.h"
#include "JuceEffectsBenchmarks.h"
#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The mean square of the last 0.7 s of a signal with its held maximum, as a level meter
// keeps it: a running sum in double, summed afresh from the window at each turn.
class MeterWindow
{
public:
    // About 30,870 samples at 44.1 kHz. They start at zero, so until the window has filled once,
    // the mean counts the remainder as silence.
    explicit MeterWindow(double rate) : samples(static_cast<std::size_t>(0.7 * rate), 0.0f) {}

    void add(float x) noexcept
    {
        const float old = samples[position];
        // Swaps the oldest square for the newest, which makes the update's cost independent of the
        // window's length.
        sum += static_cast<double>(x) * x - static_cast<double>(old) * old;
        samples[position] = x;
        if (++position == samples.size())
        {
            position = 0;
            // Adding and subtracting leaves rounding errors in the running sum; recomputing it
            // once per turn stops them from piling up, at an average cost of one more square per
            // sample.
            double fresh = 0.0;
            for (const float s : samples)
                fresh += static_cast<double>(s) * s;
            sum = fresh;
        }
        held = std::max(held, sum / static_cast<double>(samples.size()));
    }

    double heldMeanSquare() const noexcept { return held; }

private:
    std::vector<float> samples;
    std::size_t position = 0;
    double sum = 0.0;
    double held = 0.0;
};

} // namespace

void benchmarkJuceMeteredCompressor(benchmark::State& state)
{
    juce::dsp::Compressor<float> compressor;
    prepareJuceCompressor(compressor, state);
    const auto rate = static_cast<double>(state.range(0));
    MeterWindow before(rate), after(rate);
    float peaks[4] = {};
    const auto hear = [&](const juce::AudioBuffer<float>& block, MeterWindow& window, float* peak) {
        const float* left = block.getReadPointer(0);
        const float* right = block.getReadPointer(1);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // The window hears the mono mix and the peaks hear each side: samples of 0.5 and -0.5
            // add nothing to the window but raise both peaks to 0.5.
            window.add((left[i] + right[i]) * 0.5f);
            peak[0] = std::max(peak[0], std::abs(left[i]));
            peak[1] = std::max(peak[1], std::abs(right[i]));
        }
    };
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        hear(block, before, peaks);
        juce::dsp::AudioBlock<float> audio(block);
        compressor.process(juce::dsp::ProcessContextReplacing<float>(audio));
        // The input's peaks sit in entries 0 and 1, the output's in 2 and 3.
        hear(block, after, peaks + 2);
    });
    // Using the results here keeps the compiler from dropping the metering as dead code.
    benchmark::DoNotOptimize(before.heldMeanSquare());
    benchmark::DoNotOptimize(after.heldMeanSquare());
    benchmark::DoNotOptimize(peaks);
}
