// The instrument's cost per host block: 512 frames at 44.1 kHz through 1, 4 and 8
// layers of 8 and 64 sounding voices, each voice playing the test oscillator with one
// per-voice effect and one envelope. The "realtime" counter is the real-time factor:
// seconds of audio rendered per second of processing. And the cost of taking a state
// whose module list is long: it must grow with the list, not with its square.

#include "engine/instrument/KeyboardStateMidiProcessor.h"
#include "engine/instrument/ZntInstrument.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/midi/MidiEvents.h"
#include "framework/json/Serializable.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/singletons/Executionner.h"
#include "platform/Alert.h"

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

// Takes every alert without a word.
class QuietAlerts : public Platform::AlertSink
{
public:
    int show(const Platform::AlertRequest&) override { return 0; }
};

// An instrument state whose modulator list holds first entries that make no module (an
// identifier no factory knows, or none at all: each of those is named apart) and then
// envelopes: the whole load, the comparison of what the instrument took with what it
// writes among it, on the thread that loads states.
void InstrumentStateWithALongModuleList(benchmark::State& state)
{
    const auto unmade = static_cast<int>(state.range(0));
    const auto envelopes = static_cast<int>(state.range(1));
    std::string text = R"({"path":"@ZntInstrument","uid":"Instrument","mods":[)";
    for (int i = 0; i < unmade; ++i)
        text += std::string(i % 2 == 0 ? R"({"path":"@NoSuchModule",)" : "{") + R"("uid":"N)" + std::to_string(i) +
                R"("},)";
    for (int i = 0; i < envelopes; ++i)
        text += std::string(i == 0 ? "" : ",") + R"({"path":")" + Znt::Testing::envelopeId + R"(","uid":"E)" +
                std::to_string(i) + R"("})";
    text += "]}";

    Znt::Testing::startWithFreshRegistry();
    {
        // The load names the unknown identifier: its alert goes nowhere here.
        QuietAlerts quiet;
        Platform::setAlertSink(&quiet);
        Znt::PluginEvents hub;
        Znt::Testing::TestProject project;
        project.maxPolyphony = 1;
        Instrument instrument(&hub, &project, "Instrument");
        instrument.start();
        for (auto _ : state)
        {
            picojson::value document;
            std::string error;
            Tamber::Serializable::parseStateText(text, document, error);
            benchmark::DoNotOptimize(instrument.setState(document));
        }
        state.counters["entries"] = static_cast<double>(unmade + envelopes);
        Platform::setAlertSink(nullptr);
    }
    Tamber::IExecutionner::executeAll(nullptr);
}

} // namespace

BENCHMARK(InstrumentStateWithALongModuleList)
    ->Args({5000, 5000})
    ->Args({20000, 5000})
    ->Args({80000, 5000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InstrumentBlock)->ArgsProduct({{1, 4, 8}, {8, 64}})->Unit(benchmark::kMicrosecond);
