// Cost per sample frame of the DJ delay in its echo and Helix modes at 44.1 and 96 kHz,
// beside JUCE's dsp::DelayLine echo in the same program ("DJDelay/juce::dsp::DelayLine").
// The "per_sample" counter is the time of one stereo frame in a block of 512.

#include <benchmark/benchmark.h>

#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/beat/DJDelay.h"

namespace {

using Fenn::Q7M::DJDelay;

void inMode(DJDelay& delay, int mode)
{
    delay.setParameter(DJDelay::Mode, static_cast<float>(mode) / static_cast<float>(DJDelay::NumModes - 1));
    // A stream reset makes the requested mode active at once.
    delay.setStreamInfo(nullptr);
    delay.setParameter(DJDelay::Depth, 0.5f);
    delay.setParameter(DJDelay::On, 1.0f);
}

// The plain echo: crossfaded integer reads, the compressor in the feedback, the DJ filter on the echo.
void echo(DJDelay& delay)
{
    inMode(delay, DJDelay::Echo);
    delay.setParameter(DJDelay::LPHP, 0.3f);
}

// The gliding echo: interpolated reads at a time that moves.
void helix(DJDelay& delay)
{
    inMode(delay, DJDelay::Helix);
    delay.setParameter(DJDelay::Param2, 0.8f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("DJDelay/Fenn::Q7M/Echo", benchmarkEffect<DJDelay>, echo));
    atBothRates(benchmark::RegisterBenchmark("DJDelay/Fenn::Q7M/Helix", benchmarkEffect<DJDelay>, helix));
    atBothRates(benchmark::RegisterBenchmark("DJDelay/juce::dsp::DelayLine", benchmarkJuceDelayLine));
    return true;
}();

} // namespace
