// The generated impulse row of the convolution speaker, played by a patch that hosts the
// effect by name with its content manager reading the library content folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/modulation/ConvolutionLeslie.h"
#include "dsplib/effects/registry/LibraryEffects.h"
#include "dsplib/patch/files/Q7File.h"
#include "dsplib/patch/files/Q7PathHandler.h"
#include "dsplib/patch/registry/LibraryPatchDSPs.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::Q7PatchBench;

namespace {

const std::filesystem::path contentFolder = VANTOR_LIBRARY_CONTENT;
constexpr double sampleRate = 44100.0;
constexpr std::int32_t block = 512;
constexpr std::int64_t envelopeWindow = 441; // 10 ms

/** Content paths a patch names are relative to the library content folder. */
class ContentFolderPaths : public Q7PathHandler
{
public:
    std::int32_t rewritePath(char*, std::int32_t) override { return 0; }
    std::unique_ptr<Q7File> openFile(const char* path) override
    {
        const std::filesystem::path named = path;
        return Fenn::Q7M::openFile((named.is_absolute() ? named : contentFolder / named).string().c_str(), false);
    }
    const char* getVariable(const char*) override { return nullptr; }
};

std::unique_ptr<Q7PathHandler> makeContentFolderPaths(Q7ContentManager*)
{
    return std::make_unique<ContentFolderPaths>();
}

/** What a patch of the live input, and the speaker behind it when asked for, made of a signal. */
struct PatchOutput
{
    std::vector<float> left, right;
    std::int32_t impulses = -1; ///< the speaker's impulse count
};

PatchOutput playThroughPatch(const std::vector<float>& input, bool withSpeaker, float speed)
{
    Q7PatchBench bench;
    EXPECT_TRUE(bench.insertPart(0, "AudioInput"));
    PatchOutput out;
    if (withSpeaker)
    {
        EXPECT_TRUE(bench.insertPart(1, "ConvolutionLeslie"));
        auto& speaker = bench.part<ConvolutionLeslie>(1);
        speaker.setParameter(ConvolutionLeslie::Speed, speed);
        out.impulses = speaker.numImpulses();
    }
    // The live input comes in through the host's buffers, apart from the patch's channels
    // (which each block clears): the tone on the left only.
    std::vector<float> silent(block, 0.0f);
    std::vector<float*> live(Q7StreamManager::numRoles, silent.data());
    for (std::size_t at = 0; at + block <= input.size(); at += block)
    {
        live[0] = const_cast<float*>(input.data() + at);
        TestSupport::AllocationCounter counter;
        bench.streams().bindBuffers(live.data(), bench.hostBuffers(), block, 0);
        bench.patch().process(nullptr, bench.workBuffers(), block, nullptr, 0);
        bench.streams().foldStreams(block, 0);
        EXPECT_EQ(counter.allocations(), 0u);
        out.left.insert(out.left.end(), bench.hostBuffers()[0], bench.hostBuffers()[0] + block);
        out.right.insert(out.right.end(), bench.hostBuffers()[1], bench.hostBuffers()[1] + block);
    }
    return out;
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

/** RMS over consecutive windows, from skip on. */
std::vector<double> envelope(const std::vector<float>& signal, std::int64_t skip)
{
    std::vector<double> env;
    for (std::int64_t start = skip; start + envelopeWindow <= static_cast<std::int64_t>(signal.size());
         start += envelopeWindow)
        env.push_back(TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(signal, start, envelopeWindow)));
    return env;
}

/** Loudest over quietest window. */
double depth(const std::vector<double>& env)
{
    const auto [low, high] = std::minmax_element(env.begin(), env.end());
    return *high / std::max(*low, 1e-12);
}

/** The lag (in windows, within first..last) at which the envelope best repeats itself. */
std::size_t repeatLag(const std::vector<double>& env, std::size_t first, std::size_t last)
{
    double mean = 0.0;
    for (double v : env)
        mean += v;
    mean /= static_cast<double>(env.size());
    std::size_t best = first;
    double bestScore = -1e300;
    for (std::size_t lag = first; lag <= last; ++lag)
    {
        double score = 0.0;
        for (std::size_t i = 0; i + lag < env.size(); ++i)
            score += (env[i] - mean) * (env[i + lag] - mean);
        score /= static_cast<double>(env.size() - lag);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

class RotaryImpulsesInPatch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerLibraryEffects(Q7Registry::shared());
        registerLibraryPatchDSPs(Q7Registry::shared());
    }

    // The patches' content managers are made inside the tests, after this.
    void SetUp() override { setPathHandlerFactory(&makeContentFolderPaths); }
    void TearDown() override { setPathHandlerFactory(nullptr); }

    /** The speaker's own addition to a tone: the patch with it minus the patch without it. */
    static std::vector<float> speakerPart(double hz, float speed, PatchOutput* withSpeaker = nullptr)
    {
        const auto tone = TestSupport::Q7Signals::sine(3 * 44032, hz, sampleRate, 0.5f);
        const PatchOutput dry = playThroughPatch(tone, false, speed);
        PatchOutput wet = playThroughPatch(tone, true, speed);
        std::vector<float> part = difference(wet.left, dry.left);
        if (withSpeaker != nullptr)
        {
            withSpeaker->right = difference(wet.right, dry.right);
            withSpeaker->left = part;
            withSpeaker->impulses = wet.impulses;
        }
        return part;
    }
};

} // namespace

TEST_F(RotaryImpulsesInPatch, TheGeneratedFileIsSmallAndHoldsARowOfImpulses)
{
    const auto file = contentFolder / ConvolutionLeslie::impulseFile;
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_LT(std::filesystem::file_size(file), 300u * 1024u);
    PatchOutput out;
    speakerPart(1000.0, 0.5f, &out);
    EXPECT_EQ(out.impulses, 64) << "64 rotor positions of 512 samples";
}

TEST_F(RotaryImpulsesInPatch, TheSpeakerAddsItsSoundEquallyToBothSidesOfTheMonoInput)
{
    PatchOutput out;
    speakerPart(1000.0, 0.5f, &out);
    const float level = TestSupport::Q7Signals::rms(out.left);
    EXPECT_GT(level, 0.1f) << "not passed through";
    EXPECT_LT(TestSupport::Q7Signals::maxAbsDifference(out.left, out.right), 1e-4f * std::max(level, 1.0f))
        << "the left-only input is heard on the right as well";
}

// The horn carries the treble round: its level rises and falls once a turn, a turn at
// Speed s taking M / ((M + 1) x 10 x s^2) seconds; standing still it stays put; the
// drum's broader baffle moves the bass less.
TEST_F(RotaryImpulsesInPatch, TheTrebleSwellsOnceATurnAndStandsStillWithTheRotor)
{
    const std::int64_t settle = 4410;
    const auto turning = envelope(speakerPart(3000.0, 0.5f), settle);
    const double turnSeconds = 64.0 / (65.0 * 10.0 * 0.25);
    const auto expectedLag = static_cast<std::size_t>(std::lround(turnSeconds * sampleRate / envelopeWindow));
    EXPECT_GT(depth(turning), 2.0);
    const std::size_t lag = repeatLag(turning, expectedLag / 2, expectedLag * 3 / 2);
    EXPECT_NEAR(static_cast<double>(lag), static_cast<double>(expectedLag), 2.0) << "windows of 10 ms";

    const auto standing = envelope(speakerPart(3000.0, 0.0f), settle);
    EXPECT_LT(depth(standing), 1.05);

    const auto bass = envelope(speakerPart(200.0, 0.5f), settle);
    EXPECT_LT(depth(bass), depth(turning));
    EXPECT_GT(depth(bass), 1.1) << "the drum turns too";
}
