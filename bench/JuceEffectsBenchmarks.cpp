/*
 * Times JUCE's dsp processors, and a few loops written by hand on its delay line, on stereo
 * blocks. Each benchmark sets its parameters, prepares for the spec taken from the benchmark state
 * and passes a callback to runBlocks, or hands its sections to runChain. Processor and loop state
 * is declared outside the callback, so delay contents, envelopes and filter memories last from
 * block to block.
 */
#include "JuceEffectsBenchmarks.h"
#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <random>

juce::AudioBuffer<float> juceNoiseBlock()
{
    juce::AudioBuffer<float> buffer(2, juceBenchBlockSize);
    // The fixed seed makes every call return the same samples. The channels are filled one after
    // the other from one sequence, so left and right differ.
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < juceBenchBlockSize; ++i)
            buffer.setSample(c, i, uniform(random));
    return buffer;
}

// Takes a compressor from the caller, who must keep it alive for as long as it processes; the spec
// comes from the same state that drives the benchmark.
void prepareJuceCompressor(juce::dsp::Compressor<float>& compressor, const benchmark::State& state)
{
    compressor.setThreshold(-20.0f);
    compressor.setRatio(2.0f);
    compressor.setAttack(1.0f);
    compressor.setRelease(316.0f);
    compressor.prepare(specFor(state));
}

void benchmarkJuceCompressor(benchmark::State& state)
{
    juce::dsp::Compressor<float> compressor;
    prepareJuceCompressor(compressor, state);
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        compressor.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceBallisticsFilter(benchmark::State& state)
{
    juce::dsp::BallisticsFilter<float> follower;
    follower.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::peak);
    follower.setAttackTime(5.0f);
    follower.setReleaseTime(100.0f);
    follower.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        // The envelope replaces the audio in the block: peak mode follows the absolute value of
        // each sample.
        follower.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceDelayLine(benchmark::State& state)
{
    // A stereo echo like the library's: a quarter note at 120 BPM, 50 % feedback and mix.
    const double rate = static_cast<double>(state.range(0));
    // The line can hold four seconds although the echo uses half a second, 22050 samples at 44.1
    // kHz.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line(static_cast<int>(4.0 * rate) + 1);
    line.prepare(specFor(state));
    line.setDelay(static_cast<float>(0.5 * rate));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        for (int c = 0; c < 2; ++c)
        {
            float* data = block.getWritePointer(c);
            for (int i = 0; i < juceBenchBlockSize; ++i)
            {
                // Reading before writing gives the sample pushed one full delay ago. A single 1 at
                // the input leaves as 0.5 at once, 0.5 after one delay and 0.25 after two, since
                // the line stores the input plus half the echo while the output takes half of
                // each.
                const float echo = line.popSample(c);
                line.pushSample(c, data[i] + 0.5f * echo);
                data[i] = 0.5f * (data[i] + echo);
            }
        }
    });
}

void benchmarkJuceDelayLineLoop(benchmark::State& state)
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    const double rate = static_cast<double>(state.range(0));
    Line forward(static_cast<int>(2.0 * rate) + 1);
    Line back(static_cast<int>(2.0 * rate) + 1);
    forward.prepare(specFor(state));
    back.prepare(specFor(state));
    // One period of 320.38 Hz is about 137.65 samples at 44.1 kHz, hence the interpolating line:
    // whole samples would detune the resonator.
    forward.setDelay(static_cast<float>(rate / 320.38));
    back.setDelay(static_cast<float>(rate / 320.38));
    // Both arrays are loop memory with one entry per channel; clearing them per block would break
    // the resonance at every block edge.
    std::array<float, 2> returned{};
    std::array<float, 2> lowpass{};
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        for (int c = 0; c < 2; ++c)
        {
            float* data = block.getWritePointer(c);
            for (int i = 0; i < juceBenchBlockSize; ++i)
            {
                // The clamp ends where the cubic is flat: at x = 1.5 it gives 1.5 - 0.148148 *
                // 3.375 = 1.0 with zero slope, so the curve meets its limit without a corner.
                // Beyond 1.5 the cubic would bend back down.
                const float x = std::clamp(data[i] * 0.65f + returned[c], -1.5f, 1.5f);
                forward.pushSample(c, x - 0.14814815f * x * x * x);
                const float e = forward.popSample(c);
                // The low-pass passes a constant at full level, so the factor 0.95 on the next
                // push sets the loop's loss at low frequencies.
                lowpass[c] = 0.3f * e + 0.7f * lowpass[c];
                back.pushSample(c, 0.95f * lowpass[c]);
                // What comes back here joins the input one frame later.
                returned[c] = back.popSample(c);
                data[i] = e;
            }
        }
    });
}

void benchmarkJuceDelayLineVarispeed(benchmark::State& state)
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    const double rate = static_cast<double>(state.range(0));
    const auto longest = static_cast<float>(20.0 * rate);
    // The extra samples leave room for the interpolation, which also reads the neighbour beyond
    // the whole part of the delay.
    Line line(static_cast<int>(longest) + 2);
    line.prepare(specFor(state));
    float delay = 0.0f;
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        float* left = block.getWritePointer(0);
        float* right = block.getWritePointer(1);
        for (int i = 0; i < juceBenchBlockSize; ++i)
        {
            // Both channels are pushed before either is read, so a delay of 0 yields the current
            // frame. The channels share one delay setting, which changes every frame, so the loop
            // goes frame by frame instead of channel by channel.
            line.pushSample(0, left[i]);
            line.pushSample(1, right[i]);
            line.setDelay(delay);
            left[i] = line.popSample(0);
            right[i] = line.popSample(1);
            // The write side moves one sample per frame and the delay grows by 0.75, so the read
            // point advances by 0.25. At 44.1 kHz the delay climbs to 881999.25 and then restarts
            // from 0, after 1176000 frames or about 27 seconds.
            delay = delay + 0.75f < longest ? delay + 0.75f : 0.0f;
        }
    });
}

void benchmarkJuceChorus(benchmark::State& state)
{
    juce::dsp::Chorus<float> chorus;
    chorus.setRate(1.0f);
    chorus.setDepth(0.25f);
    chorus.setCentreDelay(7.5f);
    chorus.setFeedback(0.0f);
    chorus.setMix(0.5f);
    chorus.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        chorus.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceIIR(benchmark::State& state)
{
    // Six stereo sections, as the parametric EQ runs with every section engaged.
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const double rate = static_cast<double>(state.range(0));
    // Gains are linear factors: 1.41 is about +3 dB and 0.7 about -3 dB. The low-pass at 16 kHz
    // needs a rate of at least 32 kHz, as a cutoff may not exceed half the rate.
    std::array<JuceStereoSection, 6> sections;
    sections[0].state = Coefficients::makeHighPass(rate, 40.0);
    sections[1].state = Coefficients::makeLowShelf(rate, 100.0, 1.0f, 1.41f);
    sections[2].state = Coefficients::makePeakFilter(rate, 200.0, 1.0f, 0.7f);
    sections[3].state = Coefficients::makePeakFilter(rate, 2000.0, 1.0f, 1.41f);
    sections[4].state = Coefficients::makeHighShelf(rate, 6000.0, 1.0f, 0.7f);
    sections[5].state = Coefficients::makeLowPass(rate, 16000.0);
    runChain(state, sections);
}

void benchmarkJuceBiquad(benchmark::State& state)
{
    JuceStereoSection section;
    section.state = juce::dsp::IIR::Coefficients<float>::makeLowPass(static_cast<double>(state.range(0)), 1000.0);
    section.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        section.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceReverb(benchmark::State& state)
{
    juce::dsp::Reverb reverb;
    juce::dsp::Reverb::Parameters parameters;
    // Only the levels are changed, so room size, damping and width keep JUCE's defaults.
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    reverb.setParameters(parameters);
    reverb.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        reverb.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceLimiter(benchmark::State& state)
{
    juce::dsp::Limiter<float> limiter;
    limiter.setThreshold(-1.0f);
    limiter.setRelease(50.0f);
    limiter.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        limiter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceOversampling8x(benchmark::State& state)
{
    // Linear-phase half-band stages, as the engine's policies are.
    juce::dsp::Oversampling<float> oversampling(2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                false);
    oversampling.initProcessing(static_cast<std::size_t>(juceBenchBlockSize));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        // Three doublings turn 512 frames into 4096 per channel. They sit in oversampling's own
        // storage, so the loop must shape them in place for processSamplesDown to find them.
        auto inner = oversampling.processSamplesUp(audio);
        for (std::size_t c = 0; c < inner.getNumChannels(); ++c)
        {
            float* data = inner.getChannelPointer(c);
            for (std::size_t i = 0; i < inner.getNumSamples(); ++i)
                data[i] = data[i] / (std::abs(data[i]) + 1.0f);
        }
        oversampling.processSamplesDown(audio);
    });
}

void benchmarkJuceWaveShaper(benchmark::State& state)
{
    // The lambda captures nothing and so converts to a plain function pointer. The curve stays
    // within -1..1: an input of 0.5 gives 2 / 3.
    juce::dsp::WaveShaper<float, float (*)(float)> shaper{
        [](float x) { return 4.0f * x / (4.0f * std::abs(x) + 1.0f); }};
    shaper.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
