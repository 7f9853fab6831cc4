// The library's file layer beside JUCE's: whole 16- and 24-bit WAV files read from
// memory (ours keeps 16-bit data as they are and turns 24-bit data into floats; JUCE
// reads both into float channels), and a patch-sized XML text parsed into a tree.
#include <benchmark/benchmark.h>

#include <string>

#include "JuceContentBenchmarks.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/samples/SampleFile.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/xml/Q7XmlNode.h"

namespace {

using namespace Fenn::Q7M;

void benchmarkWavRead(benchmark::State& state)
{
    const std::string file = benchWavFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        auto source = Testing::MemoryFileSystem::openBytes(file);
        Sample sample("bench.wav");
        SampleFile reader;
        reader.read(&sample, source.get(), 5, static_cast<std::int64_t>(file.size()), true, 0.0f);
        benchmark::DoNotOptimize(sample.getData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}

void benchmarkXmlParse(benchmark::State& state)
{
    const std::string text = benchPatchXml();
    for (auto _ : state)
    {
        auto root = parseXml(text.data(), static_cast<std::int64_t>(text.size()));
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("WavRead/Fenn::Q7M::SampleFile", benchmarkWavRead)->Arg(16)->Arg(24)->ArgName("bits");
    benchmark::RegisterBenchmark("WavRead/juce::WavAudioFormat", benchmarkJuceWavRead)
        ->Arg(16)
        ->Arg(24)
        ->ArgName("bits");
    benchmark::RegisterBenchmark("XmlParse/Fenn::Q7M::parseXml", benchmarkXmlParse);
    benchmark::RegisterBenchmark("XmlParse/juce::XmlDocument", benchmarkJuceXmlParse);
    return true;
}();

} // namespace
