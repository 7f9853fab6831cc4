/*
 * Gathers the JUCE references into one table of name, benchmark function and description, and
 * defines the simplest of them itself. The ones that process audio hand their work to the shared
 * block runners; the ones that make control values fill a local array in their own timing loop. In
 * both kinds the processor lives outside the loop, so ramps, phases and envelopes run on from one
 * iteration to the next. The table is built on the first request and the same object is returned
 * from then on.
 */
#include "JuceReferenceBenchmarks.h"

#include "JuceDriveAndEQBenchmarks.h"
#include "JuceDriveBenchmarks.h"
#include "JuceDynamicsBenchmarks.h"
#include "JuceEffectsBenchmarks.h"
#include "JuceLightFilterBenchmarks.h"
#include "JuceMatchedBeatReferences.h"
#include "JuceMatchedDynamicDelayReferences.h"
#include "JuceMatchedDynamicsReferences.h"
#include "JuceMatchedModulationReferences.h"
#include "JuceMatchedOtaSh101References.h"
#include "JuceMatchedPoleFilterReferences.h"
#include "JuceMatchedReferences.h"
#include "JuceMatchedVintageFilterReferences.h"
#include "JuceModuleBenchmarks.h"
#include "JuceOscillatorBenchmarks.h"
#include "JucePhaseAndFrequencyBenchmarks.h"
#include "JuceRoutingBenchmarks.h"
#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace {

using StereoSection = JuceStereoSection;

// A gain gliding between two levels, a 50 ms ramp restarted every block.
void benchmarkJuceGain(benchmark::State& state)
{
    juce::dsp::Gain<float> gain;
    gain.setRampDurationSeconds(0.05);
    gain.prepare(specFor(state));
    bool up = false;
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        // The flag flips before it is read, so the first block heads for 0.8, the second for 0.3,
        // and so on. With a constant target the ramp would end after 50 ms (2205 frames at 44.1
        // kHz) and the glide would drop out of the measurement. In a block shorter than the ramp
        // the gain turns back before it reaches the target.
        gain.setGainLinear((up = !up) ? 0.8f : 0.3f);
        juce::dsp::AudioBlock<float> audio(block);
        gain.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJucePanner(benchmark::State& state)
{
    juce::dsp::Panner<float> panner;
    panner.setRule(juce::dsp::PannerRule::squareRoot3dB);
    // A pan of -0.4 lies 0.3 of the way from left to right, so under this rule the channel gains
    // stand as sqrt(0.7) to sqrt(0.3), the left about 3.7 dB above the right.
    panner.setPan(-0.4f);
    // Prepared after the pan is set, so the channel gains start at their targets; a pan set later
    // would glide in.
    panner.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        panner.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

// Two low-pass sections in series: a fourth-order Butterworth low-pass at 1 kHz.
void benchmarkJuceTwoSections(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    std::array<StereoSection, 2> sections;
    // The two Qs belong to the pole pairs of a fourth-order Butterworth: 1 / (2 cos 22.5°) =
    // 0.5412 and 1 / (2 cos 67.5°) = 1.3066. Their product, 0.7071, is the gain at 1 kHz, the
    // usual -3 dB. Two sections of Q 0.7071 would give 0.5 there, or -6 dB, so the values must be
    // changed as a pair.
    sections[0].state = juce::dsp::IIR::Coefficients<float>::makeLowPass(rate, 1000.0, 0.54119610);
    sections[1].state = juce::dsp::IIR::Coefficients<float>::makeLowPass(rate, 1000.0, 1.3065630);
    runChain(state, sections);
}

// A sine LFO at 2 Hz from a 128-point table, one value per frame: how a JUCE effect makes its modulation.
void benchmarkJuceLfo(benchmark::State& state)
{
    // The lambda is sampled into the table once, over phases from -pi to pi; the loop below
    // interpolates in the table and doesn't call std::sin.
    juce::dsp::Oscillator<float> lfo([](float x) { return std::sin(x); }, 128);
    lfo.prepare({static_cast<double>(state.range(0)), static_cast<juce::uint32>(juceBenchBlockSize), 1});
    lfo.setFrequency(2.0f);
    std::array<float, juceBenchBlockSize> values{};
    for (auto _ : state)
    {
        // processSample adds the sine to its argument, so a zero input gives the bare LFO value.
        for (float& value : values)
            value = lfo.processSample(0.0f);
        // Nothing else reads the values, so these two calls keep the compiler from dropping the
        // loop that fills them.
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

// A control value gliding to a new target every block, one value per frame: a macro's work in JUCE.
void benchmarkJuceSmoothedValue(benchmark::State& state)
{
    juce::SmoothedValue<float> value;
    // Sets the glide to 20 ms, which is 882 steps at 44.1 kHz. It has to come before the first
    // target: with no steps set, setTargetValue would jump straight to the new value.
    value.reset(static_cast<double>(state.range(0)), 0.02);
    std::array<float, juceBenchBlockSize> values{};
    bool up = false;
    for (auto _ : state)
    {
        // The target alternates between 0.9 and 0.1, starting with 0.9, because SmoothedValue
        // ignores a target equal to the current one and would then have no ramp to run. Each new
        // glide leaves from wherever the last one stood.
        value.setTargetValue((up = !up) ? 0.9f : 0.1f);
        for (float& v : values)
            v = value.getNextValue();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

// An envelope through attack, decay, sustain and release, one value per frame: a note
// every half second held for a quarter of a second, as a played envelope runs.
void benchmarkJuceAdsr(benchmark::State& state)
{
    juce::ADSR envelope;
    envelope.setSampleRate(static_cast<double>(state.range(0)));
    // Attack, decay and release are in seconds, the sustain is a level from 0 to 1. The sample
    // rate is set first because this call turns the times into steps per sample. Attack and decay
    // take 110 ms of the quarter second a note is held, so the sustain is reached, and the 200 ms
    // release ends before the next note.
    envelope.setParameters({0.01f, 0.1f, 0.6f, 0.2f});
    std::array<float, juceBenchBlockSize> values{};
    // Whole blocks in half a second, rounded down at both divisions. At 44.1 kHz half a second is
    // 22050 frames; blocks of 512, for instance, would give 43, a note every 0.499 s. The result
    // is a divisor below, so it must not be zero, and it must be at least 2 for noteOff to be
    // reached.
    const int blocksPerNote = static_cast<int>(state.range(0) / 2) / juceBenchBlockSize;
    int block = 0;
    for (auto _ : state)
    {
        // Block 0 passes this test, so the envelope is running from the first iteration. Notes
        // start and stop on block edges only: with 43 blocks per note, noteOn comes at blocks 0,
        // 43 and 86, noteOff at 21, 64 and 107.
        if (block % blocksPerNote == 0)
            envelope.noteOn();
        else if (block % blocksPerNote == blocksPerNote / 2)
            envelope.noteOff();
        ++block;
        for (float& value : values)
            value = envelope.getNextSample();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state);
}

} // namespace

// The table is a function-local static, so it is built once, on the first call, and the returned
// reference stays valid until the program ends.
const std::vector<JuceReference>& juceReferences()
{
    // Each row's text repeats settings that are hard-coded in its benchmark, so the two have to be
    // changed together: another ramp time in benchmarkJuceSmoothedValue, for example, would make
    // "a 20 ms glide" untrue. A row for a benchmark defined elsewhere also needs its header among
    // the includes above.
    static const std::vector<JuceReference> references{
        {"dsp::Gain", benchmarkJuceGain, "a gain gliding over 50 ms"},
        {"dsp::Panner", benchmarkJucePanner, "the -3 dB pan law"},
        {"dsp::IIR x1", benchmarkJuceBiquad, "one low-pass section"},
        {"dsp::IIR x2", benchmarkJuceTwoSections, "two low-pass sections (fourth order)"},
        {"dsp::IIR x3", benchmarkJuceThreeBandChain, "low shelf, peak, high shelf"},
        {"dsp::IIR x5", benchmarkJuceIirFivePeaks, "five peaking sections"},
        {"dsp::IIR x6", benchmarkJuceIIR, "six sections of an equaliser"},
        {"dsp::IIR x10", benchmarkJuceGraphicChain, "ten peaking sections of a graphic equaliser"},
        {"dsp::LinkwitzRileyFilter x1", benchmarkJuceLinkwitzRiley2Bands, "two bands split at 3550 Hz"},
        {"dsp::LinkwitzRileyFilter x3", benchmarkJuceLinkwitzRiley3Bands, "three bands split at 300 Hz and 3 kHz"},
        {"dsp::FirstOrderTPTFilter", benchmarkJuceFirstOrderTpt, "first-order low-pass"},
        {"dsp::StateVariableTPTFilter", benchmarkJuceModuleStateVariableFilter, "low-pass at 640 Hz"},
        {"dsp::LadderFilter", benchmarkJuceModuleLadderFilter, "24 dB low-pass at 640 Hz, driven"},
        {"dsp::LadderFilter 2x", benchmarkJuceOversampledLadder,
         "24 dB low-pass at 640 Hz, driven, at twice the rate on the zero-stuffed input, an allpass half-band "
         "decimator, an envelope follower and an LFO setting the cutoff every 0.5 ms, a DC blocker, an output glide"},
        {"dsp::LadderFilter 2x held", benchmarkJuceHeldLadder2x,
         "12 dB low-pass at 392 Hz, driven, at twice the rate on the held input, an 11-tap half-band decimator"},
        {"dsp::StateVariableTPTFilter x2 2x", benchmarkJuceDualSvfWithFeedback,
         "two in series (low-pass into band-pass at 640 Hz) at twice the rate on the held input, the second fed "
         "back into the first, each stage's input soft-clipped, a dry/wet mix"},
        {"dsp::LadderFilter 2x held noisy", benchmarkJuceHeldLadder,
         "24 dB low-pass at 640 Hz, driven, at twice the rate on the held input, input noise, the slope and "
         "dry/wet mixes"},
        {"dsp::Compressor", benchmarkJuceCompressor, "-20 dB, 2:1"},
        {"dsp::Compressor metered", benchmarkJuceMeteredCompressor,
         "-20 dB, 2:1, with input and output RMS meters over 0.7 s and peak meters"},
        {"dsp::Limiter", benchmarkJuceLimiter, "-1 dB, 50 ms release"},
        {"dsp::NoiseGate", benchmarkJuceNoiseGate, "-30 dB, 10:1"},
        {"dsp::DelayLine", benchmarkJuceDelayLine, "a stereo echo with feedback"},
        {"dsp::DelayLine loop", benchmarkJuceDelayLineLoop, "a 320 Hz resonator: two lines, a low-pass, soft clipping"},
        {"dsp::DelayLine varispeed", benchmarkJuceDelayLineVarispeed, "a quarter-speed play head over 20 s"},
        {"dsp::Chorus", benchmarkJuceChorus, "1 Hz, half mix"},
        {"dsp::Phaser", benchmarkJucePhaser, "six stages, feedback"},
        {"dsp::Reverb", benchmarkJuceReverb,
         "fully wet: eight damped combs and four allpasses a channel; not the same work as the library's room "
         "and modulated reverbs beside it, which add early reflections, swung lines or grains"},
        {"dsp::WaveShaper", benchmarkJuceWaveShaper, "4x / (4|x| + 1)"},
        {"dsp::WaveShaper tanh", benchmarkJuceTanhShaper, "tanh(2x)"},
        {"dsp::Oversampling 2x + tanh", benchmarkJuceOversampledShaper, "polyphase IIR, tanh(4x)"},
        {"dsp::Oversampling 8x + shaper", benchmarkJuceOversampling8x, "FIR half-band stages"},
        {"dsp::IIR shaper chain", benchmarkJuceShaperWithFilters, "shelf, tanh(8x), tone stack, cabinet"},
        {"dsp::FFT frames", benchmarkJuceSpectralFrames, "2048 points, overlap 3"},
        {"dsp::Oscillator", benchmarkJuceOscillator, "a 261.63 Hz sine into both channels"},
        {"dsp::Oscillator LFO", benchmarkJuceLfo, "a 2 Hz sine, one value per frame"},
        {"dsp::DelayLine FDN x16", benchmarkJuceFeedbackDelayNetwork16,
         "16 lines, three reads and a one-pole low-pass each, a 16-point butterfly mix, two shelves per channel"},
        {"dsp::Oscillator x6 + SVF + ladder", benchmarkJuceTwoOscillatorVoice,
         "two oscillators of a sine, a square and a saw each, ten glides, ring modulation, noise, "
         "a state-variable filter into a ladder"},
        {"pitch voice x1", benchmarkJucePitchVoice,
         "a shelf and one pitch shifter: a period search on the quarter-rate input every 256 frames, "
         "refined at the full rate, two crossfaded taps of a dsp::DelayLine"},
        {"pitch voice x4 + dsp::IIR x3", benchmarkJuceFourPitchVoices,
         "four pitch voices on one input (no full-rate refinement), each delayed and panned, three peaking "
         "sections per channel"},
        {"dsp::DelayLine doubles x4", benchmarkJuceFourDoubles,
         "four doubles of two crossfaded taps each with wandering delays, a band-pass period tracker"},
        {"dsp::FirstOrderTPTFilter x4 + bit crusher", benchmarkJuceBandBitCrusher,
         "a band of two one-poles, a glitch line, sample-and-hold bit reduction, DC and wet one-poles, "
         "an envelope follower"},
        {"dsp::FirstOrderTPTFilter + bit crusher", benchmarkJuceBitCrusher,
         "sample-and-hold and quantiser, a DC one-pole, the rate from an LFO every 32 frames"},
        {"dsp::IIR x10 noise bed", benchmarkJuceNoiseBed,
         "six juce::Random draws, ten sections, seven one-poles, an envelope follower, a short line, a triangle hum"},
        {"dsp::Oscillator x4 tremolo", benchmarkJuceTwoLfoTremolo,
         "a fast and a slow table LFO per channel, seven SmoothedValue glides, a random drift"},
        {"dsp::DelayLine 8 filtered taps", benchmarkJuceEightFilteredTaps,
         "one line with feedback through a low and a high cut, eight taps through state-variable filters, panned"},
        {"dsp::DelayLine double vibrato", benchmarkJuceDoubleVibrato,
         "per channel a line swept by a fast and a slow LFO, eight glides, a compressed cross product"},
        {"dsp::DelayLine tape echo", benchmarkJuceTapeEcho,
         "one head of a four-second line moved by flutter, a soft-clipped record stage, "
         "four dsp::LinkwitzRileyFilter low-passes, three one-pole low cuts"},
        {"dsp::DelayLine chorus x4", benchmarkJuceFourVoiceChorus,
         "four voices on the high band, one LFO at four phases planned every 32 frames, a treble lift, width"},
        {"dsp::DelayLine rotary cabinet", benchmarkJuceRotaryCabinet,
         "a glided drive with a cubic clip and a one-pole, a pre-filter, a crossover and a horn filter "
         "(dsp::StateVariableTPTFilter), one line read by two moving taps, seven glides, two rotor LFOs every 16 "
         "frames"},
        {"dsp::DelayLine rotary bands", benchmarkJuceRotaryBands,
         "two dsp::StateVariableTPTFilters in series, four triangle LFOs, four levelled bands each into a line "
         "read at a swept delay, two fixed cross delays"},
        {"dsp::DelayLine damped echo", benchmarkJuceDampedStereoEcho,
         "two interpolated lines, input and feedback matrices, a two-stage low-pass and a clip in the loop, a gliding "
         "mix"},
        {"dsp::DelayLine compressed echo", benchmarkJuceCompressedEcho,
         "a stereo echo read at two crossfaded delays, its feedback through a linked compressor "
         "(one dsp::BallisticsFilter), five glides"},
        {"dsp::DelayLine ducking echo", benchmarkJuceDuckingEcho,
         "a line recirculating its longer tap, a high and a low cut per channel, a two-stage input follower "
         "(dsp::BallisticsFilter, a one-pole) ducking the feedback and the wet level, width, a mix"},
        {"dsp::DelayLine stutter voices", benchmarkJuceStutterVoices,
         "two recording lines, a repeat read and a second one crossfaded in for 4 ms every step, "
         "two one-pole low-passes per channel taken from the repeats, a gliding mix"},
        {"dsp::DelayLine grains x2", benchmarkJuceTwoGrains,
         "two overlapping windowed grains, each read at two half-sample positions a frame, a high and a low cut"},
        {"dsp::WaveShaper fold", benchmarkJuceWaveFolder, "a triangle fold of 4x, half wet through dsp::DryWetMixer"},
        {"dsp::IIR x4 + diode square", benchmarkJuceDiodeSquare,
         "two high-pass sections in, a square of the smoothed polarity at the envelope's level at twice the "
         "rate, a high-pass and a low-pass section out"},
        {"ADSR", benchmarkJuceAdsr, "a note every half second, one value per frame"},
        {"SmoothedValue", benchmarkJuceSmoothedValue, "a 20 ms glide, one value per frame"},
    };
    return references;
}
