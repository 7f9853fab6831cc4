#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// What every reference voice plays, at whatever rates its parts run: detuned table saws,
// the 24 dB ladder at 2 kHz and the ADSR, set up in one place so that the plain and the
// oversampled references stay the same voice.
struct ReferenceVoiceParts
{
    std::vector<std::unique_ptr<juce::dsp::Oscillator<float>>> oscillators;
    juce::dsp::LadderFilter<float> filter;
    juce::ADSR envelope;

    void prepareSaws(int count, const juce::dsp::ProcessSpec& spec)
    {
        for (int k = 0; k < count; ++k)
        {
            oscillators.push_back(std::make_unique<juce::dsp::Oscillator<float>>(
                [](float x) { return x / juce::MathConstants<float>::pi; }, 128));
            oscillators.back()->prepare(spec);
        }
    }

    void prepareShaping(const juce::dsp::ProcessSpec& spec)
    {
        filter.prepare(spec);
        filter.setMode(juce::dsp::LadderFilterMode::LPF24);
        filter.setCutoffFrequencyHz(2000.0f);
        filter.setResonance(0.3f);
        envelope.setSampleRate(spec.sampleRate);
        envelope.setParameters({0.01f, 0.2f, 0.7f, 0.3f});
    }

    void noteOn(float hz)
    {
        // The oscillators spread over a few cents, as a stack of detuned saws.
        for (std::size_t k = 0; k < oscillators.size(); ++k)
            oscillators[k]->setFrequency(hz * (1.0f + 0.001f * static_cast<float>(k)), true);
        envelope.noteOn();
    }

    /** The saws summed into block, the scratch buffer holding each one after the first. */
    void sumSaws(juce::dsp::AudioBlock<float>& block, juce::AudioBuffer<float>& scratchBuffer)
    {
        oscillators.front()->process(juce::dsp::ProcessContextReplacing<float>(block));
        for (std::size_t k = 1; k < oscillators.size(); ++k)
        {
            juce::dsp::AudioBlock<float> scratch(scratchBuffer);
            auto other = scratch.getSubBlock(0, block.getNumSamples());
            oscillators[k]->process(juce::dsp::ProcessContextReplacing<float>(other));
            block.add(other);
        }
    }
};
