/*
 * Measures band splitting at two levels: the bare filters in loops written here, and the complete
 * modules through runModuleBenchmark. The filter loops read one fixed block of noise, write the
 * separated bands to their own buffers and finish with reportPerSample. The filters keep their
 * state from one iteration to the next, while the input block repeats.
 */
#include "JuceModuleBenchmarks.h"
#include "JuceRoutingBenchmarks.h"
#include "ModuleBenchmarkRunner.h"

#include "modules/routing/Crossover2BandsEffect.h"
#include "modules/routing/Crossover3BandsEffect.h"
#include "modules/routing/CrossoverStage.h"

#include <random>
#include <vector>

// The crossovers' band filters (the stage with both channels in one register, the
// 3-band Linkwitz-Riley splitter) and the crossover modules with empty band chains
// (voice, band chains and mix included), beside JUCE's Linkwitz-Riley filters doing
// the same splitting in the same program. Every band is written to a buffer of its own.
namespace {

// Stereo test input that is the same in every run because the generator's seed is fixed. The left
// channel is filled before the right from one sequence, so the two channels differ.
struct NoiseBlock
{
    NoiseBlock()
    {
        std::minstd_rand random(1);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (auto* channel : {&left, &right})
            for (float& x : *channel)
                x = uniform(random);
    }
    // These initialisers run before the constructor body, although they stand below it, so the
    // vectors already have their full size when the noise is written.
    std::vector<float> left = std::vector<float>(moduleBenchBlockSize);
    std::vector<float> right = std::vector<float>(moduleBenchBlockSize);
};

// Gives the time of one stereo frame, not of one channel's sample, because each iteration handles
// moduleBenchBlockSize samples in both channels.
void reportPerSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(
        moduleBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchmarkCrossoverStage(benchmark::State& state)
{
    const NoiseBlock noise;
    // Order of the buffers: low left, low right, high left, high right.
    std::vector<float> bands[4];
    for (auto& band : bands)
        band.resize(moduleBenchBlockSize);
    Znt::CrossoverStage stage;
    stage.setCutoff(3550.0f, static_cast<float>(state.range(0)), 0);
    for (auto _ : state)
    {
        for (int i = 0; i < moduleBenchBlockSize; ++i)
        {
            Znt::CrossoverStage::Lanes low, high;
            stage.process(Znt::CrossoverStage::Lanes(noise.left[i], noise.right[i]), low, high);
            low.store(bands[0][i], bands[1][i]);
            high.store(bands[2][i], bands[3][i]);
        }
        benchmark::DoNotOptimize(bands[3].data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

void benchmarkCrossover3BandSplitter(benchmark::State& state)
{
    const NoiseBlock noise;
    std::vector<float> bands[6];
    for (auto& band : bands)
        band.resize(moduleBenchBlockSize);
    Znt::Crossover3BandsEffect::Splitter splitter;
    const float rate = static_cast<float>(state.range(0));
    // The splitter takes its crossover points as fractions of the sample rate: at 44100, 300 Hz
    // becomes about 0.0068 and 3000 Hz about 0.068.
    splitter.setLowCrossover(300.0f / rate, false);
    splitter.setHighCrossover(3000.0f / rate, false);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float>& in = c == 0 ? noise.left : noise.right;
            for (int i = 0; i < moduleBenchBlockSize; ++i)
            {
                const auto out = splitter.process(in[static_cast<std::size_t>(i)], c);
                // Buffers go in pairs by band, with the channel as offset: the right channel's
                // high band lands in 4 + 1 = 5, the last of the six.
                bands[c][i] = out.low;
                bands[2 + c][i] = out.mid;
                bands[4 + c][i] = out.high;
            }
        }
        benchmark::DoNotOptimize(bands[5].data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

void benchmarkCrossover2BandsModule(benchmark::State& state)
{
    Znt::Crossover2BandsEffect crossover(nullptr, "Bench");
    runModuleBenchmark(state, crossover, moduleBenchBlockSize);
}

void benchmarkCrossover3BandsModule(benchmark::State& state)
{
    Znt::Crossover3BandsEffect crossover(nullptr, "Bench");
    runModuleBenchmark(state, crossover, moduleBenchBlockSize);
}

} // namespace

// The argument is the sample rate that the filter benchmarks read through state.range(0).
BENCHMARK(benchmarkCrossoverStage)->Arg(44100);
BENCHMARK(benchmarkJuceLinkwitzRiley2Bands)->Arg(44100);
BENCHMARK(benchmarkCrossover2BandsModule)->Arg(44100);
BENCHMARK(benchmarkCrossover3BandSplitter)->Arg(44100);
BENCHMARK(benchmarkJuceLinkwitzRiley3Bands)->Arg(44100);
BENCHMARK(benchmarkCrossover3BandsModule)->Arg(44100);
