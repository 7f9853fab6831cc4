// The library's instruments per voice and sample, beside the JUCE reference voice in
// the same run: each instrument made by name in a patch (its voices from the patch's
// pool), eight held notes, one stereo block of 512 frames at 44.1 kHz per iteration.
// "per_voice_sample" is the time of one voice for one sample.

#include "JuceReferenceVoice.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/framework/content/Q7ContentManager.h"
#include "dsplib/framework/patch/Q7MidiRecord.h"
#include "dsplib/framework/patch/Q7Patch.h"
#include "dsplib/framework/patch/Q7StreamManager.h"
#include "dsplib/framework/voices/Q7VoiceManager.h"
#include "dsplib/instruments/fmsynth/FMSynth.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"
#include "dsplib/instruments/vocalcords/VocalCords.h"
#include "dsplib/instruments/zizazodozav/ZizazOdozav.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Fenn::Q7M;

constexpr std::size_t largestVoice = std::max({sizeof(FMSynth::Voice), sizeof(ZizazOdozav::Voice), sizeof(VocalCords::Voice)});

/** A patch with the services its instruments take voices and content from. */
struct PatchHost
{
    PatchHost()
    {
        stream.setSampleRate(44100.0f);
        stream.blockSize = instrumentBenchBlockSize;
        stream.updateDerived();
        streams.prepare(instrumentBenchBlockSize, 2);
        patch = std::make_unique<Q7Patch>(nullptr, &stream, &content, &voices, &streams);
        patch->setStreamInfo(&stream);
    }

    kxStreamInfo stream;
    Q7ContentManager content;
    Q7VoiceManager voices{largestVoice, Q7VoiceManager::maxVoices};
    Q7StreamManager streams;
    std::unique_ptr<Q7Patch> patch;
};

void LibraryInstrument(benchmark::State& state, const char* type)
{
    registerLibraryInstruments(Q7Registry::shared());
    const auto numVoices = static_cast<int>(state.range(0));
    PatchHost host;
    const std::string text = std::string("<Q7Part Type=\"") + type + "\"></Q7Part>";
    if (!host.patch->insertPart(0, text.c_str(), static_cast<std::int32_t>(text.size()))) {
        state.SkipWithError("the instrument is not registered");
        return;
    }
    host.patch->tempoChanged(0);  // the patch takes its new part list at its next audio call
    kxDSP* instrument = host.patch->getPartDSP(0);
    instrument->setStreamInfo(&host.stream);
    for (int v = 0; v < numVoices; ++v) {
        Q7MidiRecord on;
        on.type = Q7MidiRecord::NoteOn;
        on.data1 = static_cast<std::uint8_t>(48 + 2 * v);
        on.data2 = 100;
        on.payload.noteOn = {0, 0.0f, 1.0f};
        instrument->midiEvent(&on);
    }
    std::vector<float> left(instrumentBenchBlockSize), right(instrumentBenchBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        instrument->process(outputs, outputs, instrumentBenchBlockSize, &flags, 0);
    };
    // Past the attacks and scoops.
    for (int i = 0; i < 20; ++i)
        block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_voice_sample"] = benchmark::Counter(numVoices * instrumentBenchBlockSize,
                                                            benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(benchmarkJuceReferenceVoices)->Name("ReferenceVoice/Juce")->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, FMSynth, "FMSynth")->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, ZizazOdozav, "ZizazOdozav")->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, VocalCords, "VocalCords")->Arg(8)->Unit(benchmark::kMicrosecond);
