// Cost per sample frame of the engine's own effect modules (the analysis modules among
// them), the shared biquad and the
// 8x oversampling policy, the waveguide and slowdown beside JUCE delay lines doing their
// work, beside JUCE's nearest dsp processors, in the same run as the library's effects. A
// module is made outside any instrument, runs one global voice and is ticked every
// control block of 128 frames, as the engine runs it; "per_sample" is the time of
// one stereo frame in a block of 512.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "JuceEffectsBenchmarks.h"
#include "dspblocks/filters/BiquadFilter.h"
#include "dspblocks/resampling/OversampleCombiner.h"
#include "dspblocks/simd/VSimd.h"
#include "modules/effects/analysis/EnvelopeFollowerEffect.h"
#include "modules/effects/delay/ZntDelay.h"
#include "modules/effects/drive/DriveShaperEffect.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "modules/effects/dynamics/LimiterEffect.h"
#include "modules/effects/dynamics/SidechainCompressorEffect.h"
#include "modules/effects/level/GainEffect.h"
#include "modules/effects/level/MonoEffect.h"
#include "modules/effects/level/PanEffect.h"
#include "modules/effects/reverb/NomadReverbEffect.h"
#include "modules/effects/time/SlowdownEffect.h"
#include "modules/effects/time/ZntWaveguide.h"

namespace {

constexpr int blockSize = juceBenchBlockSize;
constexpr int controlBlock = 128;

std::vector<float> noise(std::size_t n)
{
    std::vector<float> v(n);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (float& x : v)
        x = uniform(random);
    return v;
}

void reportPerSample(benchmark::State& state)
{
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A module of class T, global, with parameters set by configure. Outside an engine a
// module runs at 44.1 kHz, the one rate these benchmarks are registered at.
template <class T>
void benchmarkModule(benchmark::State& state, void (*configure)(T&))
{
    std::unique_ptr<T, void (*)(T*)> module(new T(nullptr, "Bench"), [](T* m) { m->destroy(); });
    module->start();
    module->setProcessingLevel(1);
    module->rebuildVoices(false, true);
    configure(*module);

    const auto source = noise(2 * blockSize);
    std::vector<float> left(blockSize), right(blockSize);
    float* channels[2] = {left.data(), right.data()};
    auto processBlock = [&] {
        std::copy_n(source.begin(), blockSize, left.begin());
        std::copy_n(source.begin() + blockSize, blockSize, right.begin());
        for (int offset = 0; offset < blockSize; offset += controlBlock)
        {
            module->controlBlockTick();
            module->renderReplacing(channels, channels, offset, controlBlock);
        }
    };
    for (int i = 0; i < 2 * 44100 / blockSize; ++i)
        processBlock();
    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

template <class T>
void defaults(T&)
{
}

// A gain that keeps moving, so that the glide runs.
void movingGain(Znt::GainEffect& gain)
{
    gain.setParameter(Znt::GainEffect::Gain, 0.3f);
}

void sumToMono(Znt::MonoEffect& mono)
{
    mono.setParameter(Znt::MonoEffect::Mode, 2.0f / 6.0f);
}

void panLeft(Znt::PanEffect& pan)
{
    pan.setParameter(Znt::PanEffect::Pan, 0.3f);
}

// Compressing: -18 dB, 4:1, a 6 dB knee.
void compressing(Znt::CompressorEffect& compressor)
{
    compressor.setParameter(Znt::CompressorEffect::Ratio, 1.0f);
    compressor.setParameter(Znt::CompressorEffect::KneeWidth, 0.2f);
}

// The same work on the key; the gains go to the buffer, the key passes on.
void compressingKey(Znt::SidechainCompressorEffect& compressor)
{
    compressor.setParameter(Znt::SidechainCompressorEffect::Ratio, 1.0f);
    compressor.setParameter(Znt::SidechainCompressorEffect::KneeWidth, 0.2f);
}

// Both channels (the mean of their magnitudes), times near the JUCE follower's.
void followingBoth(Znt::EnvelopeFollowerEffect& follower)
{
    follower.setParameter(Znt::EnvelopeFollowerEffect::Attack, 5.0f / 150.0f);
    follower.setParameter(Znt::EnvelopeFollowerEffect::Release, 90.0f / 290.0f);
    picojson::value settings{picojson::object{
        {"pluginSettings", picojson::value(picojson::object{{"sourceSelection", picojson::value(std::int64_t{2})}})}}};
    follower.readState(settings, false);
}

void fullyWet(Znt::NomadReverbEffect& reverb)
{
    reverb.setParameter(Znt::NomadReverbEffect::DryWet, 1.0f);
}

// The loop ringing: full loop gain, the default pitch (320 Hz) and damping.
void ringing(Znt::ZntWaveguide& waveguide)
{
    waveguide.setParameter(Znt::ZntWaveguide::Coupling, 0.5f);
}

// Engaged at the slowest speed: the play head falls three quarters of a sample behind each frame.
void slowingDown(Znt::SlowdownEffect& slowdown)
{
    slowdown.setParameter(Znt::SlowdownEffect::Speed, 0.0f);
    slowdown.setParameter(Znt::SlowdownEffect::Engaged, 1.0f);
}

// One stereo low-pass section at 1 kHz; moving, its design is redone with the fast
// tangent every control block of 32 frames.
template <bool Moving>
void benchmarkBiquad(benchmark::State& state)
{
    using Biquad = Tamber::Dsp::BiquadFilter<float, float>;
    Biquad filter;
    filter.setSampleRate(static_cast<float>(state.range(0)));
    filter.setDesign(Biquad::LowPass, 1000.0f, 0.70710677f, 0.0f);
    const auto source = noise(2 * blockSize);
    std::vector<float> left(blockSize), right(blockSize);
    float cutoff = 1000.0f;
    for (auto _ : state)
    {
        std::copy_n(source.begin(), blockSize, left.begin());
        std::copy_n(source.begin() + blockSize, blockSize, right.begin());
        for (int offset = 0; offset < blockSize; offset += 32)
        {
            if constexpr (Moving)
            {
                cutoff = cutoff > 4000.0f ? 1000.0f : cutoff * 1.01f;
                filter.setDesignFast(Biquad::LowPass, cutoff, 0.70710677f, 0.0f);
            }
            filter.process(left.data() + offset, left.data() + offset, 32, 0);
            filter.process(right.data() + offset, right.data() + offset, 32, 1);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

// Driven well into the bend: +12 dB into the curve.
template <int Oversample>
void limiting(Znt::LimiterEffect& limiter)
{
    limiter.setParameter(Znt::LimiterEffect::PreGain, 1.0f);
    limiter.setParameter(Znt::LimiterEffect::Oversample, static_cast<float>(Oversample) / 4.0f);
}

// A drive near the JUCE shaper's: d = 4.
void driving(Znt::DriveShaperEffect& shaper)
{
    shaper.setParameter(Znt::DriveShaperEffect::Drive, 0.174f);
}

// The 8x policy alone on both channels at once, with the shaper x / (|x| + 1).
void benchmarkOversample8x(benchmark::State& state)
{
    using Lanes = VSimd<float, 2>;
    Tamber::Oversample8X<Lanes> policy;
    const auto shaper = [](Lanes x) { return x / (abs(x) + Lanes(1.0f)); };
    const auto source = noise(2 * blockSize);
    std::vector<float> left(blockSize), right(blockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const Lanes y = policy.process(
                Lanes(source[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(blockSize + i)]), shaper);
            left[static_cast<std::size_t>(i)] = y[0];
            right[static_cast<std::size_t>(i)] = y[1];
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

void at44100(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    at44100(benchmark::RegisterBenchmark("Gain/Znt::GainEffect", benchmarkModule<Znt::GainEffect>, movingGain));
    at44100(benchmark::RegisterBenchmark("Mono/Znt::MonoEffect", benchmarkModule<Znt::MonoEffect>, sumToMono));
    at44100(benchmark::RegisterBenchmark("Pan/Znt::PanEffect", benchmarkModule<Znt::PanEffect>, panLeft));
    at44100(benchmark::RegisterBenchmark("EngineCompressor/Znt::CompressorEffect",
                                         benchmarkModule<Znt::CompressorEffect>, compressing));
    at44100(benchmark::RegisterBenchmark("EngineCompressor/juce::dsp::Compressor", benchmarkJuceCompressor));
    at44100(benchmark::RegisterBenchmark("SidechainCompressor/Znt::SidechainCompressorEffect",
                                         benchmarkModule<Znt::SidechainCompressorEffect>, compressingKey));
    at44100(benchmark::RegisterBenchmark("SidechainCompressor/juce::dsp::Compressor", benchmarkJuceCompressor));
    at44100(benchmark::RegisterBenchmark("EnvelopeFollower/Znt::EnvelopeFollowerEffect",
                                         benchmarkModule<Znt::EnvelopeFollowerEffect>, followingBoth));
    at44100(
        benchmark::RegisterBenchmark("EnvelopeFollower/juce::dsp::BallisticsFilter", benchmarkJuceBallisticsFilter));
    at44100(benchmark::RegisterBenchmark("EngineDelay/Znt::ZntDelay", benchmarkModule<Znt::ZntDelay>,
                                         defaults<Znt::ZntDelay>));
    at44100(benchmark::RegisterBenchmark("EngineDelay/juce::dsp::DelayLine", benchmarkJuceDelayLine));
    at44100(benchmark::RegisterBenchmark("Waveguide/Znt::ZntWaveguide", benchmarkModule<Znt::ZntWaveguide>, ringing));
    at44100(benchmark::RegisterBenchmark("Waveguide/juce::dsp::DelayLine(loop)", benchmarkJuceDelayLineLoop));
    at44100(benchmark::RegisterBenchmark("Slowdown/Znt::SlowdownEffect", benchmarkModule<Znt::SlowdownEffect>,
                                         slowingDown));
    at44100(benchmark::RegisterBenchmark("Slowdown/juce::dsp::DelayLine(varispeed)", benchmarkJuceDelayLineVarispeed));
    at44100(benchmark::RegisterBenchmark("Biquad/Tamber::Dsp::BiquadFilter", benchmarkBiquad<false>));
    at44100(benchmark::RegisterBenchmark("Biquad/Tamber::Dsp::BiquadFilter(fast update)", benchmarkBiquad<true>));
    at44100(benchmark::RegisterBenchmark("Biquad/juce::dsp::IIR::Filter", benchmarkJuceBiquad));
    at44100(benchmark::RegisterBenchmark("Reverb/Znt::NomadReverbEffect", benchmarkModule<Znt::NomadReverbEffect>,
                                         fullyWet));
    at44100(benchmark::RegisterBenchmark("Reverb/juce::dsp::Reverb", benchmarkJuceReverb));
    at44100(
        benchmark::RegisterBenchmark("Limiter/Znt::LimiterEffect", benchmarkModule<Znt::LimiterEffect>, limiting<0>));
    at44100(benchmark::RegisterBenchmark("Limiter/Znt::LimiterEffect(x4)", benchmarkModule<Znt::LimiterEffect>,
                                         limiting<2>));
    at44100(benchmark::RegisterBenchmark("Limiter/juce::dsp::Limiter", benchmarkJuceLimiter));
    at44100(benchmark::RegisterBenchmark("Oversampling8x/Tamber::Oversample8X", benchmarkOversample8x));
    at44100(benchmark::RegisterBenchmark("Oversampling8x/juce::dsp::Oversampling", benchmarkJuceOversampling8x));
    at44100(benchmark::RegisterBenchmark("WaveShaper/Znt::DriveShaperEffect", benchmarkModule<Znt::DriveShaperEffect>,
                                         driving));
    at44100(benchmark::RegisterBenchmark("WaveShaper/juce::dsp::WaveShaper", benchmarkJuceWaveShaper));
    return true;
}();

} // namespace
