/*
 * Times how long the synth's sound generators take to fill a buffer, one sample at a time, under
 * Google Benchmark. The single-model functions build and initialise a model, then hand it to
 * monoModel or stereoModel, which set its parameters once and time the render loop. sawAtFactor
 * and wholeOscillator have loops of their own and take the oversampling factor from the benchmark
 * argument. Setup stays ahead of each state loop because only the loop is timed. The generator
 * outlives the iterations, so each block carries on from the state the last one left.
 */
#include "JuceOscillatorBenchmarks.h"

#include "dsplib/instruments/deverozorozaz2/oscillator/AdditiveModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/BandLimitedStepBuffer.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ClassicShapes.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ElectricModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/FeedbackModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/FormantModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModernAnalogOscillator.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OrganModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorOutputStage.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/PhysicalStringModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/PolyWaveModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ThreeOpFmModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/TunedNoiseModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/WaveshaperModel.h"

#include <array>
#include <vector>

// The polysynth oscillator's sound sources, one voice's oscillator at 261.63 Hz and
// 44.1 kHz, one block of oscillatorBenchBlockSize output samples per iteration, beside
// JUCE's dsp::Oscillator in the same program. The saw runs its step buffer at the
// oversampling factor and goes through the output stage (decimator, DC blockers, sub,
// noise); each model renders at the stream rate. "per_sample" is the time of one
// output sample.
namespace {

using namespace Fenn::Q7M;

constexpr float rate = 44100.0f;
constexpr float note = 261.63f;

// Multiplies the block size by the iteration count, divides by the elapsed time and inverts the
// result, giving seconds per sample. With a block of 512, 1000 iterations in 5.12 ms would show as
// 10 ns. The loop must therefore produce exactly oscillatorBenchBlockSize samples per iteration.
void perSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(
        oscillatorBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sawAtFactor(benchmark::State& state)
{
    // Must lie between 1 and 4, because the sub-sample array below has four entries and is indexed
    // up to factor - 1.
    const auto factor = static_cast<std::int32_t>(state.range(0));
    const ClassicShapes::Selection saw = ClassicShapes::select(ClassicShapes::Saw, 1.0f);
    BandLimitedStepBuffer steps;
    steps.reset();
    OscillatorOutputStage stage;
    stage.prepare(rate, factor, OscillatorNoise::Pink);
    stage.reset(0, 0.0f);
    stage.setSubLowpass(2000.0f);
    // Cycles per oversampled step: about 0.00593 at factor 1 and 0.00148 at factor 4. The pitch
    // stays the same while the inner loop runs more often.
    const float increment = note / (rate * static_cast<float>(factor));
    float phase = 0.0f;
    std::vector<float> out(oscillatorBenchBlockSize);
    OscillatorOutputStage::Outputs outputs;
    for (auto _ : state)
    {
        for (float& y : out)
        {
            std::array<float, 4> block{};
            // Index of the sub-sample at which the phase passes the half cycle, or -1 when none
            // does. One output sample advances the phase by only about 0.006, so there is at most
            // one such index.
            std::int32_t crossing = -1;
            for (std::int32_t i = 0; i < factor; ++i)
            {
                const float previous = phase;
                phase += increment;
                // A single subtraction is enough to bring the phase back below 1, since the
                // increment is far smaller than a whole cycle.
                if (phase >= 1.0f)
                    phase -= 1.0f;
                // A step from 0.4995 to 0.5010 at index 2 sets crossing to 2. The wrap from just
                // under 1 to just over 0 fails the first test, so it is not taken for a crossing.
                if (phase > 0.5f && previous <= 0.5f)
                    crossing = i;
                block[static_cast<std::size_t>(i)] = saw.main(steps, saw.settings.data(), phase, increment);
            }
            // Takes all factor sub-samples at once and yields one output sample, with the phase as
            // it stands after the last step. The saw's gain is handed over here rather than
            // applied in the inner loop.
            stage.process(block.data(), nullptr, saw.outputGain, crossing, phase, note, true, false, outputs);
            y = outputs.main + outputs.sub + outputs.noise;
        }
        // Passing the pointer out and then clobbering memory makes the compiler treat the buffer
        // as read, so the rendering cannot be dropped as unused work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// Expects a model that is already initialised, since the arguments of init differ between models.
// Parameters are set once before the loop, so their cost is left out of the result.
template <class Model>
void monoModel(benchmark::State& state, Model& model)
{
    model.setParameters(true, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, note);
    std::vector<float> out(oscillatorBenchBlockSize);
    for (auto _ : state)
    {
        for (float& y : out)
            y = model.render(note);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// Counterpart of monoModel for models whose render writes two channels through references. Both
// buffers have the same length, and per_sample here covers one left and right pair.
template <class Model>
void stereoModel(benchmark::State& state, Model& model)
{
    model.setParameters(true, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, note);
    std::vector<float> left(oscillatorBenchBlockSize), right(oscillatorBenchBlockSize);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            model.render(note, left[i], right[i]);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void waveshaper(benchmark::State& state)
{
    WaveshaperModel m;
    m.init(rate, 0.0f);
    monoModel(state, m);
}

void threeOpFm(benchmark::State& state)
{
    ThreeOpFmModel m;
    m.init(rate, 0.0f);
    monoModel(state, m);
}

void formant(benchmark::State& state)
{
    FormantModel m;
    m.init(rate, 0.0f);
    monoModel(state, m);
}

void polyWave(benchmark::State& state)
{
    PolyWaveModel m;
    // The benchmark argument serves as a switch, not a rate or factor: 0 passes false and any
    // other value passes true.
    m.init(rate, state.range(0) != 0);
    stereoModel(state, m);
}

void physicalString(benchmark::State& state)
{
    PhysicalStringModel m;
    m.init(rate);
    monoModel(state, m);
}

void electric(benchmark::State& state)
{
    ElectricModel m;
    m.init(rate);
    monoModel(state, m);
}

void feedback(benchmark::State& state)
{
    FeedbackModel m;
    m.init(rate, 0.0f);
    monoModel(state, m);
}

void additive(benchmark::State& state)
{
    AdditiveModel m;
    m.init(rate);
    stereoModel(state, m);
}

void organ(benchmark::State& state)
{
    OrganModel m;
    m.init(rate);
    monoModel(state, m);
}

void tunedNoise(benchmark::State& state)
{
    TunedNoiseModel m;
    m.init(rate);
    stereoModel(state, m);
}

/** The whole oscillator as a voice runs it: a classic saw with its sub and noise, every
    shaping stage at rest, through render at the oversampling factor. */
void wholeOscillator(benchmark::State& state)
{
    const auto factor = static_cast<std::int32_t>(state.range(0));
    ModernAnalogOscillator osc;
    osc.start(factor, ClassicShapes::Saw, 0, ModernAnalogOscillator::FmOff, true, rate, 0.0f, note, 0, false);
    osc.setShapeAmount(1.0f);
    osc.setPhaseWarp(0.5f);
    osc.setPartialRatio(0.0f);
    osc.setPartialLevel(0.5f);
    osc.setClip(0.0f);
    osc.setCrush(0.0f);
    osc.setFm(0.0f, 0.0f);
    osc.setSubLowpass(2000.0f);
    osc.setRingLowpass(20000.0f);
    std::vector<float> out(oscillatorBenchBlockSize);
    ModernAnalogOscillator::Outputs outputs;
    for (auto _ : state)
    {
        for (float& y : out)
        {
            // Declared inside the loop so that every render call starts from -1, zero and null
            // pointers, whatever happened to these variables in the call before.
            std::int32_t sync = -1;
            float remainder = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            osc.render(note, sync, remainder, fm, ring, outputs);
            // Adding the three outputs makes the stored sample depend on each of them.
            y = outputs.main + outputs.sub + outputs.noise;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

} // namespace

BENCHMARK(wholeOscillator)->Name("PolysynthOscillator/ModernAnalogOscillator")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(sawAtFactor)->Name("PolysynthOscillator/Saw")->Arg(1)->Arg(4);
BENCHMARK(waveshaper)->Name("PolysynthOscillator/Waveshaper");
BENCHMARK(threeOpFm)->Name("PolysynthOscillator/ThreeOpFm");
BENCHMARK(formant)->Name("PolysynthOscillator/Formant");
// The same function is registered twice, and the argument selects the variant: 0 runs under the
// PolySaw name, 1 under PolySquare. Name and argument have to be changed together.
BENCHMARK(polyWave)->Name("PolysynthOscillator/PolySaw")->Arg(0);
BENCHMARK(polyWave)->Name("PolysynthOscillator/PolySquare")->Arg(1);
BENCHMARK(physicalString)->Name("PolysynthOscillator/PhysicalString");
BENCHMARK(electric)->Name("PolysynthOscillator/Electric");
BENCHMARK(feedback)->Name("PolysynthOscillator/Feedback");
BENCHMARK(additive)->Name("PolysynthOscillator/Additive");
BENCHMARK(organ)->Name("PolysynthOscillator/Organ");
BENCHMARK(tunedNoise)->Name("PolysynthOscillator/TunedNoise");
// Shares the name prefix with the others, so a benchmark filter on PolysynthOscillator also runs
// the JUCE reference.
BENCHMARK(benchmarkJuceOscillator)->Name("PolysynthOscillator/JuceDspOscillator");
