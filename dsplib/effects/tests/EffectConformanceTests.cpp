// What every library effect promises its host, checked for each effect alike: a new
// effect joins by adding its type to Effects below.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/core/testing/Q7Signals.h"
#include "tests/support/AllocationCounter.h"
#include "dsplib/effects/analysis/ChordDisplay.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/eq/SurroundParametricEQ.h"
#include "dsplib/effects/filter/HighpassFilter.h"
#include "dsplib/effects/filter/SaturationFilter.h"
#include "dsplib/effects/filter/VintageFilter.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/modulation/DimensionChorus.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/Ensemble.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/JunoChorus.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/VintageChorus.h"
#include "dsplib/effects/modulation/VintageFlanger.h"
#include "dsplib/effects/modulation/VolumeMods.h"
#include "dspblocks/random/RandomSources.h"
#include "ConvolutionLeslieWithImpulses.h"
#include "dsplib/effects/modulation/FrequencyShifter.h"
#include "dsplib/effects/modulation/GrainCloud.h"
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/modulation/RotarySpeaker.h"
#include "dsplib/effects/modulation/VintagePhaser.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/sieve/SoundSieve.h"
// The delay family
#include "dsplib/effects/delay/DiffuserDelay.h"
#include "dsplib/effects/delay/DiffusorDelayMKII.h"
#include "dsplib/effects/delay/DynamicDelay.h"
#include "dsplib/effects/delay/FilterTapDelay.h"
#include "dsplib/effects/delay/FinalDelay.h"
#include "dsplib/effects/delay/MultiTapDelay.h"
#include "dsplib/effects/delay/MultiTapSurround.h"
#include "dsplib/effects/delay/ProDelay.h"
#include "dsplib/effects/delay/TapeDelay.h"
#include "dsplib/effects/delay/ValveDelay.h"
// Dynamics beside the compressor
#include "DynamicsAsHostsRunThem.h"
#include "dsplib/effects/dynamics/DeEsser.h"
#include "dsplib/effects/dynamics/DeEsserPro.h"
#include "dsplib/effects/dynamics/Dyn3Compressor.h"
#include "dsplib/effects/dynamics/Expander.h"
#include "dsplib/effects/dynamics/Gate.h"
#include "dsplib/effects/dynamics/NoiseGate.h"
#include "dsplib/effects/dynamics/SafetyLimiter.h"
#include "dsplib/effects/dynamics/Transient.h"
#include "dsplib/effects/dynamics/TubeDrive.h"
// Equalisers and drive
#include "DriveAsHostsRunIt.h"
#include "dsplib/effects/drive/DiodeClip.h"
#include "dsplib/effects/drive/Distortion.h"
#include "dsplib/effects/drive/Enhancer.h"
#include "dsplib/effects/drive/SoftClipper.h"
#include "dsplib/effects/eq/FourBandEQ.h"
#include "dsplib/effects/eq/GraphicEQ.h"
#include "dsplib/effects/eq/HarmonicEQ.h"
#include "dsplib/effects/eq/KillEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"
#include "dsplib/effects/eq/Zest.h"
// DJ and beat effects
#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/effects/beat/BeatCutter.h"
#include "dsplib/effects/beat/DJDelay.h"
#include "dsplib/effects/beat/DJPlatter.h"
#include "dsplib/effects/beat/HalfSpeed.h"
#include "dsplib/effects/beat/Stutter.h"
#include "dsplib/effects/beat/TranceGate.h"
// Drive, degradation and the composite
#include "dsplib/effects/composite/TimbraMKII.h"
#include "dsplib/effects/drive/AmpSimulator.h"
#include "dsplib/effects/drive/Decimator.h"
#include "dsplib/effects/drive/DigitalDistortion.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/drive/Vinyl.h"
#include "dsplib/effects/drive/VinylNoise.h"
// Pitch, vocal and stereo effects
#include "dsplib/effects/pitch/AutoTune.h"
#include "dsplib/effects/pitch/PitchShift.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/utility/Gain.h"
#include "dsplib/effects/utility/StereoPanTrim.h"
#include "dsplib/effects/utility/StereoWidth.h"
#include "dsplib/effects/vocal/TalkBox.h"
#include "dsplib/effects/vocal/VocalDoubler.h"
#include "dsplib/effects/vocal/VocalHarmonizer.h"
#include "dsplib/effects/vocal/Vocoder.h"
// The plates
#include "dsplib/effects/reverb/DattorroReverb.h"
#include "dsplib/effects/reverb/DattorroReverbSimplified.h"
// The synth multi-effect chains
#include "dsplib/effects/multi/SynthMulti.h"
#include "dsplib/effects/multi/SynthMultiV2.h"

using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

/** The channels an effect is tested on: stereo, or all five of a five-channel effect. */
template <class Effect>
constexpr int channelsOf = 2;
template <>
constexpr int channelsOf<Fenn::Q7M::SurroundParametricEQ> = Fenn::Q7M::SurroundParametricEQ::numChannels;

/**
 * What the checks below must know of one effect type, as values: the checks are
 * compiled once for every effect, and only this is made per type.
 */
struct EffectUnderTest
{
    int channels = 2;
    /** Builds the effect on the bench, replacing any earlier one. */
    Fenn::Q7M::kxDSP& (*createOn)(Q7EffectBench& bench) = nullptr;
};

template <class Effect>
class EffectConformance : public ::testing::Test
{
protected:
    static Fenn::Q7M::kxDSP& create(Q7EffectBench& bench) { return bench.create<Effect>(); }
    static constexpr EffectUnderTest effect{channelsOf<Effect>, &create};
};

using Effects = ::testing::Types<
    // Dynamics, delay, EQ
    Fenn::Q7M::Compressor, Fenn::Q7M::Delay, Fenn::Q7M::ParametricEQ, Fenn::Q7M::SurroundParametricEQ,
    // Dynamics beside the compressor
    Fenn::Q7M::Dyn3Compressor, Fenn::Q7M::Expander, Fenn::Q7M::Gate, Fenn::Q7M::NoiseGate,
    TestSupport::MaximizerWithLatencyAsked, Fenn::Q7M::SafetyLimiter, TestSupport::PumperOnAPlayingTransport,
    Fenn::Q7M::Transient, Fenn::Q7M::DeEsser, Fenn::Q7M::DeEsserPro, Fenn::Q7M::TubeDrive,
    // Choruses, flangers, vibrato and volume modulation
    Fenn::Q7M::Chorus, Fenn::Q7M::DoubleVibrato, Fenn::Q7M::VolumeMods, Fenn::Q7M::DimensionChorus, Fenn::Q7M::Ensemble,
    Fenn::Q7M::Flanger, Fenn::Q7M::JunoChorus, Fenn::Q7M::MultiChorus, Fenn::Q7M::VintageChorus, Fenn::Q7M::VintageFlanger,
    // Filters
    Fenn::Q7M::HighpassFilter, Fenn::Q7M::VintageFilter, Fenn::Q7M::SaturationFilter,
    // Phase, rotary, shift, grain and spectral effects
    TestSupport::ConvolutionLeslieWithImpulses, Fenn::Q7M::FrequencyShifter, Fenn::Q7M::GrainCloud, Fenn::Q7M::Phaser,
    Fenn::Q7M::RotarySpeaker, Fenn::Q7M::Spectral, Fenn::Q7M::VintagePhaser, Fenn::Q7M::VintageTremolo,
    // Analysis
    Fenn::Q7M::ChordDisplay,
    // The delay family
    Fenn::Q7M::DiffuserDelay, Fenn::Q7M::DiffusorDelayMKII, Fenn::Q7M::DynamicDelay, Fenn::Q7M::FilterTapDelay,
    Fenn::Q7M::FinalDelay, Fenn::Q7M::MultiTapDelay, Fenn::Q7M::MultiTapSurround, Fenn::Q7M::ProDelay,
    Fenn::Q7M::TapeDelay, Fenn::Q7M::ValveDelay,
    // Equalisers and drive
    Fenn::Q7M::GraphicEQ, Fenn::Q7M::ThreeBandEQ, Fenn::Q7M::FourBandEQ, Fenn::Q7M::KillEQ, Fenn::Q7M::HarmonicEQ,
    Fenn::Q7M::Zest, Fenn::Q7M::DiodeClip, Fenn::Q7M::SoftClipper, Fenn::Q7M::Distortion,
    TestSupport::FuzzWahOnAPlayingTransport, Fenn::Q7M::Enhancer,
    // DJ and beat effects
    Fenn::Q7M::DJDelay, Fenn::Q7M::Stutter, Fenn::Q7M::DJPlatter, TestSupport::OnAPlayingTransport<Fenn::Q7M::HalfSpeed>,
    TestSupport::OnAPlayingTransport<Fenn::Q7M::BeatCutter>, TestSupport::OnAPlayingTransport<Fenn::Q7M::TranceGate>,
    // Drive, degradation and the composite
    Fenn::Q7M::AmpSimulator, Fenn::Q7M::Decimator, Fenn::Q7M::DigitalDistortion,
    Fenn::Q7M::ProfiledDistortion, Fenn::Q7M::ProfiledEQ, Fenn::Q7M::Vinyl, Fenn::Q7M::VinylNoise,
    Fenn::Q7M::TimbraMKII,
    // Pitch, vocal and stereo effects
    Fenn::Q7M::AutoTune, Fenn::Q7M::PitchShift, Fenn::Q7M::PitchShifter, Fenn::Q7M::StereoPanTrim,
    Fenn::Q7M::StereoWidth, Fenn::Q7M::TalkBox, Fenn::Q7M::VocalDoubler, Fenn::Q7M::VocalHarmonizer,
    Fenn::Q7M::Vocoder,
    // The plates
    Fenn::Q7M::DattorroReverb, Fenn::Q7M::DattorroReverbSimplified,
    // The synth multi-effect chains
    Fenn::Q7M::SynthMulti, Fenn::Q7M::SynthMultiV2,
    // Utilities of a patch
    Fenn::Q7M::Gain>;
TYPED_TEST_SUITE(EffectConformance, Effects);

using TestSupport::rate;

bool hasSubnormal(const std::vector<float>& signal)
{
    for (const float x : signal)
        if (std::fpclassify(x) == FP_SUBNORMAL)
            return true;
    return false;
}

/** The stream an effect is tested in: the given settings with the effect's channels. */
Q7BenchSettings streamFor(const EffectUnderTest& type, Q7BenchSettings settings = Q7BenchSettings())
{
    settings.numInputs = settings.numOutputs = type.channels;
    return settings;
}

/** The output of a run, every channel one after the other. */
std::vector<float> everyChannel(const Q7AudioBuffer& output)
{
    std::vector<float> joined;
    for (int c = 0; c < output.numChannels(); ++c)
        joined.insert(joined.end(), output.channel(c).begin(), output.channel(c).end());
    return joined;
}

// The checks, one per case below, each through the effect's common interface.

void checkProcessNeverAllocatesWhileEveryParameterMoves(const EffectUnderTest& type)
{
    Q7EffectBench bench(streamFor(type));
    auto& effect = type.createOn(bench);
    const auto count = effect.getNumParameters(1);
    Q7RunOptions odd;
    odd.blockSize = 77;
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    inPlace.flagSilentInput = true;
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Each parameter to both ends, so that switches, modes and glides all run.
        effect.setParameter(i, 1.0f);
        EXPECT_EQ(bench.run(noise(1024, 0.5f, static_cast<std::uint32_t>(i + 1)), odd).allocations, 0u) << i;
        effect.setParameter(i, 0.0f);
        EXPECT_EQ(bench.run(noise(1024, 0.5f, 99), inPlace).allocations, 0u) << i;
        EXPECT_TRUE(allFinite(bench.run(sine(2048, 440.0, rate)).output.channel(0))) << i;
    }
    EXPECT_EQ(bench.runSilence(44100).allocations, 0u);
    EXPECT_EQ(bench.processAllocations(), 0u);
}

void checkANewSampleRateResizesOutsideProcessAndKeepsWorking(const EffectUnderTest& type)
{
    Q7EffectBench bench(streamFor(type));
    type.createOn(bench);
    for (float newRate : {96000.0f, 22050.0f, 192000.0f, 8000.0f, 44100.0f})
    {
        bench.setSampleRate(newRate);
        const auto result = bench.run(noise(8192, 0.5f, 5));
        EXPECT_EQ(result.allocations, 0u) << newRate;
        EXPECT_TRUE(allFinite(result.output.channel(0))) << newRate;
        EXPECT_TRUE(allFinite(result.output.channel(1))) << newRate;
        EXPECT_GT(rms(slice(result.output.channel(0), 4096, 4096)), 0.01f) << newRate << ": the effect still passes sound";
    }
}

void checkEveryBlockSizeFromOneTo4096GivesTheSameSound(const EffectUnderTest& type)
{
    Q7BenchSettings settings;
    settings.blockSize = 4096;
    const auto input = noise(22050, 0.5f, 17);
    std::vector<float> reference;
    for (std::int32_t block : {4096, 1, 2, 3, 64, 441, 4095})
    {
        // Effects that wander draw from the thread's generator: every run starts it alike.
        Fenn::Q7M::seedThreadRandom(7u);
        Q7EffectBench bench(streamFor(type, settings));
        type.createOn(bench);
        // The ramps that start a fresh effect move once per block; the same warm-up in
        // every run leaves the same state behind, so that only the block size differs.
        bench.run(std::vector<float>(static_cast<std::size_t>(rate), 0.0f));
        Q7RunOptions options;
        options.blockSize = block;
        const auto result = bench.run(input, options);
        EXPECT_EQ(result.allocations, 0u) << block;
        const auto output = everyChannel(result.output);
        ASSERT_TRUE(allFinite(output)) << block;
        if (reference.empty())
            reference = output;
        else
            EXPECT_LT(maxAbsDifference(output, reference), 1e-4f) << "blocks of " << block;
    }
}

void checkNonFiniteInputDoesNotBreakTheEffectForGood(const EffectUnderTest& type)
{
    // At the defaults, and with every parameter at 0.3 (key filters, feedback and
    // modes that the defaults leave off).
    for (const bool moved : {false, true})
    {
        const char* setting = moved ? "every parameter at 0.3" : "defaults";
        // One effect hears a few broken samples, the other the same block without them.
        std::vector<float> levels;
        for (const bool poison : {true, false})
        {
            // Effects that wander draw from the thread's generator: both runs start it alike.
            Fenn::Q7M::seedThreadRandom(7u);
            Q7EffectBench bench(streamFor(type));
            auto& effect = type.createOn(bench);
            if (moved)
                for (std::int64_t i = 0; i < effect.getNumParameters(1); ++i)
                    effect.setParameter(i, 0.3f);
            auto block = noise(4096, 0.5f, 3);
            if (poison)
            {
                block[100] = std::numeric_limits<float>::quiet_NaN();
                block[200] = std::numeric_limits<float>::infinity();
                block[300] = -std::numeric_limits<float>::infinity();
            }
            bench.run(block);

            // Once the input is finite again the output must be, at the latest after the
            // effect's own tail has passed, and sound as if nothing had happened.
            const auto settle = dynamic_cast<Fenn::Q7M::Q7Effect&>(effect).getTailLength() + 4096;
            bench.run(noise(settle, 0.5f, 4));
            const auto after = bench.run(noise(8192, 0.5f, 5));
            EXPECT_TRUE(allFinite(everyChannel(after.output))) << setting;
            levels.push_back(rms(everyChannel(after.output)));
        }
        // Every parameter at 0.3 may leave an effect far quieter (an output gain of
        // -21 dB, a cutoff at 160 Hz): there it need only be clearly above silence.
        EXPECT_GT(levels[0], moved ? 1e-4f : 0.01f) << setting << ": still passes sound";
        EXPECT_NEAR(decibels(levels[0], levels[1]), 0.0, 0.5) << setting << ": sounds as if never broken";
    }
}

void checkATailDecayingInUnflaggedSilenceNeverTurnsSubnormal(const EffectUnderTest& type)
{
    Q7EffectBench bench(streamFor(type));
    type.createOn(bench);
    bench.run(noise(8192, 0.5f, 6));
    // Input far below audibility, some of it already subnormal, then plain zeros that
    // are not flagged silent: recursive states must not sink into subnormal numbers.
    std::vector<float> tiny(4096);
    for (std::size_t i = 0; i < tiny.size(); ++i)
        tiny[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 1e-36f / static_cast<float>(1 + i);
    bench.run(tiny);
    const auto silence = bench.run(TestSupport::Q7Signals::silence(static_cast<std::int64_t>(rate) * 4));
    for (int c = 0; c < silence.output.numChannels(); ++c)
        EXPECT_FALSE(hasSubnormal(slice(silence.output.channel(c), static_cast<std::int64_t>(rate) * 3, static_cast<std::int64_t>(rate))))
            << "channel " << c;
}

void checkFlaggedSilenceEndsInSilentBlocksOnlyAfterTheTailHasDied(const EffectUnderTest& type)
{
    Q7EffectBench bench(streamFor(type));
    type.createOn(bench);
    const auto loud = bench.run(noise(8192, 0.5f, 7));
    for (std::size_t block = 0; block < loud.blockFlags.size(); ++block)
        EXPECT_FALSE(loud.reportedSilent(block)) << "block " << block << " had sound in it";

    // Flagged silence a second at a time until the effect rests (an echo may take a while).
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto second = static_cast<std::int64_t>(rate);
    std::vector<float> lastBlock(static_cast<std::size_t>(bench.stream().blockSize), 1.0f);
    bool resting = false;
    for (int seconds = 0; seconds < 60 && !resting; ++seconds)
    {
        const auto quiet = bench.run(TestSupport::Q7Signals::silence(second), flagged);
        const auto blockSize = static_cast<std::int64_t>(bench.stream().blockSize);
        for (std::size_t block = 0; block < quiet.blockFlags.size(); ++block)
        {
            const auto start = static_cast<std::int64_t>(block) * blockSize;
            const auto output = slice(quiet.output.channel(0), start, blockSize);
            if (resting)
            {
                EXPECT_TRUE(quiet.reportedSilent(block)) << "once at rest it stays at rest";
                continue;
            }
            if (!quiet.reportedSilent(block))
            {
                lastBlock = output;
                continue;
            }
            resting = true;
            // What was still audible when the effect stopped would be cut off.
            EXPECT_LT(peak(lastBlock), 1e-3f) << "cut after " << seconds << " s";
            EXPECT_EQ(peak(output), 0.0f) << "a resting effect writes nothing";
        }
    }
    ASSERT_TRUE(resting) << "flagged silence must let the effect rest";

    const auto again = bench.run(noise(4096, 0.5f, 8));
    EXPECT_FALSE(again.reportedSilent(0)) << "sound after rest is processed at once";
    EXPECT_GT(rms(again.output.channel(0)), 0.01f);
}

void checkANullStreamInfoClearsTheStateKeepsTheStreamAndAllocatesNothing(const EffectUnderTest& type)
{
    // Effect slots reset a part that has faded out this way, on the audio thread.
    Q7EffectBench bench(streamFor(type));
    auto& effect = dynamic_cast<Fenn::Q7M::Q7Effect&>(type.createOn(bench));
    bench.run(noise(8192, 0.5f, 9));
    bool answered = false;
    {
        TestSupport::AllocationCounter counter;
        answered = effect.setStreamInfo(nullptr);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(effect.getStreamInfo(), &bench.stream()) << "the stream is kept";
    EXPECT_EQ(effect.getSampleRate(), rate);

    // Cleared: silence in gives (next to) silence out at once, with no echo of the noise.
    const auto after = bench.run(TestSupport::Q7Signals::silence(4096));
    EXPECT_LT(peak(everyChannel(after.output)), 1e-3f);
    EXPECT_GT(rms(bench.run(noise(8192, 0.5f, 10)).output.channel(0)), 0.01f) << "and it still passes sound";
}

} // namespace

TYPED_TEST(EffectConformance, ProcessNeverAllocatesWhileEveryParameterMoves)
{
    checkProcessNeverAllocatesWhileEveryParameterMoves(TestFixture::effect);
}

TYPED_TEST(EffectConformance, ANewSampleRateResizesOutsideProcessAndKeepsWorking)
{
    checkANewSampleRateResizesOutsideProcessAndKeepsWorking(TestFixture::effect);
}

TYPED_TEST(EffectConformance, EveryBlockSizeFromOneTo4096GivesTheSameSound)
{
    checkEveryBlockSizeFromOneTo4096GivesTheSameSound(TestFixture::effect);
}

TYPED_TEST(EffectConformance, NonFiniteInputDoesNotBreakTheEffectForGood)
{
    checkNonFiniteInputDoesNotBreakTheEffectForGood(TestFixture::effect);
}

TYPED_TEST(EffectConformance, ATailDecayingInUnflaggedSilenceNeverTurnsSubnormal)
{
    checkATailDecayingInUnflaggedSilenceNeverTurnsSubnormal(TestFixture::effect);
}

TYPED_TEST(EffectConformance, FlaggedSilenceEndsInSilentBlocksOnlyAfterTheTailHasDied)
{
    checkFlaggedSilenceEndsInSilentBlocksOnlyAfterTheTailHasDied(TestFixture::effect);
}

TYPED_TEST(EffectConformance, ANullStreamInfoClearsTheStateKeepsTheStreamAndAllocatesNothing)
{
    checkANullStreamInfoClearsTheStateKeepsTheStreamAndAllocatesNothing(TestFixture::effect);
}
