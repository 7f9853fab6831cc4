#include "JuceOversampledReferenceVoice.h"

#include "JuceReferenceVoice.h"
#include "ReferenceVoiceParts.h"

#include <juce_dsp/juce_dsp.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Oversampler = juce::dsp::Oversampling<float>;

/** One half-band FIR stage: its transition width (of the faster rate) and stop-band level. */
struct StageDesign
{
    float transitionWidth;
    float stopbanddB;
};

// The stages of the instruments' filters, by length and stop band (JUCE designs a half-band
// FIR of 4n + 3 taps from these):
// 11 taps, 40 dB from 0.375 of the faster rate: the OBSynth's 11-tap half-band, each stage;
constexpr StageDesign voiceStage{0.25f, -40.0f};
// 15 and 11 taps, 40 dB where the band would alias: the DeveroZorozaZ2 oscillator's 24-tap
// 4:1 decimator (flat to 17.6 kHz, 40 dB down above 35 kHz) as two 2:1 stages;
constexpr StageDesign sawStageNearStream{0.2f, -40.0f};
constexpr StageDesign sawStageAbove{0.3f, -40.0f};
// 7 taps: about the four points of the DeveroZorozaZ2's cubic step up to 88.2 kHz.
constexpr StageDesign streamStage{0.3f, -30.0f};

/** dsp::Oversampling of the stages given, the one nearest the stream rate first. */
std::unique_ptr<Oversampler> makeOversampler(int channels, std::initializer_list<StageDesign> stages, int frames)
{
    auto result = std::make_unique<Oversampler>(static_cast<size_t>(channels));
    for (const StageDesign& stage : stages)
        result->addOversamplingStage(Oversampler::filterHalfBandFIREquiripple, stage.transitionWidth, stage.stopbanddB,
                                     stage.transitionWidth, stage.stopbanddB);
    result->initProcessing(static_cast<size_t>(frames));
    return result;
}

/** The block at the oversampler's top rate that its down-sampling reads: dsp::Oversampling has
    no call for a signal made at that rate, so the block its up-sampling returns (run once, on
    silence, before the timing) is where the signal is made, and only the down-sampling runs. */
juce::dsp::AudioBlock<float> topBlock(Oversampler& oversampler, int channels, int frames)
{
    juce::AudioBuffer<float> silence(channels, frames);
    silence.clear();
    const juce::dsp::AudioBlock<const float> input(silence);
    return oversampler.processSamplesUp(input);
}

/** The reference voice with its saws at oscillatorFactor times its own rate (1 or 4). */
class OversampledReferenceVoice
{
public:
    OversampledReferenceVoice(double voiceRate, int frames, int oscillatorCount, int oscillatorFactor)
        : voiceBuffer(1, frames), oscillatorBuffer(1, frames * oscillatorFactor)
    {
        const juce::dsp::ProcessSpec sawSpec{voiceRate * oscillatorFactor,
                                             static_cast<juce::uint32>(frames * oscillatorFactor), 1};
        parts.prepareSaws(oscillatorCount, sawSpec);
        if (oscillatorFactor > 1)
        {
            sawsDown = makeOversampler(1, {sawStageNearStream, sawStageAbove}, frames);
            sawBlock = topBlock(*sawsDown, 1, frames);
        }
        else
        {
            sawBlock = juce::dsp::AudioBlock<float>(voiceBuffer);
        }
        const juce::dsp::ProcessSpec spec{voiceRate, static_cast<juce::uint32>(frames), 1};
        parts.prepareShaping(spec);
    }

    void noteOn(float hz) { parts.noteOn(hz); }

    /** Adds the voice's next n samples (at its rate) to both channels of mix. */
    void render(juce::dsp::AudioBlock<float>& mix, int n)
    {
        const auto sawFrames = sawBlock.getNumSamples() * static_cast<size_t>(n) / voiceBuffer.getNumSamples();
        auto saws = sawBlock.getSubBlock(0, sawFrames);
        parts.sumSaws(saws, oscillatorBuffer);
        juce::dsp::AudioBlock<float> block(voiceBuffer);
        auto part = block.getSubBlock(0, static_cast<size_t>(n));
        if (sawsDown != nullptr)
            sawsDown->processSamplesDown(part);
        parts.filter.process(juce::dsp::ProcessContextReplacing<float>(part));
        parts.envelope.applyEnvelopeToBuffer(voiceBuffer, 0, n);
        mix.getSingleChannelBlock(0).add(part);
        mix.getSingleChannelBlock(1).add(part);
    }

private:
    ReferenceVoiceParts parts;
    std::unique_ptr<Oversampler> sawsDown;
    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> oscillatorBuffer;
    juce::dsp::AudioBlock<float> sawBlock;
};

std::string rateName(int factor)
{
    return factor == 1 ? "44.1 kHz" : factor == 2 ? "88.2 kHz" : "176.4 kHz";
}

/** The legend line of a configuration: what runs at which rate, through which stages. */
std::string describe(int voiceFactor, int oscillatorFactor, int streamFactor)
{
    if (voiceFactor > 1)
        return "the whole voice at " + rateName(voiceFactor) + ", the stereo mix down through dsp::Oversampling (" +
               (voiceFactor == 4 ? "two FIR half-band stages" : "one FIR half-band stage") + " of 11 taps)";
    std::string text = "the saws at " + rateName(oscillatorFactor) +
                       ", each voice's sum down through dsp::Oversampling (FIR half-band stages of 11 and 15 taps) "
                       "into its ladder and ADSR at 44.1 kHz";
    if (streamFactor > 1)
        text += ", the stereo mix up to " + rateName(streamFactor) + " through a 7-tap FIR half-band stage";
    return text;
}

} // namespace

void benchmarkJuceOversampledVoices(benchmark::State& state, int voiceFactor, int oscillatorFactor, int streamFactor)
{
    const auto numVoices = static_cast<int>(state.range(0));
    const auto numOscillators = static_cast<int>(state.range(1));
    constexpr int streamFrames = instrumentBenchBlockSize;
    const int voiceFrames = streamFrames * voiceFactor / streamFactor;
    std::vector<std::unique_ptr<OversampledReferenceVoice>> voices;
    for (int v = 0; v < numVoices; ++v)
    {
        voices.push_back(std::make_unique<OversampledReferenceVoice>(44100.0 * voiceFactor, voiceFrames, numOscillators,
                                                                     oscillatorFactor));
        voices.back()->noteOn(static_cast<float>(juce::MidiMessage::getMidiNoteInHertz(48 + 2 * v)));
    }
    juce::AudioBuffer<float> output(2, streamFrames);
    juce::dsp::AudioBlock<float> outputBlock(output);
    // The voices' mix at their rate: the top of the way down, else below the way up.
    std::unique_ptr<Oversampler> mixDown, mixUp;
    juce::AudioBuffer<float> mixBuffer(2, voiceFrames);
    juce::dsp::AudioBlock<float> mix(mixBuffer);
    if (voiceFactor > 1)
    {
        mixDown = voiceFactor == 4 ? makeOversampler(2, {voiceStage, voiceStage}, streamFrames)
                                   : makeOversampler(2, {voiceStage}, streamFrames);
        mix = topBlock(*mixDown, 2, streamFrames);
    }
    else if (streamFactor > 1)
    {
        mixUp = makeOversampler(2, {streamStage}, voiceFrames);
    }
    for (auto _ : state)
    {
        mix.clear();
        for (auto& voice : voices)
            voice->render(mix, voiceFrames);
        if (mixDown != nullptr)
        {
            mixDown->processSamplesDown(outputBlock);
        }
        else if (mixUp != nullptr)
        {
            output.clear();
            outputBlock.add(mixUp->processSamplesUp(juce::dsp::AudioBlock<const float>(mixBuffer)));
        }
        else
        {
            outputBlock.copyFrom(mix);
        }
        benchmark::DoNotOptimize(output.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.SetLabel(describe(voiceFactor, oscillatorFactor, streamFactor));
    state.counters["per_voice_sample"] = benchmark::Counter(
        numVoices * streamFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
