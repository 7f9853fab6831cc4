#include "JuceReferenceVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace {

class ReferenceVoice
{
public:
    ReferenceVoice(double sampleRate, int blockSize, int oscillatorCount)
        : voiceBuffer(1, blockSize), oscillatorBuffer(1, blockSize)
    {
        const juce::dsp::ProcessSpec spec{sampleRate, static_cast<juce::uint32>(blockSize), 1};
        for (int k = 0; k < oscillatorCount; ++k)
        {
            oscillators.push_back(std::make_unique<juce::dsp::Oscillator<float>>(
                [](float x) { return x / juce::MathConstants<float>::pi; }, 128));
            oscillators.back()->prepare(spec);
        }
        filter.prepare(spec);
        filter.setMode(juce::dsp::LadderFilterMode::LPF24);
        filter.setCutoffFrequencyHz(2000.0f);
        filter.setResonance(0.3f);
        envelope.setSampleRate(sampleRate);
        envelope.setParameters({0.01f, 0.2f, 0.7f, 0.3f});
    }

    void noteOn(float hz)
    {
        // The oscillators spread over a few cents, as a stack of detuned saws.
        for (std::size_t k = 0; k < oscillators.size(); ++k)
            oscillators[k]->setFrequency(hz * (1.0f + 0.001f * static_cast<float>(k)), true);
        envelope.noteOn();
    }

    /** Adds the voice's next n samples to both channels of mix. */
    void render(juce::AudioBuffer<float>& mix, int n)
    {
        juce::dsp::AudioBlock<float> block(voiceBuffer);
        auto part = block.getSubBlock(0, static_cast<size_t>(n));
        const juce::dsp::ProcessContextReplacing<float> context(part);
        oscillators.front()->process(context);
        for (std::size_t k = 1; k < oscillators.size(); ++k)
        {
            juce::dsp::AudioBlock<float> scratch(oscillatorBuffer);
            auto other = scratch.getSubBlock(0, static_cast<size_t>(n));
            oscillators[k]->process(juce::dsp::ProcessContextReplacing<float>(other));
            part.add(other);
        }
        filter.process(context);
        envelope.applyEnvelopeToBuffer(voiceBuffer, 0, n);
        mix.addFrom(0, 0, voiceBuffer, 0, 0, n);
        mix.addFrom(1, 0, voiceBuffer, 0, 0, n);
    }

private:
    std::vector<std::unique_ptr<juce::dsp::Oscillator<float>>> oscillators;
    juce::dsp::LadderFilter<float> filter;
    juce::ADSR envelope;
    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> oscillatorBuffer;
};

} // namespace

void benchmarkJuceReferenceVoices(benchmark::State& state)
{
    const auto numVoices = static_cast<int>(state.range(0));
    const auto numOscillators = static_cast<int>(state.range(1));
    std::vector<std::unique_ptr<ReferenceVoice>> voices;
    for (int v = 0; v < numVoices; ++v) {
        voices.push_back(std::make_unique<ReferenceVoice>(44100.0, instrumentBenchBlockSize, numOscillators));
        voices.back()->noteOn(static_cast<float>(juce::MidiMessage::getMidiNoteInHertz(48 + 2 * v)));
    }
    juce::AudioBuffer<float> mix(2, instrumentBenchBlockSize);
    for (auto _ : state) {
        mix.clear();
        for (auto& voice : voices)
            voice->render(mix, instrumentBenchBlockSize);
        benchmark::DoNotOptimize(mix.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.SetLabel("the saws summed into the ladder (24 dB low-pass) and the ADSR, all at 44.1 kHz");
    state.counters["per_voice_sample"] = benchmark::Counter(numVoices * instrumentBenchBlockSize,
                                                            benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
