// The main-road effects beside JUCE doing the same work, at 44.1 kHz, in blocks of 16, 64
// and 512 frames and in three situations: steady, a parameter moving every block, and a
// silent tail (the input flagged silent long after the sound has stopped). The
// "per_sample" counter is the time of one stereo frame.
//
// The equaliser's JUCE twin runs the same six sections at the same +-3 dB gains; the
// "difference_dB" counter is the level of the difference between the two outputs
// against the output, so the work compared is visibly the same filtering.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "JuceEqualWorkBenchmarks.h"
#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"

namespace {

using namespace Fenn::Q7M;

// The library effects, the plain echo and the equaliser comparison all run at this one rate. The
// benchmark arguments carry only block size and situation, so a second rate would need its own
// argument.
constexpr float rate = 44100.0f;

// Applied once, after the stream info is set and before the settling blocks, so any glide it
// starts is over before timing begins.
template <class Effect>
using Setting = void (*)(Effect&);
// Called before each block in the moving situation, with odd alternating from true. An
// implementation must give two different values, or nothing moves.
template <class Effect>
using Move = void (*)(Effect&, bool odd);

// A stereo block of uniform noise in -0.5..0.5.
std::vector<float> noise(int frames, unsigned seed)
{
    // One call fills one channel, so callers ask twice with different seeds to get unlike left and
    // right signals. A fixed seed repeats the same samples on every run, which keeps timings
    // comparable.
    std::vector<float> out(static_cast<std::size_t>(frames));
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (auto& v : out)
        v = uniform(random);
    return out;
}

void reportPerFrame(benchmark::State& state, int blockSize)
{
    // The rate flag multiplies the block size by the iterations and divides by the elapsed time,
    // and the invert flag turns frames per second into seconds per frame. A block of 64 frames
    // taking 1.28 us is reported as 20 ns.
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs one library effect in the situation state.range(1) over blocks of state.range(0).
template <class Effect>
void libraryEffect(benchmark::State& state, Setting<Effect> setting, Move<Effect> move)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto situation = static_cast<EqualWork::Situation>(state.range(1));
    kxStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = blockSize;
    info.updateDerived();
    auto effect = std::make_unique<Effect>(nullptr, nullptr);
    effect->setStreamInfo(&info);
    setting(*effect);

    // The sources stay untouched because the effect works in place. Without a fresh copy before
    // each block it would be fed its own previous output.
    const std::vector<float> sourceLeft = noise(blockSize, 1);
    const std::vector<float> sourceRight = noise(blockSize, 2);
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(static_cast<std::size_t>(blockSize));
    float* channels[2] = {left.data(), right.data()};
    bool odd = false;
    auto processBlock = [&](bool silent) {
        // Fresh for each block, since the effect gets a pointer to it and a value left from one
        // call must not reach the next.
        std::uint64_t flags = 0;
        if (silent)
        {
            // Zeroed again for every silent block as well as flagged, because the effect may have
            // left its tail in these buffers.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            flags = kxProcessInputSilent;
        }
        else
        {
            std::copy(sourceLeft.begin(), sourceLeft.end(), left.begin());
            std::copy(sourceRight.begin(), sourceRight.end(), right.begin());
        }
        if (situation == EqualWork::Moving)
        {
            // This also runs during the settling blocks, so the moving situation is already under
            // way when timing starts.
            odd = !odd;
            move(*effect, odd);
        }
        effect->process(channels, channels, blockSize, &flags, 0);
    };

    // Two seconds of sound settle the glides; a silent tail then waits out twenty more.
    const int second = static_cast<int>(rate) / blockSize;
    for (int i = 0; i < 2 * second; ++i)
        processBlock(false);
    const bool silent = situation == EqualWork::SilentTail;
    if (silent)
        for (int i = 0; i < 20 * second; ++i)
            processBlock(true);
    // The timed work includes filling the buffers and, when moving, the parameter change, not the
    // effect's processing alone.
    for (auto _ : state)
    {
        processBlock(silent);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state, blockSize);
}

// Every section engaged: cuts at 40 Hz and 16 kHz, the low shelf at 100 Hz +3 dB, bells
// at 200 Hz -3 dB and 2 kHz +3 dB (Q 1), the high shelf at 6 kHz -3 dB.
void everySectionAtThreeDecibels(ParametricEQ& eq)
{
    // Solves 20 * 400^p = 40 for the parameter, giving about 0.116. The high cut below does the
    // same with 120 * (20000 / 120)^p = 16000, about 0.956. The band frequencies and Q are not set
    // here and rest on the effect's defaults, so changing those would part this setting from its
    // JUCE twin.
    eq.setParameter(ParametricEQ::LowCutFreq, std::log(2.0f) / std::log(400.0f));
    eq.setParameter(ParametricEQ::LowCutIn, 1.0f);
    // The shelves sit 0.125 from the centre and the bells 0.0833 for the same 3 dB, so equal
    // offsets do not mean equal decibels.
    eq.setParameter(ParametricEQ::LowGain, 0.625f);
    eq.setParameter(ParametricEQ::LowMidGain, 0.4167f);
    eq.setParameter(ParametricEQ::HighMidGain, 0.5833f);
    eq.setParameter(ParametricEQ::HighGain, 0.375f);
    eq.setParameter(ParametricEQ::HighCutFreq, std::log(16000.0f / 120.0f) / std::log(20000.0f / 120.0f));
    eq.setParameter(ParametricEQ::HighCutIn, 1.0f);
}

void moveEqualiser(ParametricEQ& eq, bool odd)
{
    // The even value repeats the one in everySectionAtThreeDecibels, so the band moves between its
    // steady setting and one slightly lower. Keep the two in step.
    eq.setParameter(ParametricEQ::LowMidGain, odd ? 0.40f : 0.4167f);
}

template <int Mode>
void compressorMode(Compressor& compressor)
{
    // Spreads modes 0, 1 and 2 over the parameter range as 0, 0.5 and 1.
    compressor.setParameter(Compressor::Mode, 0.5f * static_cast<float>(Mode));
}

void compressorWithKeyFilters(Compressor& compressor)
{
    // The mode is left at the effect's default, so the "PeakKeyFilters" label depends on that
    // default.
    compressor.setParameter(Compressor::LowSens, 0.3f);
    compressor.setParameter(Compressor::HighSens, 0.7f);
}

void moveCompressor(Compressor& compressor, bool odd)
{
    compressor.setParameter(Compressor::Threshold, odd ? 0.49f : 0.5f);
}

// The echo's filters engaged: high cut at 4.5 kHz, low cut at 65 Hz.
constexpr float delayHighCut = 0.5f;
constexpr float delayLowCut = 0.3f;

template <int Routing>
void delayRouting(Delay& delay)
{
    // Routing values 0, 1 and 2 become 0, 0.5 and 1.
    delay.setParameter(Delay::Mode, 0.5f * static_cast<float>(Routing));
    delay.setParameter(Delay::HighCut, delayHighCut);
    delay.setParameter(Delay::LowCut, delayLowCut);
}

void moveDelay(Delay& delay, bool odd)
{
    // plainRingBufferEcho moves its own feedback in the same proportion, so a change here needs
    // one there.
    delay.setParameter(Delay::Feedback, odd ? 0.49f : 0.5f);
}

template <int Wave>
void chorusWave(Chorus& chorus)
{
    // Passed on unscaled, so only 0 and 1 lie within a 0 to 1 range.
    chorus.setParameter(Chorus::LfoWave, static_cast<float>(Wave));
}

void moveChorus(Chorus& chorus, bool odd)
{
    chorus.setParameter(Chorus::Depth, odd ? 0.24f : 0.25f);
}

/**
    The same echo as the library's stereo delay with none of its care: two whole-sample
    taps on a plain ring buffer per channel, the same high and low cut in the feedback,
    the same width term and mix, no crossfades and no glides.
*/
void plainRingBufferEcho(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto situation = static_cast<EqualWork::Situation>(state.range(1));
    kxStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = blockSize;
    info.updateDerived();
    // Never processes audio: it only supplies the tap lengths, so both echoes repeat at the same
    // times. The stream info and routing must be set before the lengths are read.
    Delay reference(nullptr, nullptr);
    reference.setStreamInfo(&info);
    delayRouting<Delay::StereoRouting>(reference);
    const int delayLeft = reference.targetLeftSamples();
    const int delayRight = reference.targetRightSamples();
    // Both delays must lie between 1 and this length. The read index is wrapped by a single
    // addition, and a delay of zero would read the slot about to be overwritten, which still holds
    // the oldest sample.
    const int length = static_cast<int>(Delay::maxDelaySeconds * rate);
    // With the shared settings these come to 1000 * 20^0.5, about 4472 Hz, and 20 * 50^0.3, about
    // 65 Hz.
    const float kHC = onePoleCutoff(1000.0f * std::pow(20.0f, delayHighCut), rate);
    const float kLC = onePoleCutoff(20.0f * std::pow(50.0f, delayLowCut), rate);
    std::vector<float> lineLeft(static_cast<std::size_t>(length)), lineRight(static_cast<std::size_t>(length));
    int write = 0;
    float hL = 0.0f, hR = 0.0f, lL = 0.0f, lR = 0.0f;
    // This is 0.95 times the library parameter of 0.5; the moving value 0.4655 is likewise 0.95 *
    // 0.49.
    float feedback = 0.475f;
    const float spread = 0.0f, wet = 0.5f, dry = 0.5f;

    const std::vector<float> sourceLeft = noise(blockSize, 1);
    const std::vector<float> sourceRight = noise(blockSize, 2);
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(static_cast<std::size_t>(blockSize));
    bool odd = false;
    auto processBlock = [&](bool silent) {
        if (silent)
        {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
        }
        else
        {
            std::copy(sourceLeft.begin(), sourceLeft.end(), left.begin());
            std::copy(sourceRight.begin(), sourceRight.end(), right.begin());
        }
        if (situation == EqualWork::Moving)
        {
            odd = !odd;
            feedback = odd ? 0.4655f : 0.475f;
        }
        for (int i = 0; i < blockSize; ++i)
        {
            // With a line of 100 samples, a write position of 3 and a delay of 10, the index is -7
            // and wraps to 93.
            int readLeft = write - delayLeft;
            int readRight = write - delayRight;
            readLeft += readLeft < 0 ? length : 0;
            readRight += readRight < 0 ? length : 0;
            // Each channel runs two one-pole low-passes in series. The first is the high cut;
            // subtracting the second from it below removes the lows.
            hL += (lineLeft[static_cast<std::size_t>(readLeft)] - hL) * kHC;
            lL += (hL - lL) * kLC;
            hR += (lineRight[static_cast<std::size_t>(readRight)] - hR) * kHC;
            lR += (hR - lR) * kLC;
            const float yL = hL - lL;
            const float yR = hR - lR;
            // Moves the channels towards each other while keeping their sum: a spread of 0.5 would
            // give both the mean. At the present zero the echoes stay separate.
            const float x = (yL - yR) * spread;
            // Both inputs are saved before the output overwrites them, as the delay line still
            // needs the dry signal.
            const float l = left[static_cast<std::size_t>(i)];
            const float r = right[static_cast<std::size_t>(i)];
            left[static_cast<std::size_t>(i)] = (yL - x) * wet + l * dry;
            right[static_cast<std::size_t>(i)] = (yR + x) * wet + r * dry;
            // The filtered echo is what goes back, so every repeat is filtered again. The tiny
            // constant keeps the line and filter states from decaying into denormals, which could
            // slow the silent tail. Writing comes after reading, so a tap of full length still
            // finds its oldest sample.
            lineLeft[static_cast<std::size_t>(write)] = feedback * yL + 1e-8f + l;
            lineRight[static_cast<std::size_t>(write)] = feedback * yR + 1e-8f + r;
            write = write + 1 == length ? 0 : write + 1;
        }
    };
    const int second = static_cast<int>(rate) / blockSize;
    for (int i = 0; i < 2 * second; ++i)
        processBlock(false);
    // Timing starts straight after the sound, without a silent run first. The loop does the same
    // arithmetic for every frame whatever the signal, and has no shortcut for silence.
    const bool silent = situation == EqualWork::SilentTail;
    for (auto _ : state)
    {
        processBlock(silent);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state, blockSize);
}

// The level of (library - JUCE) against the library's output over four seconds of noise.
void reportEqualiserDifference(benchmark::State& state)
{
    // Block size and situation play no part here, so each equaliser run reports on the same signal
    // and settings. It runs after the timed loop and adds nothing to the measured time.
    constexpr int frames = 4 * static_cast<int>(rate);
    constexpr int block = 512;
    const std::vector<float> inLeft = noise(frames, 3);
    const std::vector<float> inRight = noise(frames, 4);
    // Copies, because the library filters in place and JUCE must receive the same unfiltered input
    // afterwards.
    std::vector<float> oursLeft = inLeft, oursRight = inRight;
    kxStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = block;
    info.updateDerived();
    ParametricEQ eq(nullptr, nullptr);
    eq.setStreamInfo(&info);
    everySectionAtThreeDecibels(eq);
    eq.setStreamInfo(&info); // designs taken at once, without the glide
    for (int start = 0; start < frames; start += block)
    {
        float* channels[2] = {oursLeft.data() + start, oursRight.data() + start};
        std::uint64_t flags = 0;
        // The 176400 frames make 344 full blocks and a last one of 272, so the length is clipped
        // to stay inside the buffers.
        eq.process(channels, channels, std::min(block, frames - start), &flags, 0);
    }
    std::vector<float> theirsLeft(static_cast<std::size_t>(frames)), theirsRight(static_cast<std::size_t>(frames));
    EqualWork::juceEqualiser(rate, inLeft.data(), inRight.data(), theirsLeft.data(), theirsRight.data(), frames);
    double difference = 0.0, level = 0.0;
    // Skips the first second, leaving the start-up of both filter chains out of the comparison.
    for (std::size_t i = static_cast<std::size_t>(rate); i < static_cast<std::size_t>(frames); ++i)
    {
        const double dl = static_cast<double>(oursLeft[i]) - theirsLeft[i];
        const double dr = static_cast<double>(oursRight[i]) - theirsRight[i];
        difference += dl * dl + dr * dr;
        level += static_cast<double>(oursLeft[i]) * oursLeft[i] + static_cast<double>(oursRight[i]) * oursRight[i];
    }
    // The sums are powers, hence the factor of 10: a difference a millionth of the level reads -60
    // dB. The floors keep identical outputs from taking the logarithm of zero and a silent output
    // from dividing by zero.
    state.counters["difference_dB"] = 10.0 * std::log10(std::max(difference, 1e-30) / std::max(level, 1e-30));
}

void equaliser(benchmark::State& state)
{
    libraryEffect<ParametricEQ>(state, everySectionAtThreeDecibels, moveEqualiser);
    reportEqualiserDifference(state);
}

// The clock the bounds are counted in: a chain of dependent integer additions, one cycle
// each on every x86-64 processor. "per_cycle" is the time of one.
void clock(benchmark::State& state)
{
    constexpr int additionsPerPass = 8;
    constexpr int passes = 1024;
    std::uint64_t x = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < passes; ++i)
        {
#if defined(__x86_64__)
            // Each addition needs the result of the one before, so the processor cannot overlap
            // them, and the volatile assembly stops the compiler from folding them into one. At 3
            // GHz the 8192 additions take about 2.73 us, or 0.333 ns each; an effect at 20 ns per
            // frame then costs about 60 cycles.
            asm volatile(
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                : "+r"(x));
#else
            x += 8;
            benchmark::DoNotOptimize(x);
#endif
        }
    }
    benchmark::DoNotOptimize(x);
    state.counters["per_cycle"] = benchmark::Counter(
        additionsPerPass * passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Blocks of 16, 64 and 512 frames in each situation.
void everyBlockAndSituation(benchmark::internal::Benchmark* b)
{
    // The order is fixed by the benchmarks, which read the block from range 0 and the situation
    // from range 1. The loops give nine pairs.
    b->ArgNames({"block", "situation"});
    for (const int situation : {EqualWork::Steady, EqualWork::Moving, EqualWork::SilentTail})
        for (const int block : {16, 64, 512})
            b->Args({block, situation});
}

// Initialising this constant runs the lambda, which is what registers the benchmarks; the value
// itself is never read.
[[maybe_unused]] const bool registered = [] {
    using benchmark::RegisterBenchmark;
    // Takes no arguments, since the clock depends on neither block nor situation.
    RegisterBenchmark("EqualWork/Clock", clock);
    everyBlockAndSituation(RegisterBenchmark("EqualWork/ParametricEQ/Fenn::Q7M", equaliser));
    everyBlockAndSituation(
        RegisterBenchmark("EqualWork/ParametricEQ/juce::dsp::IIR", EqualWork::juceEqualiserBenchmark));
    // The arguments after the function are handed to libraryEffect behind the state, as its
    // setting and its move. The effect type is spelled out because registration cannot deduce it.
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Compressor/Fenn::Q7M/Peak", libraryEffect<Compressor>,
                                             compressorMode<0>, moveCompressor));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Compressor/Fenn::Q7M/RMS", libraryEffect<Compressor>,
                                             compressorMode<1>, moveCompressor));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Compressor/Fenn::Q7M/Opto", libraryEffect<Compressor>,
                                             compressorMode<2>, moveCompressor));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Compressor/Fenn::Q7M/PeakKeyFilters", libraryEffect<Compressor>,
                                             compressorWithKeyFilters, moveCompressor));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Compressor/juce::dsp", EqualWork::juceCompressorBenchmark));
    everyBlockAndSituation(
        RegisterBenchmark("EqualWork/Compressor/juce::dsp/KeyFilters", EqualWork::juceKeyFilteredCompressorBenchmark));
    everyBlockAndSituation(
        RegisterBenchmark("EqualWork/Compressor/juce::dsp/Feedback", EqualWork::juceFeedbackCompressorBenchmark));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Delay/Fenn::Q7M/Mono", libraryEffect<Delay>,
                                             delayRouting<Delay::MonoRouting>, moveDelay));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Delay/Fenn::Q7M/Stereo", libraryEffect<Delay>,
                                             delayRouting<Delay::StereoRouting>, moveDelay));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Delay/Fenn::Q7M/Cross", libraryEffect<Delay>,
                                             delayRouting<Delay::CrossRouting>, moveDelay));
    // Registered in the delay group with the same pairs, as a baseline for the stereo routing
    // whose tap lengths it borrows.
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Delay/PlainRingBuffer", plainRingBufferEcho));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Delay/juce::dsp::DelayLine", EqualWork::juceDelayBenchmark));
    everyBlockAndSituation(
        RegisterBenchmark("EqualWork/Chorus/Fenn::Q7M/Tri", libraryEffect<Chorus>, chorusWave<0>, moveChorus));
    everyBlockAndSituation(
        RegisterBenchmark("EqualWork/Chorus/Fenn::Q7M/Sine", libraryEffect<Chorus>, chorusWave<1>, moveChorus));
    everyBlockAndSituation(RegisterBenchmark("EqualWork/Chorus/juce::dsp", EqualWork::juceChorusBenchmark));
    return true;
}();

} // namespace
