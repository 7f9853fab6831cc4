#include "JuceMatchedVintageFilterReferences.h"

#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/** 2:1 decimation by the two polyphase branches of an allpass half-band (JUCE has none that
    only decimates): the even input through one first-order allpass, the odd input of the
    frame before through the other, summed (the zero-stuffed input carries half the level). */
class AllpassHalfbandDecimator
{
public:
    float process(float even, float odd) noexcept
    {
        return evenBranch.process(even) + oddBranch.process(delayedOdd.exchange(odd));
    }

private:
    struct Section
    {
        float coefficient;
        float x1 = 0.0f, y1 = 0.0f;
        // y[n] = c·(x[n] − y[n−1]) + x[n−1], at the decimated rate.
        float process(float x) noexcept
        {
            const float y = coefficient * (x - y1) + x1;
            x1 = x;
            y1 = y;
            return y;
        }
    };
    struct Delay
    {
        float held = 0.0f;
        float exchange(float x) noexcept
        {
            const float out = held;
            held = x;
            return out;
        }
    };
    Section evenBranch{0.1544f};
    Section oddBranch{0.6082f};
    Delay delayedOdd;
};

} // namespace

void prepareDrivenLadder(juce::dsp::LadderFilter<float>& ladder, double rate, int frames)
{
    ladder.prepare({rate, static_cast<juce::uint32>(frames), 2});
    ladder.setMode(juce::dsp::LadderFilterMode::LPF24);
    ladder.setCutoffFrequencyHz(640.0f);
    ladder.setResonance(0.5f);
    ladder.setDrive(1.0f);
}

void benchmarkJuceOversampledLadder(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    // The module's control period: the envelope and the LFO move the cutoff every 0.5 ms.
    const int period = std::max(1, static_cast<int>(0.0005 * rate + 0.5));
    juce::SmoothedValue<float> gain;
    gain.reset(rate, 0.02);
    gain.setCurrentAndTargetValue(1.0f);
    juce::dsp::LadderFilter<float> ladder;
    prepareDrivenLadder(ladder, 2.0 * rate, 2 * juceBenchBlockSize);
    juce::AudioBuffer<float> doubled(2, 2 * juceBenchBlockSize);
    std::array<AllpassHalfbandDecimator, 2> decimators;
    juce::dsp::FirstOrderTPTFilter<float> dcBlocker;
    dcBlocker.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    dcBlocker.setCutoffFrequency(24.0f);
    dcBlocker.prepare(referenceSpec(state, 2));
    // The envelope follower: a one-pole on the sum of the channels, its mean square taken
    // over each period and followed at the attack or release rate.
    const float detectorCoefficient = static_cast<float>(3000.0 / rate);
    const float attack = 1.0f - std::exp(-std::exp(4.0f - 0.6f) * 0.001f);
    const float release = 1.0f - std::exp(-std::exp(4.0f - 1.5f) * 0.001f);
    // At the module's defaults the envelope and the LFO have no depth: the cutoff stays.
    const float envelopeDepth = 0.0f;
    const float lfoDepth = 0.0f;
    const float lfoStep = static_cast<float>(2.0 * 0.3 * period / rate);
    float detector = 0.0f, sumOfSquares = 0.0f, envelope = 1e-4f, lfoPhase = 0.0f;
    int countdown = 1;
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        float* left = block.getWritePointer(0);
        float* right = block.getWritePointer(1);
        float* upLeft = doubled.getWritePointer(0);
        float* upRight = doubled.getWritePointer(1);
        int start = 0;
        while (start < juceBenchBlockSize)
        {
            if (--countdown == 0)
            {
                countdown = period;
                const float mean = sumOfSquares / static_cast<float>(period);
                envelope += (mean - envelope) * (mean > envelope ? attack : release);
                sumOfSquares = static_cast<float>(period) * 1e-4f;
                lfoPhase += lfoStep;
                if (lfoPhase > 1.0f)
                    lfoPhase -= 2.0f;
                const float sweep =
                    (std::log(envelope) + 9.21f) * envelopeDepth + lfoDepth * lfoPhase * (1.0f - std::abs(lfoPhase));
                ladder.setCutoffFrequencyHz(std::min(20000.0f, 640.0f * std::exp(sweep)));
            }
            const int end = std::min(juceBenchBlockSize, start + countdown);
            for (int i = start; i < end; ++i)
            {
                const float u = left[i] + right[i] - detector;
                detector += u * detectorCoefficient;
                sumOfSquares += u * u;
                upLeft[2 * i] = left[i];
                upRight[2 * i] = right[i];
                upLeft[2 * i + 1] = 0.0f;
                upRight[2 * i + 1] = 0.0f;
            }
            countdown -= end - start - 1;
            juce::dsp::AudioBlock<float> fast(doubled);
            auto part = fast.getSubBlock(static_cast<size_t>(2 * start), static_cast<size_t>(2 * (end - start)));
            ladder.process(juce::dsp::ProcessContextReplacing<float>(part));
            for (int i = start; i < end; ++i)
            {
                const float g = gain.getNextValue();
                left[i] = g * dcBlocker.processSample(0, decimators[0].process(upLeft[2 * i], upLeft[2 * i + 1]));
                right[i] = g * dcBlocker.processSample(1, decimators[1].process(upRight[2 * i], upRight[2 * i + 1]));
            }
            start = end;
        }
    });
}
