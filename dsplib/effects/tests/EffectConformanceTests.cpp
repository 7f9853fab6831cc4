// What every library effect promises its host, checked for each effect alike: the
// effects are read from the library's own list (LibraryEffectList.h), so a new effect
// joins by its line there.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/eq/FourBandEQ.h"
#include "dsplib/effects/registry/LibraryEffectList.h"
#include "dspblocks/random/RandomSources.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BadSamples.h"
#include "BeatEffectsAsHostsRunThem.h"
#include "ConvolutionLeslieWithImpulses.h"
#include "DriveAsHostsRunIt.h"
#include "DynamicsAsHostsRunThem.h"

using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

/**
 * The class the suite runs for library class X: X itself, unless hosts run it in a
 * way a bare bench does not (a moving song position, a latency question, its
 * impulses handed in), which a test class around X then does.
 */
template <class X>
struct UnderTest
{
    using type = X;
};
template <class Wrapped>
struct TestedAs
{
    using type = Wrapped;
};
template <>
struct UnderTest<Fenn::Q7M::Maximizer> : TestedAs<TestSupport::MaximizerWithLatencyAsked>
{
};
template <>
struct UnderTest<Fenn::Q7M::Pumper> : TestedAs<TestSupport::PumperOnAPlayingTransport>
{
};
template <>
struct UnderTest<Fenn::Q7M::FuzzWah> : TestedAs<TestSupport::FuzzWahOnAPlayingTransport>
{
};
template <>
struct UnderTest<Fenn::Q7M::ConvolutionLeslie> : TestedAs<TestSupport::ConvolutionLeslieWithImpulses>
{
};
template <>
struct UnderTest<Fenn::Q7M::HalfSpeed> : TestedAs<TestSupport::OnAPlayingTransport<Fenn::Q7M::HalfSpeed>>
{
};
template <>
struct UnderTest<Fenn::Q7M::BeatCutter> : TestedAs<TestSupport::OnAPlayingTransport<Fenn::Q7M::BeatCutter>>
{
};
template <>
struct UnderTest<Fenn::Q7M::TranceGate> : TestedAs<TestSupport::OnAPlayingTransport<Fenn::Q7M::TranceGate>>
{
};

// Effects of the list the suite does not run, each for its reason: the checks are
// those of an effect that passes its input on, and these are not such effects.
using ExemptEffects = std::tuple<
    // Holds no state and has no tail, so it rests in the very first flagged-silent
    // block, which the silence check reads as sound cut off.
    Fenn::Q7M::ChannelRouter,
    // An analysis display: it keeps its input for a trace and writes no audio.
    Fenn::Q7M::Oscilloscope,
    // A test-tone generator: it adds its tone whatever the input, so it never rests
    // and a cleared state still sounds.
    Fenn::Q7M::SurroundTester,
    // A reference tone, an instrument of the registry: it adds to the output and
    // ignores the input, silent at its defaults.
    Fenn::Q7M::TuningReference>;

// Effects the suite runs that have no line of the list.
using ExtraEffects = std::tuple<
    // A part the reverbs and the second synth chain build inside them: no registry name, not bridged.
    Fenn::Q7M::FourBandEQ>;

template <class X, class List>
struct IsOneOf;
template <class X, class... Listed>
struct IsOneOf<X, std::tuple<Listed...>> : std::bool_constant<(std::is_same_v<X, Listed> || ...)>
{
};

/** The classes under test of a list of library effects, bar the exempt ones. */
template <class List>
struct RunMembersOf;
template <class... Effects>
struct RunMembersOf<std::tuple<Effects...>>
{
    using type = decltype(std::tuple_cat(
        std::declval<std::conditional_t<IsOneOf<typename Effects::Library, ExemptEffects>::value, std::tuple<>,
                                        std::tuple<typename UnderTest<typename Effects::Library>::type>>>()...));
};

template <class List>
struct LibraryClassesOf;
template <class... Effects>
struct LibraryClassesOf<std::tuple<Effects...>>
{
    using type = std::tuple<typename Effects::Library...>;
};

template <class Exempt>
struct AllListed;
template <class... Exempt>
struct AllListed<std::tuple<Exempt...>>
    : std::bool_constant<(IsOneOf<Exempt, LibraryClassesOf<Fenn::Q7M::LibraryEffectList>::type>::value && ...)>
{
};
static_assert(AllListed<ExemptEffects>::value, "an exempt effect is a line of the list");

/** A std::tuple of classes as the suite's type list. */
template <class Classes>
struct SuiteTypesOf;
template <class... Classes>
struct SuiteTypesOf<std::tuple<Classes...>>
{
    using Types = ::testing::Types<Classes...>;
};

/** The channels an effect is tested on: stereo, or all of a surround effect's. */
template <class Effect>
constexpr int channelsOf = 2;
template <>
constexpr int channelsOf<Fenn::Q7M::SurroundParametricEQ> = Fenn::Q7M::SurroundParametricEQ::numChannels;
// The surround utilities run a 5.1 stream: L, R, Ls, Rs, C, LFE in and out.
constexpr int fivePointOne = 6;
template <>
constexpr int channelsOf<Fenn::Q7M::SurroundDownmix> = fivePointOne;
template <>
constexpr int channelsOf<Fenn::Q7M::SurroundPan> = fivePointOne;
template <>
constexpr int channelsOf<Fenn::Q7M::StereoSurroundPan> = fivePointOne;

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

using Effects = SuiteTypesOf<decltype(std::tuple_cat(std::declval<RunMembersOf<Fenn::Q7M::LibraryEffectList>::type>(),
                                                     std::declval<ExtraEffects>()))>::Types;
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
        EXPECT_GT(rms(slice(result.output.channel(0), 4096, 4096)), 0.01f)
            << newRate << ": the effect still passes sound";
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

void checkAfterABadSampleAResetPlaysAsAFreshEffect(const EffectUnderTest& type)
{
    // The engine clears a bridged effect by preparing it again for the stream it holds
    // (after a bad block, at a host reset), an effect slot by a null stream info: either
    // leaves it as a fresh effect, whatever the bad sample left in it.
    struct Reset
    {
        bool null;
        const char* why;
    };
    const Reset resets[] = {{false, "prepared again for its stream"}, {true, "a null stream info"}};
    const auto configure = [](Fenn::Q7M::kxDSP& effect, bool moved) {
        if (moved)
            for (std::int64_t i = 0; i < effect.getNumParameters(1); ++i)
                effect.setParameter(i, 0.3f);
    };
    for (const bool moved : {false, true})
        for (const TestSupport::BadSample& bad : TestSupport::badSamples)
            for (const Reset& reset : resets)
            {
                SCOPED_TRACE(std::string(moved ? "every parameter at 0.3" : "defaults") + "; " + bad.why + "; " +
                             reset.why);
                Q7EffectBench played(streamFor(type));
                auto& effect = type.createOn(played);
                configure(effect, moved);
                auto block = noise(4096, 0.5f, 3);
                block[100] = bad.value;
                played.run(block);
                played.run(noise(4096, 0.5f, 4));
                // Effects that wander draw from the thread's generator: both start it alike.
                Fenn::Q7M::seedThreadRandom(7u);
                if (reset.null)
                    effect.setStreamInfo(nullptr);
                else
                    played.prepare();

                // The fresh effect starts where the played one's song stands, its parameters
                // set and then prepared, as a new bridged module's voice prepares it.
                Q7EffectBench fresh(streamFor(type));
                fresh.stream().songPosition = played.stream().songPosition;
                fresh.stream().barStartPosition = played.stream().barStartPosition;
                configure(type.createOn(fresh), moved);
                Fenn::Q7M::seedThreadRandom(7u);
                fresh.prepare();

                const auto input = noise(8192, 0.5f, 5);
                Fenn::Q7M::seedThreadRandom(11u);
                const auto after = everyChannel(played.run(input).output);
                Fenn::Q7M::seedThreadRandom(11u);
                const auto ofFresh = everyChannel(fresh.run(input).output);
                EXPECT_TRUE(allFinite(after));
                ASSERT_EQ(after.size(), ofFresh.size());
                std::size_t apart = 0, first = after.size();
                for (std::size_t i = 0; i < after.size(); ++i)
                    if (std::bit_cast<std::uint32_t>(after[i]) != std::bit_cast<std::uint32_t>(ofFresh[i]))
                    {
                        ++apart;
                        first = std::min(first, i);
                    }
                EXPECT_EQ(apart, 0u) << "plays as a fresh effect, to the bit; first apart at " << first << " of "
                                     << after.size() << ", " << maxAbsDifference(after, ofFresh)
                                     << " at most, the fresh one's peak " << peak(ofFresh);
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
        EXPECT_FALSE(hasSubnormal(
            slice(silence.output.channel(c), static_cast<std::int64_t>(rate) * 3, static_cast<std::int64_t>(rate))))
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

TYPED_TEST(EffectConformance, AfterABadSampleAResetPlaysAsAFreshEffect)
{
    checkAfterABadSampleAResetPlaysAsAFreshEffect(TestFixture::effect);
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
