// The library's instruments per voice and sample, beside the JUCE reference voice in
// the same run: each instrument made by name in a patch (its voices from the patch's
// pool, granted by a listener without limits), held notes (eight unless said), one
// stereo block of 512 frames at 44.1 kHz per iteration. "per_voice_sample" is the time
// of one voice for one sample. The clones run beside the demo synth: the bass line with
// drive (its one voice), the MiniClone with one voice, four voices and its unison stack
// of three; the J106 with one, eight and 32 voices through chorus I+II, and with its
// arpeggiator playing eight held keys fast with a long release, so that its notes pile up
// to the 32 voices of "Poly" (the steady state the timed blocks run in).
// The drum synthesizer plays one hit at a time: a short kick rendered live (and recorded,
// as a first hit is) and the same kick played back from its hit cache, struck every 48
// blocks (it sounds for about 41 of them); they compare with the reference at one voice.
// The granular synthesizer holds four notes on a ten-second sample with a grain every 5 ms
// (220 samples), each 27828 samples long: 126 grains sound when the next starts, so every
// voice's pool stays full at 127 grains (a full pool would pause new grains), the worst
// case of its grain engine.
// The OBSynth plays eight notes in unison stacks of eight at oversampling x1, x2 and x4:
// "Poly" over stacks of eight allows four stacks, so the last four notes take over and
// their 32 voices sound (osc 1 and osc 2 into the 24 dB filter). Oversampled, its whole
// voice (oscillators, filter, envelopes, LFOs) runs at the higher rate and the voices' mix
// comes down once: beside the reference voice run the same way.
// The Sh101 plays its one voice gated by its LFO ("Lfo" trigger, so every segment is cut
// at the LFO's half cycles) through the lo-fi stage with decimator and bit crusher.
// The sample players play from content in memory: the Sampler eight looped sines from a
// one-region map, the Scratcher its factory pattern of note 60 over a looped sine, struck
// again every 64 blocks (the pattern lasts about 86), the TonewheelOrgan eight keys on 96
// sine wheels with three drawbars out. TestSynth is the library's test instrument.
// Each row says how many oscillators one of its voices plays as set (a lane, an operator,
// a wheel, a partial, a string, a grain; noise is not counted), and the table sets it
// beside the reference voice of as many saws: a quad oscillator 1 is five, the FM bass's
// fundamental, sub-octave, octave and two harmonic operators five, a grain pool 127.
// scripts/bench-table writes the table from the names: every instrument the library
// registers has a row whose name begins with its type (scripts/check-bench-figures).

#include "JuceOversampledReferenceVoice.h"
#include "JuceReferenceVoice.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7StreamManager.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"
#include "dsplib/core/kxObserver.h"
#include "tests/prints/GrantEverything.h"
#include "tests/prints/InstrumentPatchHost.h"
#include "dsplib/instruments/analoguepoly/AnaloguePoly.h"
#include "dsplib/instruments/drumsynth/DrumSynth.h"
#include "dsplib/instruments/electricpiano/ElectricPianoModel.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/fm6/FM6.h"
#include "dsplib/instruments/fmbass/FMBass.h"
#include "dsplib/instruments/fmsynth/FMSynth.h"
#include "dsplib/instruments/granular/GranularSynth.h"
#include "dsplib/instruments/j106/J106.h"
#include "dsplib/instruments/miniclone/MiniClone.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/physicalmodel/PhysicalModel.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"
#include "dsplib/instruments/sampler/Sampler.h"
#include "dsplib/instruments/scratcher/Scratcher.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "dsplib/instruments/testsynth/TestSynth.h"
#include "dsplib/instruments/tonewheelorgan/TonewheelOrgan.h"
#include "dsplib/instruments/vintagebassline/VintageBassline.h"
#include "dsplib/instruments/vocalcords/VocalCords.h"
#include "dsplib/instruments/vyxdemo/Q7VyxSynthDemo.h"
#include "dsplib/instruments/zizazodozav/ZizazOdozav.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Fenn::Q7M;

constexpr std::size_t largestVoice = std::max(
    {sizeof(FMSynth::Voice), sizeof(ZizazOdozav::Voice), sizeof(VocalCords::Voice), sizeof(MiniCloneVoice),
     sizeof(DrumSynth::Voice), sizeof(PhysicalModel::Voice), sizeof(ElectricPianoVoice), sizeof(AnaloguePolyVoice),
     sizeof(DeveroZorozaZ2Voice), sizeof(FM6::FM6Voice), sizeof(Sampler::Voice), sizeof(TestSynth::Voice)});

/** What a run plays: notes held, the voices they sound, parameters set first. */
struct Setup
{
    const char* type;
    int notes;
    int voices;
    /** The oscillators one voice plays (grains, operators, wheels, partials), for the reference voice. */
    int oscillators;
    std::vector<std::pair<std::int32_t, float>> parameters;
    /** Gives the instrument its content, after its stream is set. */
    std::function<void(kxDSP&)> prepare = {};
    float sampleRate = 44100.0f;
    /** The key of the first note; the others follow two semitones apart. */
    int firstNote = 48;
    /** When above 0, the notes are struck again every that many blocks while timed. */
    int restrikeBlocks = 0;
};

/** The benchmarks' patch host: blocks of instrumentBenchBlockSize, room for the largest voice. */
struct PatchHost : InstrumentPatchHost
{
    explicit PatchHost(float rate = 44100.0f) : InstrumentPatchHost(rate, instrumentBenchBlockSize, largestVoice) {}
};

/** The instrument's type name as the run's label, its sounding voices and the oscillators of
    each, for the table (which sets it beside the reference voice of as many oscillators). */
void reportInstrument(benchmark::State& state, const char* type, int voices, int oscillators)
{
    state.SetLabel(type);
    state.counters["voices"] = voices;
    state.counters["oscillators"] = oscillators;
}

void LibraryInstrument(benchmark::State& state, Setup setup)
{
    registerLibraryInstruments(Q7Registry::shared());
    const int numVoices = setup.voices;
    PatchHost host(setup.sampleRate);
    const std::string text = std::string("<Q7Part Type=\"") + setup.type + "\"></Q7Part>";
    if (!host.patch->insertPart(0, text.c_str(), static_cast<std::int32_t>(text.size())))
    {
        state.SkipWithError("the instrument is not registered");
        return;
    }
    host.patch->tempoChanged(0); // the patch takes its new part list at its next audio call
    kxDSP* instrument = host.patch->getPartDSP(0);
    instrument->setListener(new GrantEverything);
    instrument->setStreamInfo(&host.stream);
    for (const auto& [index, value] : setup.parameters)
        instrument->setParameter(index, value);
    if (setup.prepare)
        setup.prepare(*instrument);
    std::vector<float> left(instrumentBenchBlockSize), right(instrumentBenchBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        instrument->process(outputs, outputs, instrumentBenchBlockSize, &flags, 0);
    };
    const auto strike = [&] {
        for (int v = 0; v < setup.notes; ++v)
        {
            Q7MidiRecord on;
            on.type = Q7MidiRecord::NoteOn;
            on.data1 = static_cast<std::uint8_t>(setup.firstNote + 2 * v);
            on.data2 = 100;
            on.payload.noteOn = {0, 0.0f, 1.0f};
            instrument->midiEvent(&on);
        }
    };
    // A changed voice mode takes effect at a block: before the notes.
    block();
    strike();
    // Past the attacks and scoops.
    for (int i = 0; i < 20; ++i)
        block();
    int blocks = 0;
    for (auto _ : state)
    {
        if (setup.restrikeBlocks > 0 && ++blocks % setup.restrikeBlocks == 0)
            strike();
        block();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // Content that did not load, or notes that did not sound, would time silence.
    bool sounded = false;
    for (int i = 0; i < 64 && !sounded; ++i)
    {
        if (setup.restrikeBlocks > 0 && ++blocks % setup.restrikeBlocks == 0)
            strike();
        block();
        sounded = std::any_of(left.begin(), left.end(), [](float x) { return x != 0.0f; });
    }
    if (!sounded)
        state.SkipWithError("the instrument stayed silent");
    reportInstrument(state, setup.type, numVoices, setup.oscillators);
    state.counters["per_voice_sample"] =
        benchmark::Counter(numVoices * instrumentBenchBlockSize,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The drum's content folder in memory: noise bands, cymbals and a kick-only model. */
struct DrumFiles
{
    DrumFiles()
    {
        std::vector<std::int16_t> mono(4096), stereo(2 * 4096);
        std::uint32_t x = 12345u;
        for (auto& v : stereo)
        {
            x = x * 1664525u + 1013904223u;
            v = static_cast<std::int16_t>(x >> 17);
        }
        std::copy(stereo.begin(), stereo.begin() + 4096, mono.begin());
        files.add("/drums/Noises/NoiseBand100Hz.wav", Testing::wav16(mono));
        char name[64];
        for (const char* set : {"NoiseBand", "OP", "RD"})
            for (int b = 0; b < 12; ++b)
            {
                std::snprintf(name, sizeof name, "/drums/Noises/%s%02d.wav", set, b);
                files.add(name, Testing::wav16(stereo, 44100, 2));
            }
        for (int c = 0; c < 7; ++c)
        {
            std::snprintf(name, sizeof name, "/drums/Noises/CY%02d.wav", c);
            files.add(name, Testing::wav16(stereo, 44100, 2));
        }
        // The kick alone, with a short decay.
        files.add("/drums/Kick/Eighty.fdss", "Param 0: 1.0\nParam 3: 0.2\n");
    }

    Testing::MemoryFileSystem files;
};

/** One kick hit after another: live (every hit recorded anew) or from the hit cache. */
void DrumSynthHits(benchmark::State& state, bool cached)
{
    registerLibraryInstruments(Q7Registry::shared());
    DrumFiles drumFiles;
    PatchHost host;
    const std::string text = "<Q7Part Type=\"DrumSynth\"></Q7Part>";
    if (!host.patch->insertPart(0, text.c_str(), static_cast<std::int32_t>(text.size())))
    {
        state.SkipWithError("the instrument is not registered");
        return;
    }
    host.patch->tempoChanged(0);
    auto* drum = static_cast<DrumSynth*>(host.patch->getPartDSP(0));
    drum->setListener(new TestSupport::VoiceBudgetListener);
    drum->setStreamInfo(&host.stream);
    drum->setData(DrumSynth::ContentFolderKey, "/drums", 7);
    drum->idle();

    std::vector<float> left(instrumentBenchBlockSize), right(instrumentBenchBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        drum->process(outputs, outputs, instrumentBenchBlockSize, &flags, 0);
    };
    Q7MidiRecord hit;
    hit.type = Q7MidiRecord::NoteOn;
    hit.data1 = 36;
    hit.data2 = 100;
    hit.payload.noteOn = {0, 0.0f, 1.0f};
    block(); // applies the model idle read
    // The first hit fills the cache.
    drum->midiEvent(&hit);
    for (int i = 0; i < 300; ++i)
        block();
    // Each hit is looked at in the block it starts in: by the end of the run its voice may
    // have ended, as a kick does within the 48 blocks between hits.
    auto playsAsIntended = [&] {
        bool sounding = false;
        for (const Q7Voice* v = drum->firstDrumVoice(); v != nullptr; v = v->nextInUser)
        {
            sounding = true;
            if ((static_cast<const DrumSynth::Voice*>(v)->drum.mode == DrumVoice::Playback) != cached)
                return false;
        }
        return sounding;
    };
    bool asIntended = true;
    int blocks = 0;
    for (auto _ : state)
    {
        const bool hits = blocks++ % 48 == 0;
        if (hits)
        {
            // A parameter set again marks the cache stale: the next hit renders live.
            if (!cached)
                drum->setParameter(DrumSynth::Volume, drum->getParameter(DrumSynth::Volume));
            drum->midiEvent(&hit);
        }
        block();
        if (hits)
            asIntended = asIntended && playsAsIntended();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportInstrument(state, "DrumSynth", 1, 1);
    if (!asIntended)
        state.SkipWithError("the hit did not play as intended");
    state.counters["per_voice_sample"] = benchmark::Counter(
        instrumentBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The plucked string's map in memory: a burst of noise on every key. */
void givePluckMap(kxDSP& instrument)
{
    static Testing::MemoryFileSystem files;
    std::vector<std::int16_t> burst(300);
    std::uint32_t x = 2463534242u;
    for (auto& v : burst)
    {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768);
    }
    files.add("/strings/burst.wav", Testing::wav16(burst));
    files.add("/strings/pluck.sfz", "<region> sample=burst.wav\n");
    instrument.setData(PhysicalModel::Content, "/strings/pluck.sfz", sizeof "/strings/pluck.sfz");
}

// The content below loads while setData runs: the files need to be there only then.
// (A file system in memory is the current one from its making to its end.)

/** The sample map of one looped sine on every key. */
void giveSamplerMap(kxDSP& instrument)
{
    Testing::MemoryFileSystem files;
    files.add("/sampler/sine.wav", InstrumentTests::sineWave(440.0, true));
    files.add("/sampler/sine.sfz", "<region> sample=sine.wav pitch_keycenter=69\n");
    instrument.setData(Sampler::Content, "/sampler/sine.sfz", sizeof "/sampler/sine.sfz");
}

/** The record under the Scratcher's patterns: a looped sine. */
void giveScratchRecord(kxDSP& instrument)
{
    Testing::MemoryFileSystem files;
    files.add("/scratch/sine.wav", InstrumentTests::sineWave(440.0, true));
    instrument.setData(Scratcher::Content, "/scratch/sine.wav", sizeof "/scratch/sine.wav");
}

/** Wheel data of sines at 44.1 kHz, 4410 frames a table: wheel j of class i sounds note 24 + 12j + i. */
void giveOrganWheels(kxDSP& instrument)
{
    constexpr std::int32_t frames = 4410;
    constexpr std::int32_t header = 56; // 16-bit units before the first table
    std::vector<std::int16_t> units(static_cast<std::size_t>(header + 12 * 8 * frames), 0);
    const auto put32 = [&](std::size_t unit, std::int32_t v) { std::memcpy(&units[unit], &v, 4); };
    put32(2, 0); // the float ln(rate / 44100): 0.0f has the bits of 0
    for (int i = 0; i < 12; ++i)
    {
        put32(8 + 2 * static_cast<std::size_t>(i), header + i * 8 * frames);
        put32(32 + 2 * static_cast<std::size_t>(i), 8 * frames);
        for (int j = 0; j < 8; ++j)
        {
            const double step = 2.0 * 3.14159265358979 * 440.0 * std::exp2((24 + 12 * j + i - 69) / 12.0) / 44100.0;
            for (int f = 0; f < frames; ++f)
                units[static_cast<std::size_t>(header + (i * frames + f) * 8 + j)] =
                    static_cast<std::int16_t>(std::lround(10000.0 * std::sin(step * f)));
        }
    }
    Testing::MemoryFileSystem files;
    files.add("/organ/wheels.bin", std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2));
    instrument.setData(TonewheelOrgan::Content, "/organ/wheels.bin", sizeof "/organ/wheels.bin");
}

/** Four granular voices with full grain pools. */
void GranularFullPools(benchmark::State& state)
{
    using Granular::GranularSynth;
    registerLibraryInstruments(Q7Registry::shared());
    Testing::MemoryFileSystem files;
    std::vector<std::int16_t> tone(10 * 44100);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(12000.0 * std::sin(0.0627 * static_cast<double>(i)));
    files.add("/granular/list.txt", "Tone");
    files.add("/granular/Tone.wav", Testing::wav16(tone));
    PatchHost host;
    const std::string text = "<Q7Part Type=\"GranularSynth\"></Q7Part>";
    if (!host.patch->insertPart(0, text.c_str(), static_cast<std::int32_t>(text.size())))
    {
        state.SkipWithError("the instrument is not registered");
        return;
    }
    host.patch->tempoChanged(0);
    auto* synth = static_cast<GranularSynth*>(host.patch->getPartDSP(0));
    synth->setListener(new GrantEverything);
    synth->setStreamInfo(&host.stream);
    synth->setData(GranularSynth::ContentFolderKey, "/granular", 10);
    synth->setParameter(GranularSynth::GrainInterval, 0.0f);
    synth->setParameter(GranularSynth::GrainLength, 0.6456f); // 10 + 1490 x^2 ms: 631 ms
    synth->setParameter(GranularSynth::Polyphony, 1.0f);
    synth->idle(); // the list's first item and the grain window
    constexpr int voices = 4;
    std::vector<float> left(instrumentBenchBlockSize), right(instrumentBenchBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        synth->process(outputs, outputs, instrumentBenchBlockSize, &flags, 0);
    };
    block();
    for (int v = 0; v < voices; ++v)
    {
        Q7MidiRecord on;
        on.type = Q7MidiRecord::NoteOn;
        on.data1 = static_cast<std::uint8_t>(48 + 3 * v);
        on.data2 = 100;
        on.payload.noteOn = {0, 0.0f, 1.0f};
        synth->midiEvent(&on);
    }
    // 127 grains 5 ms apart fill a pool in about 55 blocks.
    for (int i = 0; i < 80; ++i)
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportInstrument(state, "GranularSynth", voices, 127);
    if (synth->getActiveVoiceCount() != voices || synth->getVoice(0).scheduler.count < 126)
        state.SkipWithError("the grain pools are not full");
    state.counters["per_voice_sample"] = benchmark::Counter(
        voices * instrumentBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// The reference voice at one and at eight voices, for every oscillator count a row below plays.
BENCHMARK(benchmarkJuceReferenceVoices)
    ->Name("ReferenceVoice/Juce")
    ->ArgsProduct({{8}, {1, 2, 3, 4, 5, 6, 7, 127}})
    ->ArgsProduct({{1}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);
// The reference voice oversampled as the oversampled rows below are (eight voices of two saws);
// a row's name ends in the reference it stands beside.
BENCHMARK_CAPTURE(benchmarkJuceOversampledVoices, VoiceX2, 2, 1, 1)
    ->Name("ReferenceVoice/Juce voice x2")
    ->Args({8, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkJuceOversampledVoices, VoiceX4, 4, 1, 1)
    ->Name("ReferenceVoice/Juce voice x4")
    ->Args({8, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkJuceOversampledVoices, SawsX4, 1, 4, 1)
    ->Name("ReferenceVoice/Juce saws x4")
    ->Args({8, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkJuceOversampledVoices, SawsX4At88k, 1, 4, 2)
    ->Name("ReferenceVoice/Juce saws x4 at 88.2k")
    ->Args({8, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, FMSynth, Setup{"FMSynth", 8, 8, 3, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, ZizazOdozav, Setup{"ZizazOdozav", 8, 8, 7, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, VocalCords, Setup{"VocalCords", 8, 8, 1, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, VyxSynthDemo, Setup{"VyxSynthDemo", 8, 8, 1, {{Q7VyxSynthDemo::Polyphony, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    LibraryInstrument, VintageBasslineDrive,
    Setup{"VintageBassline", 1, 1, 1, {{VintageBassline::Drive, 0.7f}, {VintageBassline::AmpDecay, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    LibraryInstrument, J106_1Voice,
    Setup{"J106", 1, 1, 1, {{J106::Polyphony, 1.0f}, {J106::ChorusMode1, 1.0f}, {J106::ChorusMode2, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    LibraryInstrument, J106_8Voices,
    Setup{"J106", 8, 8, 1, {{J106::Polyphony, 1.0f}, {J106::ChorusMode1, 1.0f}, {J106::ChorusMode2, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    LibraryInstrument, J106_32Voices,
    Setup{"J106", 32, 32, 1, {{J106::Polyphony, 1.0f}, {J106::ChorusMode1, 1.0f}, {J106::ChorusMode2, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, J106_Arpeggiator,
                  Setup{"J106",
                        8,
                        32,
                        1,
                        {{J106::Polyphony, 1.0f},
                         {J106::ChorusMode1, 1.0f},
                         {J106::ChorusMode2, 1.0f},
                         {J106::ArpeggiatorOnOff, 1.0f},
                         {J106::ArpeggiatorSync, 0.0f},
                         {J106::ArpeggiatorSpeed, 1.0f},
                         {J106::ArpeggiatorGate, 1.0f},
                         {J106::EnvRelease, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, MiniClone1Voice, Setup{"MiniClone", 1, 1, 1, {}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, MiniClone4Voices,
                  Setup{"MiniClone",
                        4,
                        4,
                        3,
                        {{MiniClone::Polyphony, 0.8f}, {MiniClone::Osc2Volume, 1.0f}, {MiniClone::Osc3Volume, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, MiniCloneUnison,
                  Setup{"MiniClone", 1, 3, 1, {{MiniClone::Polyphony, 1.0f}, {MiniClone::UnisonDetuneAmount, 0.5f}}})
    ->Unit(benchmark::kMicrosecond);
// The FM bass with unison 6: "6" notes over stacks of six leave room for one note, so of
// two notes played the second takes over and six of its own voices sound.
BENCHMARK_CAPTURE(LibraryInstrument, FMBassUnison6,
                  Setup{"FMBass", 2, 6, 5, {{FMBass::UnisonVoices, 1.0f}, {FMBass::Unison, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
std::vector<std::pair<std::int32_t, float>> obsynthStacks(float oversampling)
{
    return {{OBSynth::UnisonVoices, 1.0f}, {OBSynth::Polyphony, 1.0f},           {OBSynth::UnisonDetuneAmount, 0.6f},
            {OBSynth::Osc2Mix, 0.8f},      {OBSynth::FltPoleXfade, 1.0f},        {OBSynth::FltRez, 0.4f},
            {OBSynth::PanSpread, 1.0f},    {OBSynth::Oversampling, oversampling}};
}
BENCHMARK_CAPTURE(LibraryInstrument, OBSynthUnison8, Setup{"OBSynth", 8, 32, 2, obsynthStacks(0.0f)})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, OBSynthUnison8x2, Setup{"OBSynth", 8, 32, 2, obsynthStacks(0.5f)})
    ->Name("LibraryInstrument/OBSynthUnison8x2/Juce voice x2")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, OBSynthUnison8x4, Setup{"OBSynth", 8, 32, 2, obsynthStacks(1.0f)})
    ->Name("LibraryInstrument/OBSynthUnison8x4/Juce voice x4")
    ->Unit(benchmark::kMicrosecond);
// One DeveroZorozaZ2 note in ten unison voices through the comb and the hybrid ladder, at
// 44.1 kHz and at 88.2 kHz (rendered at 44.1 kHz, brought up by a cubic step). Oversampling
// factor 4 runs only its two oscillators at four times the voice's rate, each decimated
// before the mixer: beside the reference voice with its saws run the same way.
const std::vector<std::pair<std::int32_t, float>> dz2Voice = {
    {DeveroZorozaZ2::Oversampling, 1.0f},        {DeveroZorozaZ2::Filter1Mode, 11.0f / 17.0f},
    {DeveroZorozaZ2::Filter2Mode, 0.0f},         {DeveroZorozaZ2::Polyphonie, 1.0f},
    {DeveroZorozaZ2::UnisonVoices, 8.0f / 9.0f}, {DeveroZorozaZ2::Unison, 1.0f}};
BENCHMARK_CAPTURE(LibraryInstrument, DeveroZorozaZ2Unison10, Setup{"DeveroZorozaZ2", 1, 10, 2, dz2Voice})
    ->Name("LibraryInstrument/DeveroZorozaZ2Unison10/Juce saws x4")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, DeveroZorozaZ2Unison10At88k,
                  Setup{"DeveroZorozaZ2", 1, 10, 2, dz2Voice, {}, 88200.0f})
    ->Name("LibraryInstrument/DeveroZorozaZ2Unison10At88k/Juce saws x4 at 88.2k")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DrumSynthHits, LiveKick, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DrumSynthHits, CachedKick, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, PhysicalModel, Setup{"PhysicalModel", 8, 8, 1, {}, &givePluckMap})
    ->Unit(benchmark::kMicrosecond);
// A struck tine dies away even at the longest decay: the keys are struck again every half second.
BENCHMARK_CAPTURE(LibraryInstrument, ElectricPianoModel,
                  Setup{"ElectricPianoModel", 8, 8, 1, {{ElectricPianoModel::Decay, 1.0f}}, {}, 44100.0f, 48, 43})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, ElectricPianoModelBellAndNoise,
                  Setup{"ElectricPianoModel",
                        8,
                        8,
                        3,
                        {{ElectricPianoModel::Decay, 1.0f},
                         {ElectricPianoModel::BellMix, 0.8f},
                         {ElectricPianoModel::NoiseMix, 0.8f},
                         {ElectricPianoModel::NoiseDecay, 1.0f}},
                        {},
                        44100.0f,
                        48,
                        43})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GranularFullPools)->Name("LibraryInstrument/GranularSynth127Grains")->Unit(benchmark::kMicrosecond);
// FM6 with its four operators on and both voice filters ("LP4") running, effect slots off.
using FM6Rows = FM6::FM6Parameters;
BENCHMARK_CAPTURE(LibraryInstrument, FM6FourOperatorsTwoFilters,
                  Setup{"FM6",
                        8,
                        8,
                        4,
                        {{FM6Rows::Polyphony, 1.0f},
                         {FM6Rows::Filter1Type, 1.0f / 23.0f},
                         {FM6Rows::Filter2Type, 1.0f / 23.0f},
                         {FM6Rows::OpEnabled1 + 1, 1.0f},
                         {FM6Rows::OpEnabled1 + 2, 1.0f},
                         {FM6Rows::OpEnabled1 + 3, 1.0f},
                         {FM6Rows::operatorRow(1, FM6Rows::OpFM1), 0.7f},
                         {FM6Rows::operatorRow(1, FM6Rows::OpMix2), 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
// AnaloguePoly at its "4 Voices": plain (one oscillator 1, no doubling), and every voice at its
// dearest, with quad oscillator 1 and doubling.
BENCHMARK_CAPTURE(LibraryInstrument, AnaloguePoly, Setup{"AnaloguePoly", 4, 4, 2, {{AnaloguePoly::Doubling, 0.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, AnaloguePolyQuadDoubling,
                  Setup{"AnaloguePoly", 4, 4, 6, {{AnaloguePoly::Osc1Quad, 1.0f}, {AnaloguePoly::Doubling, 1.0f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, Sh101LfoTriggerLoFi,
                  Setup{"SH101",
                        1,
                        1,
                        2,
                        {{SH101::Sh101::VcaEnvTrig, 0.0f},
                         {SH101::Sh101::LfoSpeed, 0.6f},
                         {SH101::Sh101::OscPulse, 0.7f},
                         {SH101::Sh101::SubLevel, 0.5f},
                         {SH101::Sh101::VcfReso, 0.5f},
                         {SH101::Sh101::LofiOnOff, 1.0f},
                         {SH101::Sh101::DecimatorAmount, 0.3f},
                         {SH101::Sh101::BitCrushAmount, 0.5f}}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, Sampler, Setup{"Sampler", 8, 8, 1, {}, &giveSamplerMap})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, ScratcherPattern,
                  Setup{"Scratcher", 1, 1, 1, {}, &giveScratchRecord, 44100.0f, 60, 64})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    LibraryInstrument, TonewheelOrgan,
    Setup{"TonewheelOrgan",
          8,
          8,
          3,
          {{TonewheelOrgan::Drawbar1, 1.0f}, {TonewheelOrgan::Drawbar3, 1.0f}, {TonewheelOrgan::Drawbar4, 1.0f}},
          &giveOrganWheels})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibraryInstrument, TestSynth, Setup{"TestSynth", 8, 8, 1, {}})->Unit(benchmark::kMicrosecond);
