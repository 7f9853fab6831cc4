/*
 * Times JUCE processors at a fixed rate over a choice of block sizes and situations. Each
 * benchmark builds and prepares its processor, then gives runSituation two callbacks: one that
 * processes a stereo block in place and one that nudges a single parameter. runSituation supplies
 * the audio, warms the processor up and times it. The equaliser can also be run untimed over
 * caller buffers, through the same preparation as its benchmark.
 */
#include "JuceEqualWorkBenchmarks.h"
#include "JuceEqualWorkDynamicsReferences.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <random>

namespace EqualWork {

namespace {

// Fixed here because state.range(0) carries the block size.
constexpr double rate = 44100.0;

using Section = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// Turns decibels into the linear gain factor the coefficient makers expect: 3 dB gives about 1.41,
// -3 dB about 0.71.
float decibels(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

// The parametric equaliser's sections at +-3 dB: cuts at 40 Hz and 16 kHz (12 dB per
// octave), low shelf 100 Hz, bells 200 Hz and 2 kHz (Q 1), high shelf 6 kHz.
void designEqualiser(std::array<Section, 6>& sections, double sampleRate, float lowMidDb)
{
    *sections[0].state = *Coefficients::makeHighPass(sampleRate, 40.0, 0.7071);
    *sections[1].state = *Coefficients::makeLowShelf(sampleRate, 100.0, 1.0, decibels(3.0f));
    *sections[2].state = *Coefficients::makePeakFilter(sampleRate, 200.0, 1.0, decibels(lowMidDb));
    *sections[3].state = *Coefficients::makePeakFilter(sampleRate, 2000.0, 1.0, decibels(3.0f));
    *sections[4].state = *Coefficients::makeHighShelf(sampleRate, 6000.0, 1.0, decibels(-3.0f));
    *sections[5].state = *Coefficients::makeLowPass(sampleRate, 16000.0, 0.7071);
}

void prepareEqualiser(std::array<Section, 6>& sections, double sampleRate, int blockSize)
{
    // Each section gets its own coefficient object, at first a plain pass-through, which the
    // design then overwrites by value. The filters made in prepare hold that same object, so a
    // later write through *state reaches both channels without preparing again. Replacing the
    // pointer after prepare would leave them on the old coefficients.
    for (auto& section : sections)
        section.state = new Coefficients(1.0f, 0.0f, 1.0f, 0.0f);
    designEqualiser(sections, sampleRate, -3.0f);
    for (auto& section : sections)
        section.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 2});
}

// The inverted rate is time per frame of both channels together: a block of 64 frames taking 640
// ns reports 10 ns.
void reportPerFrame(benchmark::State& state, int blockSize)
{
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs `process` over blocks in the benchmark's situation; `move` gets every other block
// flagged when a parameter moves.
template <class Process, class MoveParameter>
void runSituation(benchmark::State& state, Process&& process, MoveParameter&& move)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto situation = static_cast<Situation>(state.range(1));
    juce::AudioBuffer<float> source(2, blockSize);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample(c, i, uniform(random));
    juce::AudioBuffer<float> block(2, blockSize);
    bool odd = false;
    // Processing overwrites the block, so it is refilled every time, and that copy or clear is
    // part of the measured time. The parameter moves before the block is processed, so its cost is
    // measured too.
    auto processBlock = [&](bool silent) {
        if (silent)
            block.clear();
        else
            block.makeCopyOf(source, true);
        if (situation == Moving)
        {
            // The flag alternates, so each move really changes the value; the first one passes
            // true.
            odd = !odd;
            move(odd);
        }
        process(block);
    };
    // About two seconds of noise run untimed so that delays and envelopes fill up. Blocks of 512
    // give 86 per second, hence 172 blocks. The warm-up is noise even for SilentTail, whose
    // silence starts with the first timed iteration.
    const int second = static_cast<int>(rate) / blockSize;
    for (int i = 0; i < 2 * second; ++i)
        processBlock(false);
    const bool silent = situation == SilentTail;
    for (auto _ : state)
    {
        processBlock(silent);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportPerFrame(state, blockSize);
}

} // namespace

// The moving parameter is the 200 Hz bell, switching between -3.5 and -3 dB. The new design is
// written into the existing coefficient object, so the filters keep their memories, and computing
// it falls within the timed loop.
void juceEqualiserBenchmark(benchmark::State& state)
{
    std::array<Section, 6> sections;
    prepareEqualiser(sections, rate, static_cast<int>(state.range(0)));
    runSituation(
        state,
        [&](juce::AudioBuffer<float>& block) {
            juce::dsp::AudioBlock<float> audio(block);
            for (auto& section : sections)
                section.process(juce::dsp::ProcessContextReplacing<float>(audio));
        },
        [&](bool odd) {
            *sections[2].state = *Coefficients::makePeakFilter(rate, 200.0, 1.0, decibels(odd ? -3.5f : -3.0f));
        });
}

void juceEqualiser(float sampleRate, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                   int frames)
{
    // New filters on every call mean the output starts from rest and depends on nothing processed
    // earlier. The whole buffer is prepared as one block of frames samples.
    std::array<Section, 6> sections;
    prepareEqualiser(sections, sampleRate, frames);
    std::copy(inLeft, inLeft + frames, outLeft);
    std::copy(inRight, inRight + frames, outRight);
    float* channels[2] = {outLeft, outRight};
    // The block only points at the caller's output arrays, so the sections work in place on the
    // input copied there.
    juce::dsp::AudioBlock<float> audio(channels, 2, static_cast<std::size_t>(frames));
    for (auto& section : sections)
        section.process(juce::dsp::ProcessContextReplacing<float>(audio));
}

void juceCompressorBenchmark(benchmark::State& state)
{
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold(-20.0f);
    compressor.setRatio(2.0f);
    compressor.setAttack(1.0f);
    compressor.setRelease(316.0f);
    compressor.prepare({rate, static_cast<juce::uint32>(state.range(0)), 2});
    runSituation(
        state,
        [&](juce::AudioBuffer<float>& block) {
            juce::dsp::AudioBlock<float> audio(block);
            compressor.process(juce::dsp::ProcessContextReplacing<float>(audio));
        },
        [&](bool odd) { compressor.setThreshold(odd ? -20.4f : -20.0f); });
}

// Reference must be constructible from a rate and a block size, and offer process on a stereo
// buffer and setThreshold in decibels. The threshold steps match those of juceCompressorBenchmark,
// so the rows can be compared.
template <class Reference>
void juceCompressorReferenceBenchmark(benchmark::State& state)
{
    Reference compressor(rate, static_cast<int>(state.range(0)));
    runSituation(
        state, [&](juce::AudioBuffer<float>& block) { compressor.process(block); },
        [&](bool odd) { compressor.setThreshold(odd ? -20.4f : -20.0f); });
}

void juceKeyFilteredCompressorBenchmark(benchmark::State& state)
{
    juceCompressorReferenceBenchmark<KeyFilteredCompressor>(state);
}

void juceFeedbackCompressorBenchmark(benchmark::State& state)
{
    juceCompressorReferenceBenchmark<FeedbackCompressor>(state);
}

void juceDelayBenchmark(benchmark::State& state)
{
    // A quarter note at 120 BPM, 50 % feedback and mix.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line(static_cast<int>(4.0 * rate) + 1);
    line.prepare({rate, static_cast<juce::uint32>(state.range(0)), 2});
    line.setDelay(static_cast<float>(0.5 * rate));
    // Captured by reference in both callbacks, so a move takes effect from the next block on, as a
    // plain step without a glide.
    float feedback = 0.5f;
    runSituation(
        state,
        [&](juce::AudioBuffer<float>& block) {
            for (int c = 0; c < 2; ++c)
            {
                float* data = block.getWritePointer(c);
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    // The read comes before the write, so echo is the sample stored 22050 pushes
                    // ago.
                    const float echo = line.popSample(c);
                    line.pushSample(c, data[i] + feedback * echo);
                    data[i] = 0.5f * (data[i] + echo);
                }
            }
        },
        [&](bool odd) { feedback = odd ? 0.49f : 0.5f; });
}

void juceChorusBenchmark(benchmark::State& state)
{
    juce::dsp::Chorus<float> chorus;
    chorus.setRate(1.0f);
    chorus.setDepth(0.25f);
    chorus.setCentreDelay(7.5f);
    chorus.setFeedback(0.0f);
    chorus.setMix(0.5f);
    chorus.prepare({rate, static_cast<juce::uint32>(state.range(0)), 2});
    // Depth is the parameter that moves, between 0.24 and 0.25.
    runSituation(
        state,
        [&](juce::AudioBuffer<float>& block) {
            juce::dsp::AudioBlock<float> audio(block);
            chorus.process(juce::dsp::ProcessContextReplacing<float>(audio));
        },
        [&](bool odd) { chorus.setDepth(odd ? 0.24f : 0.25f); });
}

} // namespace EqualWork
