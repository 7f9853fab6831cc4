// The library's instruments per voice and sample, beside the JUCE reference voice in
// the same run. "per_voice_sample" is the time of one voice for one sample.

#include "JuceReferenceVoice.h"

#include <benchmark/benchmark.h>

BENCHMARK(benchmarkJuceReferenceVoices)->Name("ReferenceVoice/Juce")->Arg(8)->Unit(benchmark::kMicrosecond);
