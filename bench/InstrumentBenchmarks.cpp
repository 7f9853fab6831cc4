// The instrument's cost per host block: 512 frames at 44.1 kHz through 1, 4 and 8
// layers of 8 and 64 sounding voices, each voice playing the test oscillator with one
// per-voice effect and one envelope. The "realtime" counter is the real-time factor:
// seconds of audio rendered per second of processing.

#include "engine/instrument/KeyboardStateMidiProcessor.h"
#include "engine/instrument/ZntInstrument.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/singletons/Executionner.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int blockFrames = 512;
constexpr double sampleRate = 44100.0;

using Instrument = Tamber::KeyboardStateMidiProcessor<Znt::ZntInstrument>;

void InstrumentBlock(benchmark::State& state)
{
    const auto numLayers = static_cast<int>(state.range(0));
    const auto numVoices = static_cast<int>(state.range(1));
    Znt::Testing::startWithFreshRegistry();
    {
        Znt::PluginEvents hub;
        Znt::Testing::TestProject project;
        project.controlBlockSize = 128;
        project.maxPolyphony = 64;
        project.polyphonyScaling = 1;
        Instrument instrument(&hub, &project, "Instrument");
        instrument.start();
        instrument.makePrimary(true);
        for (int i = 0; i < numLayers; ++i)
        {
            const std::string uid = "L" + std::to_string(i);
            Znt::ZntLayer* layer = instrument.addLayer(uid);
            layer->addOscillator(Znt::Testing::sineId, uid + ".sine");
            layer->addEffect(Znt::Testing::gainId, uid + ".gain")->changeProcessingLevel(0);
            layer->addModulator(Znt::Testing::envelopeId, uid + ".env");
            layer->getLayerSettings().polyphony = numVoices;
            layer->updatePolyphony();
        }

        std::vector<float> left(blockFrames), right(blockFrames);
        float* outputs[2] = {left.data(), right.data()};
        std::vector<VstMidiEvent> notes(static_cast<std::size_t>(numVoices));
        std::vector<VstEvent*> pointers;
        for (int n = 0; n < numVoices; ++n)
        {
            Tamber::makeMidiEvent(notes[static_cast<std::size_t>(n)], 0x90, static_cast<std::uint8_t>(30 + n), 100, 0,
                                  0);
            pointers.push_back(reinterpret_cast<VstEvent*>(&notes[static_cast<std::size_t>(n)]));
        }
        Tamber::MidiEventsSource chord(pointers.data(), static_cast<std::int64_t>(pointers.size()), false);
        instrument.processReplacing(&chord, nullptr, outputs, blockFrames);

        for (auto _ : state)
        {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            instrument.processReplacing(nullptr, nullptr, outputs, blockFrames);
            benchmark::DoNotOptimize(left.data());
        }
        state.counters["realtime"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * blockFrames / sampleRate, benchmark::Counter::kIsRate);
        state.counters["voices"] = static_cast<double>(numLayers * numVoices);
    }
    Tamber::IExecutionner::executeAll(nullptr);
}

} // namespace

BENCHMARK(InstrumentBlock)->ArgsProduct({{1, 4, 8}, {8, 64}})->Unit(benchmark::kMicrosecond);
