/*
 * Checks a drive effect that adds two things to its input, a shaped version of the signal and a
 * noise whose level follows the input's activity. The cases isolate one part by turning the other
 * to zero, or compare two runs whose noise was seeded alike. The timing cases first play noise to
 * raise the level, then feed silence and read the level at a moment worked out from the hold and
 * release laws.
 */
#include "dsplib/effects/drive/Vinyl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NoiseTestSignals.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/random/RandomSources.h"

using Fenn::Q7M::Vinyl;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;
using namespace TestSupport::NoiseSignals;

namespace {

/** The same noise, seeded alike, over one input; answers what was added. */
std::vector<float> addedTo(const std::vector<float>& input, float drive)
{
    // Seeding comes before the effect is created, so that whatever it draws while being set up
    // repeats as well. Leaving it out would give the two runs different noise and make their
    // comparison meaningless.
    Fenn::Q7M::seedThreadRandom(21u);
    Q7EffectBench bench;
    auto& vinyl = bench.create<Vinyl>();
    vinyl.setParameter(Vinyl::Drive, drive);
    vinyl.setParameter(Vinyl::Noise, 0.8f);
    bench.prepare();
    return added(bench.run(input).output.channel(0), input);
}

} // namespace

TEST(Vinyl, AtDriveZeroWhatIsAddedIsTheNoiseWhateverTheInput)
{
    // Two inputs that never come near 0, so that both count as active at every sample.
    std::vector<float> a(22050), b(22050);
    for (std::size_t i = 0; i < b.size(); ++i)
    {
        // Integer division makes square waves with half-periods of 73 and 50 samples. At i = 100
        // the quotients are 1 and 2, so a is -0.2 while b is 0.4: the inputs differ in sign as
        // well as in size.
        a[i] = (i / 73) % 2 == 0 ? 0.5f : -0.2f;
        b[i] = (i / 50) % 2 == 0 ? 0.4f : -0.3f;
    }

    const auto noiseA = addedTo(a, 0.0f);
    const auto noiseB = addedTo(b, 0.0f);
    EXPECT_LT(maxAbsDifference(noiseA, noiseB), 1e-6f) << "the same noise on both";
    EXPECT_GT(rms(noiseA), 1e-3f) << "and there is noise";

    // With drive the added signal carries the shaped input.
    EXPECT_GT(maxAbsDifference(addedTo(a, 0.6f), addedTo(b, 0.6f)), 0.01f);
}

TEST(Vinyl, ASilentInputFromTheStartAddsNothing)
{
    Q7EffectBench bench;
    bench.create<Vinyl>();
    const auto output = bench.run(silence(44100));
    EXPECT_LT(peak(output.output.channel(0)), 1e-7f);
    EXPECT_LT(peak(output.output.channel(1)), 1e-7f);
}

TEST(Vinyl, WideInvertsTheRightChannelsSizzle)
{
    for (const bool wide : {true, false})
    {
        Q7EffectBench bench;
        auto& vinyl = bench.create<Vinyl>();
        vinyl.setParameter(Vinyl::Drive, 0.7f);
        // Without noise, what is added is the sizzle alone, and the two channels can be compared
        // sample by sample.
        vinyl.setParameter(Vinyl::Noise, 0.0f);
        vinyl.setParameter(Vinyl::Wide, wide ? 1.0f : 0.0f);
        bench.prepare();
        const auto input = sine(8820, 3000.0, 44100.0, 0.5f);
        const auto output = bench.run(input).output;
        const auto left = added(output.channel(0), input);
        const auto right = added(output.channel(1), input);
        // Silence equals its own inverse, so the sizzle must be present for the comparison to tell
        // wide from narrow.
        ASSERT_GT(rms(left), 0.01f);
        std::vector<float> expected = left;
        if (wide)
            for (auto& v : expected)
                v = -v;
        EXPECT_LT(maxAbsDifference(right, expected), 1e-5f) << (wide ? "wide" : "narrow");
    }
}

TEST(Vinyl, TheNoiseHoldsAfterTheInputStopsThenFades)
{
    Q7EffectBench bench;
    auto& vinyl = bench.create<Vinyl>();
    vinyl.setParameter(Vinyl::Hold, 0.5f); // 10 ms x 1000^0.5: about 0.32 s
    vinyl.setParameter(Vinyl::Release, 0.5f);
    bench.prepare();
    bench.run(noise(4410, 0.5f, 22));
    const float playing = vinyl.noiseLevel();
    ASSERT_GT(playing, 0.0f);
    // This is 13230 samples of silence against a hold of about 13945, so the level must still be
    // exactly what it was.
    bench.run(silence(static_cast<std::int64_t>(0.3f * 44100)));
    EXPECT_EQ(vinyl.noiseLevel(), playing) << "still held";
    bench.run(silence(44100));
    EXPECT_LT(vinyl.noiseLevel(), 0.5f * playing) << "fading";
}

TEST(Vinyl, ShortenedTailsDecayInAbout137Milliseconds)
{
    // The time constant follows exp(6.9077 x Release - 5.44) seconds. At 0.9 that would be about
    // 2.17 s, but shortening brings it to 0.137 s, the value the law gives at 0.5. At 0.3 it is
    // about 0.034 s, already shorter, and stays. The holds are 10 ms and, for the cut one, 1 s.
    const struct
    {
        float hold;
        float release;
        float heldSeconds;
        float timeConstant;
        const char* why;
    } cases[] = {
        {0.0f, 0.9f, 0.01f, 0.137f, "Release above 0.5 becomes the short release"},
        {1.0f, 0.9f, 1.0f, 0.137f, "a hold of 10 s is cut to one second"},
        {0.0f, 0.3f, 0.01f, std::exp(6.9077f * 0.3f - 5.44f), "a Release below 0.5 is kept"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& vinyl = bench.create<Vinyl>();
        vinyl.setParameter(Vinyl::Hold, c.hold);
        vinyl.setParameter(Vinyl::Release, c.release);
        bench.prepare();
        // This key asks for the shortened tails. VinylNoise refuses the same key, so acceptance is
        // particular to this effect.
        EXPECT_TRUE(vinyl.setData(Fenn::Q7M::kxFourCC("Q7zz"), nullptr, 0));
        EXPECT_LE(vinyl.holdLength(), 44100) << c.why;

        bench.run(noise(4410, 0.5f, 23));
        const float playing = vinyl.noiseLevel();
        // One time constant past the end of the hold the level should be at 1/e, about 0.37, of
        // what it was. For the first case that is (0.01 + 0.137) x 44100, cut to 6482 samples.
        const auto after = static_cast<std::int64_t>((c.heldSeconds + c.timeConstant) * 44100.0f);
        bench.run(silence(after));
        EXPECT_NEAR(vinyl.noiseLevel() / playing, std::exp(-1.0f), 0.03f) << c.why;
    }
    Q7EffectBench bench;
    EXPECT_FALSE(bench.create<Vinyl>().setData(Fenn::Q7M::kxFourCC("Q7xx"), nullptr, 0)) << "other keys are refused";
}

TEST(Vinyl, AFlaggedSilenceKeepsTheOutputComingUntilTheNoiseHasFaded)
{
    Q7EffectBench bench;
    auto& vinyl = bench.create<Vinyl>();
    vinyl.setParameter(Vinyl::Hold, 0.0f);
    vinyl.setParameter(Vinyl::Release, 0.4f);
    bench.prepare();
    bench.run(noise(4410, 0.5f, 24));
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto tail = bench.run(silence(44100 * 4), flagged);
    // Past the 0.2 s tail the blocks go on while the noise is above 1e-4, then rest.
    const std::size_t pastTail = 0.2 * 44100 / 512 + 2;
    // The index is 8820 / 512 + 2 = 19.2, cut to 19, and assumes blocks of 512. That block starts
    // after 0.22 s, when a release of about 0.07 s has not yet brought the noise near 1e-4.
    EXPECT_FALSE(tail.reportedSilent(pastTail));
    EXPECT_TRUE(tail.reportedSilent(tail.blockFlags.size() - 1));
    EXPECT_LT(vinyl.noiseLevel(), 1e-4f);
}
