#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// dsp::Compressor (-20 dB, 2:1, 1 ms, 316 ms) with the further work two of the library
// compressor's modes do, built from its own parts: its ballistics filter and its gain law,
// channel after channel as dsp::Compressor runs. JUCE has neither form, so each is a plain
// loop around those parts.
namespace EqualWork {

/** The compressor's gain law and ballistics, shared by the references below. */
class CompressorParts
{
public:
    CompressorParts(double rate, int blockSize);

    /** The threshold in dB, as dsp::Compressor::setThreshold takes it. */
    void setThreshold(float dB);

protected:
    /** dsp::Compressor's gain for an envelope: 1 below the threshold, else the ratio's power. */
    float gainFor(float envelope) const noexcept
    {
        return envelope < threshold ? 1.0f : std::pow(envelope * thresholdInverse, ratioInverse - 1.0f);
    }

    juce::dsp::BallisticsFilter<float> ballistics;
    float threshold = 0.0f;
    float thresholdInverse = 0.0f;
    float ratioInverse = 0.5f;
};

/** The ballistics hear a key, not the input: the input plus -0.64 x its 250 Hz low-pass and
    0.96 x its 2.5 kHz high-pass (first-order dsp::IIR filters, per channel), as the key
    filters of the library's Peak mode at Low Sens 30 % and High Sens 70 % weigh the bass
    and the treble. The gain then applies to the input. */
class KeyFilteredCompressor : public CompressorParts
{
public:
    KeyFilteredCompressor(double rate, int blockSize);
    void process(juce::AudioBuffer<float>& block) noexcept;

private:
    std::array<juce::dsp::IIR::Filter<float>, 2> low, high;
};

/** A feedback compressor: the ballistics hear each input sample times the gain the channel
    had a sample before, so the gain law sits in the gain's own recursion, as the library's
    Opto mode's knee hears the level already compressed. */
class FeedbackCompressor : public CompressorParts
{
public:
    using CompressorParts::CompressorParts;
    void process(juce::AudioBuffer<float>& block) noexcept;

private:
    float gain[2] = {1.0f, 1.0f};
};

} // namespace EqualWork
