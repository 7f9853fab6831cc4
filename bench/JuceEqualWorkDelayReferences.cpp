/*
 * Times two effects built by hand on JUCE's delay line: a stereo echo with filters in its feedback
 * path and a chorus with two sweeps on one mono line. Both pass a process and a move callback to
 * runEqualWorkBlocks, which makes the noise, settles the effect and times it. Their parameters
 * glide through juce::SmoothedValue, so a move only sets a target that later samples approach. The
 * benchmarks register themselves during static initialisation.
 */
#include "JuceEqualWorkDelayReferences.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <vector>

#include "JuceEqualWorkBenchmarks.h"

namespace EqualWork {

namespace {

constexpr double sampleRate = 44100.0;

// Stereo noise through `process(left, right, frames)` block by block in the benchmark's
// situation; `move(odd)` comes before every block while a parameter moves.
template <class Process, class MoveParameter>
void runEqualWorkBlocks(benchmark::State& state, Process&& process, MoveParameter&& move)
{
    const int frames = static_cast<int>(state.range(0));
    const auto situation = static_cast<Situation>(state.range(1));
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    // Holds interleaved frames: even entries feed the left channel, odd ones the right.
    std::vector<float> noise(2 * static_cast<std::size_t>(frames));
    for (auto& sample : noise)
        sample = uniform(random);
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    bool odd = false;
    // Refills both channels each time because process writes its output over them.
    const auto block = [&](bool silent) {
        for (int i = 0; i < frames; ++i)
        {
            left[static_cast<std::size_t>(i)] = silent ? 0.0f : noise[static_cast<std::size_t>(2 * i)];
            right[static_cast<std::size_t>(i)] = silent ? 0.0f : noise[static_cast<std::size_t>(2 * i + 1)];
        }
        if (situation == Moving)
            move(odd = !odd);
        // Comes after the move, so the new target already applies to this block.
        process(left.data(), right.data(), frames);
    };
    // Two seconds settle the glides, as on the library's side.
    for (int i = 0; i < 2 * static_cast<int>(sampleRate) / frames; ++i)
        block(false);
    for (auto _ : state)
    {
        block(situation == SilentTail);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The largest block equals state.range(0), the size that runEqualWorkBlocks passes to process. The
// channel count varies because the echo keeps two channels in its line and the chorus only one.
juce::dsp::ProcessSpec specFor(const benchmark::State& state, int channels)
{
    return {sampleRate, static_cast<juce::uint32>(state.range(0)), static_cast<juce::uint32>(channels)};
}

} // namespace

void juceFilteredEchoBenchmark(benchmark::State& state)
{
    // A quarter note at 120 BPM, the delay's 0.95 x 50 % feedback, mix at the centre
    // (0.75 dry and wet), the high cut at 4.5 kHz and the low cut at 65 Hz.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line(static_cast<int>(4.0 * sampleRate) +
                                                                                   1);
    line.prepare(specFor(state, 2));
    line.setDelay(static_cast<float>(0.5 * sampleRate));
    juce::dsp::FirstOrderTPTFilter<float> highCut, lowCut;
    highCut.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    // 1000 * sqrt(20) is about 4472 Hz; the low cut below works out as 20 * 50^0.3, about 64.7 Hz.
    highCut.setCutoffFrequency(1000.0f * std::sqrt(20.0f));
    lowCut.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    lowCut.setCutoffFrequency(20.0f * std::pow(50.0f, 0.3f));
    highCut.prepare(specFor(state, 2));
    lowCut.prepare(specFor(state, 2));
    juce::SmoothedValue<float> feedback(0.475f);
    // The ramp lasts 1378 samples. Each new target starts a fresh ramp from the current value, so
    // with blocks of up to 512 frames the gain is still gliding when the next move arrives.
    feedback.reset(sampleRate, 1.0 / 32.0);
    std::vector<float> feedbackAt(static_cast<std::size_t>(state.range(0)));
    runEqualWorkBlocks(
        state,
        [&](float* left, float* right, int frames) {
            // getNextValue advances the glide, and the channels are processed one after the other.
            // Storing the gains first gives both channels the same value at each frame; calling it
            // in the inner loop would hand the right channel later ones.
            for (int i = 0; i < frames; ++i)
                feedbackAt[static_cast<std::size_t>(i)] = feedback.getNextValue();
            float* channels[2] = {left, right};
            for (int c = 0; c < 2; ++c)
            {
                float* data = channels[c];
                for (int i = 0; i < frames; ++i)
                {
                    // The filters sit inside the loop, so every repeat is filtered once more.
                    // Their state is kept per channel, hence the index c.
                    const float echo = lowCut.processSample(c, highCut.processSample(c, line.popSample(c)));
                    // The tiny constant keeps the values entering the line from fading towards
                    // zero once the input is silent.
                    line.pushSample(c, data[i] + feedbackAt[static_cast<std::size_t>(i)] * echo + 1e-8f);
                    data[i] = 0.75f * data[i] + 0.75f * echo;
                }
            }
        },
        [&](bool odd) { feedback.setTargetValue(odd ? 0.4655f : 0.475f); });
}

void juceTwoSweepChorusBenchmark(benchmark::State& state, bool smoothedTriangle)
{
    // 1 Hz, 1.5 ms of depth on 6 ms of pre-delay, the right sweep a quarter cycle on,
    // mix at the centre (0.75 dry, 0.1875 of the summed input into the line), no feedback.
    const float samplesPerMillisecond = static_cast<float>(sampleRate) / 1000.0f;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line(
        static_cast<int>(0.05 * sampleRate) + 4);
    line.prepare(specFor(state, 1));
    juce::SmoothedValue<float> depth(1.5f * samplesPerMillisecond);
    depth.reset(sampleRate, 0.05);
    // With a depth of 66.15 samples on 264.6 of pre-delay, the taps move between 264.6 and 330.75
    // samples, far below the line's 50 ms.
    const float preDelay = 6.0f * samplesPerMillisecond;
    // A cycle spans a phase of 2, so 1 Hz takes 44100 frames.
    const float increment = 2.0f * 1.0f / static_cast<float>(sampleRate);
    // A whole cycle of 2 plus a quarter cycle of 0.5. From a phase of 0.3 the left sweep is at 0.8
    // and the right at 1.3.
    const float offset = 2.5f;
    float phase = 0.0f, liftLeft = 0.0f, liftRight = 0.0f;
    // Loops because the sum can reach 4.5, which takes two subtractions.
    const auto reduced = [](float p) {
        while (p > 2.0f)
            p -= 2.0f;
        return p;
    };
    // The sweep's shape at a phase in 0..2 (one cycle).
    const auto sweep = [smoothedTriangle](float p) {
        // Folds the cycle into a rise and a fall between 0 and 1. The smoothed form rounds the
        // turning points: t = 0.25 becomes 2.5 * 0.0625 = 0.15625.
        const float t = p > 1.0f ? 2.0f - p : p;
        return smoothedTriangle ? (3.0f - 2.0f * t) * t * t : t;
    };
    runEqualWorkBlocks(
        state,
        [&](float* left, float* right, int frames) {
            for (int i = 0; i < frames; ++i)
            {
                phase += increment;
                if (phase > 2.0f)
                    phase -= 2.0f;
                const float amount = depth.getNextValue();
                const float leftPhase = reduced(phase + offset);
                const float delayLeft = sweep(leftPhase) * amount + preDelay;
                const float delayRight = sweep(reduced(leftPhase + offset)) * amount + preDelay;
                // Equal inputs of 1 store 0.375, and the two taps of a side add up to 0.75, the
                // same as the dry level.
                line.pushSample(0, (left[i] + right[i]) * 0.1875f + 1e-8f);
                // Four reads share one push. Only the last passes true and advances the read
                // position, so it must stay last: advancing on each read would pull the position
                // out of step with the writes.
                const float tapLeft = line.popSample(0, delayLeft, false) + line.popSample(0, delayLeft + 0.5f, false);
                const float tapRight =
                    line.popSample(0, delayRight, false) + line.popSample(0, delayRight + 0.5f, true);
                // A factor above 1 overshoots each change, which lifts the highs: a constant
                // passes at gain 1, the highest frequency at 1.46 / 0.54, about 2.7. It stays
                // stable because the remainder, -0.46, is smaller than 1 in size.
                liftLeft += 1.46f * (tapLeft - liftLeft);
                liftRight += 1.46f * (tapRight - liftRight);
                left[i] = 0.75f * left[i] + liftLeft;
                right[i] = 0.75f * right[i] + liftRight;
            }
        },
        [&](bool odd) { depth.setTargetValue((odd ? 1.3824f : 1.5f) * samplesPerMillisecond); });
}

namespace {

// Beside the library's rows, in blocks of 16, 64 and 512 frames in each situation.
[[maybe_unused]] const bool delayReferencesRegistered = [] {
    // Adds nine runs per benchmark, three block sizes in each of three situations. The order of
    // the arguments must match what runEqualWorkBlocks reads: the block in range(0), the situation
    // in range(1).
    const auto everyBlockAndSituation = [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"block", "situation"});
        for (const int situation : {Steady, Moving, SilentTail})
            for (const int block : {16, 64, 512})
                b->Args({block, situation});
    };
    everyBlockAndSituation(
        benchmark::RegisterBenchmark("EqualWork/Delay/juce::dsp::DelayLine/Filtered", juceFilteredEchoBenchmark));
    // The trailing bool is passed on as smoothedTriangle, so one function serves both the Tri and
    // the Sine row.
    everyBlockAndSituation(benchmark::RegisterBenchmark("EqualWork/Chorus/juce::dsp::DelayLine/TwoSweeps/Tri",
                                                        juceTwoSweepChorusBenchmark, false));
    everyBlockAndSituation(benchmark::RegisterBenchmark("EqualWork/Chorus/juce::dsp::DelayLine/TwoSweeps/Sine",
                                                        juceTwoSweepChorusBenchmark, true));
    // The value only gives the variable something to be initialised with; the registrations are
    // the initialiser's side effect.
    return true;
}();

} // namespace

} // namespace EqualWork
