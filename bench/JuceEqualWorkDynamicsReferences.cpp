/*
 * Compresses a two-channel block in place, deriving an envelope and then a gain for every sample.
 * The base class holds the ballistics and threshold set up by its constructor, and the two process
 * loops differ in what they feed the ballistics. Filter, envelope and gain state carry over
 * between calls, so consecutive blocks are treated as one signal.
 */
#include "JuceEqualWorkDynamicsReferences.h"

namespace EqualWork {

CompressorParts::CompressorParts(double rate, int blockSize)
{
    // dsp::Compressor's settings in the equal-work rows, as it passes them to its parts.
    ballistics.setAttackTime(1.0f);
    ballistics.setReleaseTime(316.0f);
    ballistics.prepare({rate, static_cast<juce::uint32>(blockSize), 2});
    setThreshold(-20.0f);
}

void CompressorParts::setThreshold(float dB)
{
    // -20 dB gives a threshold of 0.1 and an inverse of 10, so an envelope of 0.4 gets (0.4 x
    // 10)^(0.5 - 1) = 0.5. Keep dB above -200, where the gain becomes 0 and has no finite inverse.
    threshold = juce::Decibels::decibelsToGain(dB, -200.0f);
    thresholdInverse = 1.0f / threshold;
}

KeyFilteredCompressor::KeyFilteredCompressor(double rate, int blockSize) : CompressorParts(rate, blockSize)
{
    for (int c = 0; c < 2; ++c)
    {
        low[c].coefficients = juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass(rate, 250.0f);
        high[c].coefficients = juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass(rate, 2500.0f);
    }
}

void KeyFilteredCompressor::process(juce::AudioBuffer<float>& block) noexcept
{
    // The filters' states decay into denormals in a silent tail; a JUCE plug-in flushes them.
    const juce::ScopedNoDenormals noDenormals;
    for (int c = 0; c < 2; ++c)
    {
        float* data = block.getWritePointer(c);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float x = data[i];
            // Far below 250 Hz the key tends to 1 - 0.64 = 0.36 of the input, far above 2.5 kHz to
            // 1 + 0.96 = 1.96, so treble is turned down sooner than bass.
            const float key = x - 0.64f * low[c].processSample(x) + 0.96f * high[c].processSample(x);
            data[i] = x * gainFor(ballistics.processSample(c, key));
        }
        low[c].snapToZero();
        high[c].snapToZero();
    }
}

void FeedbackCompressor::process(juce::AudioBuffer<float>& block) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        float* data = block.getWritePointer(c);
        float g = gain[c];
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float x = data[i];
            // The g on the right is still the previous sample's gain; the result replaces it and
            // carries on into the next sample.
            g = gainFor(ballistics.processSample(c, x * g));
            data[i] = x * g;
        }
        gain[c] = g;
    }
}

} // namespace EqualWork
