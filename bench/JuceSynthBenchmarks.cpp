/*
 * Times a synthesiser whose voices each add a sine to both channels. All notes start in one
 * untimed block, so the timed blocks get no events and render a steady chord. No note-off is sent,
 * so the voices' release does not run here.
 */
#include "JuceSynthBenchmarks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace {

struct SineSound : juce::SynthesiserSound
{
    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};

struct SineVoice : juce::SynthesiserVoice
{
    bool canPlaySound(juce::SynthesiserSound* sound) override { return dynamic_cast<SineSound*>(sound) != nullptr; }

    void startNote(int note, float velocity, juce::SynthesiserSound*, int) override
    {
        angle = 0.0;
        level = velocity * 0.15;
        tail = 0.0;
        const double hertz = juce::MidiMessage::getMidiNoteInHertz(note);
        // The phase step in radians per sample: note 69 at 44.1 kHz gives 440 / 44100 * 2 pi,
        // about 0.0627.
        delta = hertz / getSampleRate() * juce::MathConstants<double>::twoPi;
    }

    void stopNote(float, bool allowTailOff) override
    {
        if (allowTailOff)
        {
            // A second stop during the release leaves tail as it is, so the fade does not start
            // over.
            if (tail == 0.0)
                tail = 1.0;
        }
        else
        {
            clearCurrentNote();
            delta = 0.0;
        }
    }

    void pitchWheelMoved(int) override {}
    void controllerMoved(int, int) override {}

    void renderNextBlock(juce::AudioBuffer<float>& out, int start, int samples) override
    {
        // A delta of 0 marks a silent voice: it starts so, and both ways of ending a note set it
        // again.
        if (delta == 0.0)
            return;
        for (int i = start; i < start + samples; ++i)
        {
            const auto y = static_cast<float>(std::sin(angle) * level * (tail > 0.0 ? tail : 1.0));
            out.addSample(0, i, y);
            out.addSample(1, i, y);
            angle += delta;
            if (tail > 0.0)
            {
                tail *= 0.99;
                // Falling by 1 % a sample, tail gets here after 528 samples, about 12 ms at 44.1
                // kHz; the voice is then free for another note.
                if (tail <= 0.005)
                {
                    clearCurrentNote();
                    delta = 0.0;
                    break;
                }
            }
        }
    }

    double angle = 0.0, delta = 0.0, level = 0.0, tail = 0.0;
};

} // namespace

void benchmarkJuceSynthesiser(benchmark::State& state)
{
    juce::Synthesiser synth;
    for (int i = 0; i < synthBenchVoices; ++i)
        synth.addVoice(new SineVoice());
    synth.addSound(new SineSound());
    // Has to come before the first note, because startNote divides by this rate.
    synth.setCurrentPlaybackSampleRate(44100.0);
    juce::MidiBuffer notes;
    // As many notes as voices, 30 to 93, so no voice has to be stolen.
    for (int i = 0; i < synthBenchVoices; ++i)
        notes.addEvent(juce::MidiMessage::noteOn(1, 30 + i, 0.8f), 0);
    juce::AudioBuffer<float> block(2, synthBenchBlockSize);
    block.clear();
    synth.renderNextBlock(block, notes, 0, synthBenchBlockSize);
    const juce::MidiBuffer none;
    for (auto _ : state)
    {
        block.clear();
        synth.renderNextBlock(block, none, 0, synthBenchBlockSize);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        synthBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
