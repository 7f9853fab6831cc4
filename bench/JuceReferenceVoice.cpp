/*
 * Renders held notes as separate mono voices that add into one stereo mix. Each voice is prepared
 * and given its note before timing starts; a block then goes through saws, filter and envelope in
 * the voice's own buffer. The mix is cleared before the voices run, since they only add to it.
 */
#include "JuceReferenceVoice.h"
#include "ReferenceVoiceParts.h"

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
        parts.prepareSaws(oscillatorCount, spec);
        parts.prepareShaping(spec);
    }

    void noteOn(float hz) { parts.noteOn(hz); }

    /** Adds the voice's next n samples to both channels of mix. */
    void render(juce::AudioBuffer<float>& mix, int n)
    {
        juce::dsp::AudioBlock<float> block(voiceBuffer);
        // A view of voiceBuffer, not a copy, so n must not exceed the blockSize given to the
        // constructor.
        auto part = block.getSubBlock(0, static_cast<size_t>(n));
        parts.sumSaws(part, oscillatorBuffer);
        parts.filter.process(juce::dsp::ProcessContextReplacing<float>(part));
        // Shapes the samples the filter has just written through part, so it belongs after the
        // filter and before the adds.
        parts.envelope.applyEnvelopeToBuffer(voiceBuffer, 0, n);
        mix.addFrom(0, 0, voiceBuffer, 0, 0, n);
        mix.addFrom(1, 0, voiceBuffer, 0, 0, n);
    }

private:
    ReferenceVoiceParts parts;
    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> oscillatorBuffer;
};

} // namespace

void benchmarkJuceReferenceVoices(benchmark::State& state)
{
    const auto numVoices = static_cast<int>(state.range(0));
    const auto numOscillators = static_cast<int>(state.range(1));
    std::vector<std::unique_ptr<ReferenceVoice>> voices;
    for (int v = 0; v < numVoices; ++v)
    {
        voices.push_back(std::make_unique<ReferenceVoice>(44100.0, instrumentBenchBlockSize, numOscillators));
        // Notes rise by whole tones from 48: the eighth voice gets 48 + 2 * 7 = 62.
        voices.back()->noteOn(static_cast<float>(juce::MidiMessage::getMidiNoteInHertz(48 + 2 * v)));
    }
    juce::AudioBuffer<float> mix(2, instrumentBenchBlockSize);
    for (auto _ : state)
    {
        mix.clear();
        for (auto& voice : voices)
            voice->render(mix, instrumentBenchBlockSize);
        benchmark::DoNotOptimize(mix.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.SetLabel("the saws summed into the ladder (24 dB low-pass) and the ADSR, all at 44.1 kHz");
    // With 8 voices an iteration counts 8 * 512 = 4096 samples, and the inverted rate gives the
    // time for one.
    state.counters["per_voice_sample"] =
        benchmark::Counter(numVoices * instrumentBenchBlockSize,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
