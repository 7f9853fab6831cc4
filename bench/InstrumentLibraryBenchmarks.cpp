#include "JuceSynthBenchmarks.h"

#include "dsplib/instruments/vyxdemo/Q7VyxSynthDemo.h"
#include "tests/prints/GrantEverything.h"

#include <cstring>
#include <vector>

// The library's demo synth with all 64 voices sounding, one stereo block per iteration,
// beside JUCE's Synthesiser of 64 sine voices in the same program. "per_sample" is the
// time of one stereo sample.
namespace {

using Fenn::Q7M::Q7VyxSynthDemo;

/** A host budget without limits. */
/** The demo with its polyphony opened to every voice (its menu stops at 8). */
struct AllVoicesDemo : Q7VyxSynthDemo
{
    using Q7VyxSynthDemo::Q7VyxSynthDemo;
    void openPolyphony() { polyphony = numVoices; }
};

void BM_VyxSynthDemo64Voices(benchmark::State& state)
{
    Fenn::Q7M::kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = synthBenchBlockSize;
    AllVoicesDemo synth(nullptr, &stream);
    synth.setStreamInfo(&stream);
    synth.setListener(new GrantEverything);
    synth.setParameter(Q7VyxSynthDemo::OutputVolume, 0.3f);
    synth.openPolyphony();
    for (int i = 0; i < synthBenchVoices; ++i)
    {
        Fenn::Q7M::Q7MidiRecord on;
        on.type = Fenn::Q7M::Q7MidiRecord::NoteOn;
        on.data1 = static_cast<std::uint8_t>(30 + i);
        on.data2 = 100;
        synth.midiEvent(&on);
    }
    std::vector<float> left(synthBenchBlockSize), right(synthBenchBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    synth.process(nullptr, outputs, synthBenchBlockSize, nullptr, 0);
    if (synth.getActiveVoiceCount() != synthBenchVoices)
        state.SkipWithError("not every voice sounds");
    for (auto _ : state)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        synth.process(nullptr, outputs, synthBenchBlockSize, nullptr, 0);
        benchmark::DoNotOptimize(outputs[0]);
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        synthBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_JuceSynthesiser64SineVoices(benchmark::State& state)
{
    benchmarkJuceSynthesiser(state);
}

} // namespace

BENCHMARK(BM_VyxSynthDemo64Voices);
BENCHMARK(BM_JuceSynthesiser64SineVoices);
