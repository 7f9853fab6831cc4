/*
 * Checks an equaliser band and an output gain stage through their settings, readable state and
 * processed samples. A design sets a target. With smoothing on, the running coefficients stay as
 * they were for the next processed block and then glide to the target, so a test that reads the
 * running state either switches smoothing off before designing or processes enough samples first.
 * The display response follows the target and needs no processing. The chain test feeds the same
 * noise to two equal sets of bands, one run band by band and one as a chain, and compares the
 * output bits.
 */
#include "dspblocks/filters/EQBand.h"
#include "dspblocks/filters/EQGain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using Fenn::Q7M::EQBand;
using Fenn::Q7M::EQGain;

namespace {

// Repeatable noise in [-1, 1): the same seed gives the same samples, so two processing paths can
// be fed alike. A length of 0 gives an empty buffer.
std::vector<float> bandNoise(int n, unsigned seed = 1)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    for (auto& v : out)
    {
        // The generator relies on unsigned arithmetic wrapping modulo 2^32; with a signed seed the
        // product would overflow, which is undefined.
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, 0 to 16777215. Less 2^23 that is -8388608 to 8388607,
        // which a float holds exactly, so the division by 2^23 adds no rounding.
        v = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    }
    return out;
}

// An amplitude ratio of 1 gives 0 dB and 10 gives 20 dB. A ratio of 0 gives minus infinity, so a
// response left at 0 also fails the comparison with a finite level.
float dB(float linear)
{
    return 20.0f * std::log10(linear);
}

// Magnitude at one frequency in Hz through the band's display response.
float responseAt(const EQBand& band, float hz)
{
    // Frequencies are fractions of Nyquist, the same scale design takes: 1000 Hz at 192 kHz is
    // 2000 / 192000 = 0.0104. The rate is read back from the band because it can differ from the
    // one given to the constructor.
    const float f = 2.0f * hz / band.sampleRate();
    float m = 0.0f;
    // The count argument is one less than the number of points, so 0 asks for the single point
    // that f and m have room for.
    EXPECT_TRUE(band.magnitudeResponse(&f, &m, 0));
    return m;
}

} // namespace

TEST(EQBand, DesignsEachTypeWithItsExpectedResponse)
{
    // At 192 kHz the display shows the band as it runs (no doubled-rate view).
    struct Case
    {
        std::int64_t type;
        float bandwidth;
        float gainDb;
        float atHz;
        float expectedDb;
        const char* why;
    };
    // -3.01 dB is half power, 10 log10(1/2). For the second-order high-pass at 250 Hz the ratio to
    // the cutoff is x = 1/4, and x^4 / (1 + x^4) = 1/257 gives -24.1 dB, two octaves at about 12
    // dB each.
    const Case cases[] = {
        {EQBand::FirstOrderLowpass, 1.0f, 0.0f, 10.0f, 0.0f, "a low-pass passes the bass"},
        {EQBand::FirstOrderLowpass, 1.0f, 0.0f, 1000.0f, -3.01f, "first order: -3 dB at the cutoff"},
        {EQBand::FirstOrderHighpass, 1.0f, 0.0f, 1000.0f, -3.01f, "first order: -3 dB at the cutoff"},
        {EQBand::Lowpass, 1.414f, 0.0f, 1000.0f, -3.01f, "Butterworth damping: -3 dB at the cutoff"},
        {EQBand::Highpass, 1.414f, 0.0f, 1000.0f, -3.01f, "Butterworth damping: -3 dB at the cutoff"},
        {EQBand::Highpass, 1.414f, 0.0f, 250.0f, -24.1f, "12 dB per octave below the cutoff"},
        {EQBand::Bell, 1.0f, 9.0f, 1000.0f, 9.0f, "a bell reaches its gain at the centre"},
        {EQBand::Bell, 1.0f, -9.0f, 1000.0f, -9.0f, "cuts are the mirror of boosts"},
        {EQBand::LowShelf, 1.0f, 6.0f, 20.0f, 6.0f, "a low shelf lifts the bass"},
        {EQBand::LowShelf, 1.0f, 6.0f, 1000.0f, 3.0f, "half the shelf gain at the corner"},
        {EQBand::HighShelf, 1.414f, -6.0f, 40000.0f, -6.0f, "a high shelf cuts the top"},
    };
    for (const auto& c : cases)
    {
        EQBand band(192000.0f);
        band.design(c.type, true, 2.0f * 1000.0f / 192000.0f, c.bandwidth, c.gainDb);
        // The target is asked, not the running state: no block has been processed yet, so a
        // smoothed band would still report its old design.
        EXPECT_TRUE(band.isTargetActive()) << c.why;
        EXPECT_NEAR(dB(responseAt(band, c.atHz)), c.expectedDb, 0.05f) << c.why;
    }
}

TEST(EQBand, ClampsItsDesignInputs)
{
    // The first design goes below the lowest frequency and above the largest bandwidth and gain,
    // the second the other way round, so both ends of the three ranges are covered. The frequency
    // limits keep a design strictly between 0 and Nyquist.
    EQBand band;
    band.design(EQBand::Bell, true, 0.0f, 100.0f, 60.0f);
    EXPECT_FLOAT_EQ(band.frequency(), 0.0001f);
    EXPECT_FLOAT_EQ(band.bandwidth(), 5.0f);
    EXPECT_FLOAT_EQ(band.gainDb(), 48.0f);
    band.design(EQBand::Bell, true, 1.0f, 0.0f, -60.0f);
    EXPECT_FLOAT_EQ(band.frequency(), 0.999f);
    EXPECT_FLOAT_EQ(band.bandwidth(), 0.0004f);
    EXPECT_FLOAT_EQ(band.gainDb(), -48.0f);
}

TEST(EQBand, DesignsThatChangeNothingAreInactiveAndReportNoResponse)
{
    struct Case
    {
        std::int64_t type;
        bool enabled;
        float gainDb;
        const char* why;
    };
    const Case cases[] = {
        {EQBand::Bell, true, 0.05f, "gains within 0.1 dB count as 0"},
        {EQBand::LowShelf, true, -0.05f, "gains within 0.1 dB count as 0"},
        {EQBand::HighShelf, true, 0.0f, "a shelf at 0 dB"},
        {EQBand::Highpass, false, 0.0f, "a disabled cut"},
        {EQBand::Off, true, 6.0f, "type Off"},
    };
    for (const auto& c : cases)
    {
        EQBand band;
        // Must come before design: unsmoothed, the design becomes the running one at once, so
        // isActive and the coefficients below describe it and not the band's initial state.
        band.setSmoothing(false);
        band.design(c.type, c.enabled, 0.1f, 1.0f, c.gainDb);
        EXPECT_FALSE(band.isActive()) << c.why;
        // -1 cannot be a magnitude, so finding it still there shows that a refused request leaves
        // the output alone.
        float f = 0.1f, m = -1.0f;
        EXPECT_FALSE(band.magnitudeResponse(&f, &m, 0)) << c.why;
        EXPECT_EQ(m, -1.0f) << c.why;

        // Noise with a different seed per channel would reveal swapped channels as well as changed
        // samples. The comparison is exact because an inactive band must pass its input through
        // without rounding.
        auto left = bandNoise(256, 3), right = bandNoise(256, 4);
        const auto l0 = left, r0 = right;
        band.processStereo(left.data(), right.data(), 256);
        EXPECT_EQ(left, l0) << c.why;
        EXPECT_EQ(right, r0) << c.why;

        // The numerator equals the denominator, so even the coefficients are unity.
        const auto& k = band.currentCoefficients();
        // The feedback coefficients are stored with the opposite sign to the numerator's, hence
        // the minus signs. Type Off is left out of this check.
        if (c.type != EQBand::Off)
        {
            EXPECT_EQ(k.b1, -k.a1) << c.why;
            EXPECT_EQ(k.b2, -k.a2) << c.why;
        }
    }
}

TEST(EQBand, ANewDesignWaitsOneBlockThenGlidesInOver884SamplesAt44k)
{
    EQBand band(44100.0f);
    band.design(EQBand::Bell, true, 0.1f, 1.0f, 6.0f);
    // Copied before processing, so the running coefficients can be compared with the goal the
    // glide set out for. Silent input is enough here, since only coefficients and flags are
    // examined.
    const EQBand::Coefficients target = band.targetCoefficients();

    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    band.processStereo(left.data(), right.data(), 64);
    EXPECT_EQ(band.currentCoefficients(), EQBand::Coefficients{}) << "the first block still runs the old design";
    EXPECT_FALSE(band.isActive());
    EXPECT_TRUE(band.isChanging());

    // The waiting block of 64 does not count towards the glide. The law 1.2 (1 - 89.37601 /
    // 44100)^n - 0.2 is still just above 0 at n = 883 and below it at 884, so the split into 883 +
    // 1 pins the length to the sample.
    std::vector<float> l(883, 0.0f), r(883, 0.0f);
    band.processStereo(l.data(), r.data(), 883);
    EXPECT_NE(band.currentCoefficients(), target) << "still gliding after 883 samples";
    float one[1] = {0.0f}, other[1] = {0.0f};
    band.processStereo(one, other, 1);
    EXPECT_EQ(band.currentCoefficients(), target) << "the 884th sample runs the new design";
    EXPECT_TRUE(band.isActive());
    EXPECT_FALSE(band.isChanging());
}

TEST(EQBand, LowRatesGlideAsAt32k)
{
    EQBand band(8000.0f);
    // The band reports the raised rate, not the 8000 it was given, and code that turns Hz into a
    // fraction of Nyquist has to use this value.
    EXPECT_EQ(band.sampleRate(), 32000.0f);
    band.design(EQBand::Bell, true, 0.1f, 1.0f, 6.0f);
    std::vector<float> l(1000, 0.0f), r(1000, 0.0f);
    // The waiting block can be as short as one sample; the glide is counted from the block after
    // it.
    band.processStereo(l.data(), r.data(), 1);
    // 1.2 (1 - 89.37601 / 32000)^n - 0.2 crosses 0 at n = 641.
    band.processStereo(l.data(), r.data(), 640);
    EXPECT_NE(band.currentCoefficients(), band.targetCoefficients());
    band.processStereo(l.data(), r.data(), 1);
    EXPECT_EQ(band.currentCoefficients(), band.targetCoefficients());
}

TEST(EQBand, ABandSwitchedOffFadesToUnityAndIsThenSkipped)
{
    EQBand band;
    // Unsmoothed, the bell is running at once, so the later switch-off has something to fade from.
    // Smoothing must be back on before the second design, or the band would jump to unity.
    band.setSmoothing(false);
    band.design(EQBand::Bell, true, 0.1f, 1.0f, 6.0f);
    band.setSmoothing(true);
    band.design(EQBand::Bell, false, 0.1f, 1.0f, 6.0f);

    auto left = bandNoise(2048, 5), right = bandNoise(2048, 6);
    band.processStereo(left.data(), right.data(), 2048);
    EXPECT_TRUE(band.isChanging()) << "the glide starts after the block";
    left = bandNoise(2048, 7);
    right = bandNoise(2048, 8);
    band.processStereo(left.data(), right.data(), 2048);
    EXPECT_FALSE(band.isActive());
    EXPECT_FALSE(band.isChanging());

    // By now the filter has been fed 4096 samples of noise, so exact equality also shows that
    // nothing left in its memory leaks into the output.
    auto l = bandNoise(512, 9), r = bandNoise(512, 10);
    const auto l0 = l, r0 = r;
    band.processStereo(l.data(), r.data(), 512);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(EQBand, TheDisplayShowsTheBandAtTwiceTheRateUpTo96k)
{
    EQBand band(44100.0f);
    band.design(EQBand::Bell, true, 2.0f * 15000.0f / 44100.0f, 1.0f, 12.0f);
    // Near Nyquist a band at 44.1 kHz is squeezed; the display shows the unsqueezed bell.
    EXPECT_NEAR(dB(responseAt(band, 15000.0f)), 12.0f, 0.05f);
    // Nyquist of the running rate, 22050 Hz, is f = 1 even though the curve is worked out at twice
    // the rate. The bell centred at 15 kHz is still above unity there, and back at 1 for DC.
    const float f[3] = {0.0f, 0.5f, 1.0f};
    float m[3] = {};
    ASSERT_TRUE(band.magnitudeResponse(f, m, 2));
    EXPECT_NEAR(m[0], 1.0f, 1e-3f) << "n + 1 points are written";
    EXPECT_GT(m[2], 1.0f);
}

TEST(EQGain, RampsToANewGainAndCopiesExactlyAtUnity)
{
    // The first block runs at unity, where the output must equal the input exactly and not just
    // closely.
    EQGain gain;
    gain.reset(44100.0f);
    auto l = bandNoise(128, 1), r = bandNoise(128, 2);
    std::vector<float> outL(128), outR(128);
    gain.processStereo(l.data(), r.data(), outL.data(), outR.data(), 128);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);

    // Three gains are set with no block between them, so the last one, -6 dB, is what the ramp
    // heads for. The first two probe the dead zone around 0 dB and the upper limit.
    gain.setGain(0.05f);
    EXPECT_EQ(gain.gainDb(), 0.0f);
    gain.setGain(60.0f);
    EXPECT_EQ(gain.gainDb(), 48.0f);
    gain.setGain(-6.0f);
    gain.processStereo(l.data(), r.data(), outL.data(), outR.data(), 128);
    EXPECT_EQ(outL, l) << "the first block after a change keeps the old gain";

    // With an input of ones the output is the gain itself, sample by sample. The ramp has the same
    // 884-sample length as a band's glide and must end exactly on 10^(-6/20), about 0.501, with no
    // residue.
    std::vector<float> ones(884, 1.0f), outA(884), outB(884);
    gain.processStereo(ones.data(), ones.data(), outA.data(), outB.data(), 884);
    EXPECT_GT(outA[882], gain.targetGain());
    EXPECT_EQ(outA[883], std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_TRUE(gain.isActive());
    EXPECT_FALSE(gain.isChanging());
}

TEST(EQGain, WithoutSmoothingAChangeAppliesAtOnce)
{
    EQGain gain;
    gain.setSmoothing(false);
    // 20 dB is a factor of 10, so 0.5 becomes 5 and -0.25 becomes -2.5; the sign is kept.
    gain.setGain(20.0f);
    const float in[2] = {0.5f, -0.25f};
    float outL[2], outR[2];
    gain.processStereo(in, in, outL, outR, 2);
    EXPECT_FLOAT_EQ(outL[0], 5.0f);
    EXPECT_FLOAT_EQ(outR[1], -2.5f);
}

namespace {

struct ChainCase
{
    int bands;
    const char* why;
};

// Mixed types at mixed frequencies; every fourth band is switched off, so the chain
// skips some sections.
void designChain(std::vector<EQBand>& chain, int generation)
{
    for (std::size_t k = 0; k < chain.size(); ++k)
    {
        // Rotates through type values 0 to 6, so a new generation gives a band a different type as
        // well as new settings. For k = 1 and generation 2 this is type 3, frequency 0.01 + 0.11 ×
        // 5 = 0.56 and gain -5 dB.
        const auto type = static_cast<std::int64_t>((k + static_cast<std::size_t>(generation)) % 7);
        // Stepping by 3 modulo 8 visits eight different frequencies, 0.01 to 0.78 of Nyquist,
        // before repeating, so neighbouring bands lie well apart.
        const float frequency = 0.01f + 0.11f * static_cast<float>((k * 3 + static_cast<std::size_t>(generation)) % 8);
        const float gain = (k % 2 == 0 ? 1.0f : -1.0f) * (3.0f + static_cast<float>(generation));
        chain[k].design(type, k % 4 != 3, frequency, 0.7f, gain);
    }
}

} // namespace

// The chain runs every section frame by frame with both channels at once; it must
// give exactly what running each band over the block in turn gives, while steady,
// while gliding into new designs, and for any block size.
TEST(EQBand, AChainMatchesTheBandsRunOneAfterAnotherBitForBit)
{
    const ChainCase cases[] = {
        {1, "a single section"},
        {3, "the three-band equaliser's chain"},
        {6, "the parametric equaliser's active sections"},
        {8, "the longest chain with a fixed count"},
        {11, "a count the fixed kernels do not cover"},
        {EQBand::maxChain + 3, "longer than one chain: run in two parts"},
    };
    const int blockSizes[] = {1, 3, 64, 0, 7, 512, 2, 1000, 5, 31};
    for (const ChainCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Both sets must start from the same state, filter memory included, as the comparison is
        // on bits; hence the copy on the next line.
        std::vector<EQBand> separate(static_cast<std::size_t>(c.bands), EQBand(48000.0f));
        std::vector<EQBand> chained = separate;
        // The chain takes an array of pointers to bands. They stay valid because the vector they
        // point into is not resized afterwards.
        std::vector<EQBand*> pointers;
        for (auto& b : chained)
            pointers.push_back(&b);
        // Generation 0 is put in place without smoothing, so the bands begin steady and the glides
        // come from the redesigns in the block loop.
        for (auto* bands : {&separate, &chained})
        {
            for (auto& b : *bands)
                b.setSmoothing(false);
            designChain(*bands, 0);
            for (auto& b : *bands)
                b.setSmoothing(true);
        }

        unsigned seed = 7;
        int generation = 0;
        for (const int n : blockSizes)
        {
            // A new design every other block: glides start, overlap and end.
            if (n % 2 == 1)
            {
                ++generation;
                designChain(separate, generation);
                designChain(chained, generation);
            }
            // The seed moves on twice per block, giving the channels different noise. For the
            // block of 0 frames data() may be null, and both paths have to accept that.
            const std::vector<float> inLeft = bandNoise(n, seed++);
            const std::vector<float> inRight = bandNoise(n, seed++);
            std::vector<float> aL = inLeft, aR = inRight, bL = inLeft, bR = inRight;
            for (auto& b : separate)
                b.processStereo(aL.data(), aR.data(), n);
            EQBand::processChain(pointers.data(), c.bands, bL.data(), bR.data(), n);
            for (int i = 0; i < n; ++i)
            {
                // Comparing bits tells +0 from -0, which a float comparison treats as equal.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(aL[static_cast<std::size_t>(i)]),
                          std::bit_cast<std::uint32_t>(bL[static_cast<std::size_t>(i)]))
                    << "left, block of " << n << ", frame " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(aR[static_cast<std::size_t>(i)]),
                          std::bit_cast<std::uint32_t>(bR[static_cast<std::size_t>(i)]))
                    << "right, block of " << n << ", frame " << i;
            }
        }
        // Equal samples could hide a glide that is about to differ, so the state is compared once
        // the blocks are done.
        for (std::size_t k = 0; k < separate.size(); ++k)
            EXPECT_EQ(separate[k].isChanging(), chained[k].isChanging());
    }
}
