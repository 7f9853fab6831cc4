/*
 * Times a ladder filter run at twice the stream's rate. A block is doubled by writing every input
 * sample twice, filtered in place at double length, then brought back to one sample per pair by a
 * short half-band decimator. The ladder and the two decimators outlive the blocks, so their
 * history runs on across block borders.
 */
#include "JuceMatchedPoleFilterReferences.h"

#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace {

/** 2:1 decimation by the half-band low-pass 9, 0, −44, 0, 208, 346, 208, 0, −44, 0, 9 (over
    692), computing only its non-zero taps, as a plain loop: JUCE's half-band stages are
    far longer. */
class ShortHalfbandDecimator
{
public:
    /** One output from two consecutive inputs (first in time first). */
    float process(float first, float second) noexcept
    {
        // Eight slots cover the furthest look back of 5, and the mask wraps a negative index: 2 -
        // 5 becomes 5.
        position = (position + 1) & mask;
        firsts[position] = first;
        seconds[position] = second;
        const auto a = [this](int back) { return firsts[(position - back) & mask]; };
        // The newest second input waits three more calls before it is used: the centre tap lies
        // five fast samples behind first, which is the later half of the pair three back. The
        // weights add up to 1, so a steady level passes unchanged.
        return (0.013005780f * (a(0) + a(5)) - 0.063583814f * (a(1) + a(4))) + 0.30057803f * (a(2) + a(3)) +
               0.5f * seconds[(position - 3) & mask];
    }

private:
    static constexpr int mask = 7;
    std::array<float, 8> firsts{};
    std::array<float, 8> seconds{};
    int position = 0;
};

} // namespace

void benchmarkJuceHeldLadder2x(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    juce::dsp::LadderFilter<float> ladder;
    ladder.prepare({2.0 * rate, static_cast<juce::uint32>(2 * juceBenchBlockSize), 2});
    ladder.setMode(juce::dsp::LadderFilterMode::LPF12);
    ladder.setCutoffFrequencyHz(392.0f);
    ladder.setResonance(0.5f);
    ladder.setDrive(1.0f);
    juce::AudioBuffer<float> doubled(2, 2 * juceBenchBlockSize);
    std::array<ShortHalfbandDecimator, 2> decimators;
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* in = block.getReadPointer(channel);
            float* up = doubled.getWritePointer(channel);
            for (int i = 0; i < juceBenchBlockSize; ++i)
                up[2 * i] = up[2 * i + 1] = in[i];
        }
        juce::dsp::AudioBlock<float> fast(doubled);
        ladder.process(juce::dsp::ProcessContextReplacing<float>(fast));
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* up = doubled.getReadPointer(channel);
            float* out = block.getWritePointer(channel);
            for (int i = 0; i < juceBenchBlockSize; ++i)
                out[i] = decimators[static_cast<std::size_t>(channel)].process(up[2 * i], up[2 * i + 1]);
        }
    });
}
