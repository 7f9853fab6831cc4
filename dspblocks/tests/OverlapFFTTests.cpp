/*
 * Checks the overlapping-frame FFT engine, the complex transform and the polar conversion. The
 * engine collects samples into up to four staggered frame slots and passes each full frame's
 * spectrum to processFrame(), a virtual method; a subclass that changes nothing makes the output
 * the input, one frame late and scaled by the sum of the windows. setup() must succeed before
 * sound comes through, and process() can then be called with blocks of any length. The transform
 * tests compare with the shared Fft code, by hand-made rotation or by a round trip.
 */
#include "dspblocks/fft/OverlapFFT.h"
#include "dspblocks/fft/Fft.h"
#include "tests/support/AllocationCounter.h"

#include "tests/support/Q7Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::noise;

namespace {

// Leaves every spectrum as it is and counts the frames.
class PassThrough : public OverlapFFT
{
public:
    int frames = 0;

protected:
    // Leaving the data alone makes any change in the output the work of the windows and
    // transforms.
    void processFrame(float*, int) noexcept override { ++frames; }
};

// Runs the engine over a signal in blocks of 256, writing at an offset into the
// channel buffers as hosts do.
std::vector<float> runBlocks(OverlapFFT& engine, const std::vector<float>& input)
{
    constexpr int block = 256;
    std::vector<float> out(input.size()), right(input.size());
    const float* in[1] = {input.data()};
    float* outs[2] = {out.data(), right.data()};
    // The offset applies to input and output alike, so the channel pointers stay at the start of
    // the buffers. The last block may be shorter: 300 samples run as 256 and 44.
    for (std::size_t start = 0; start < input.size(); start += block)
    {
        const int n = static_cast<int>(std::min<std::size_t>(block, input.size() - start));
        engine.process(in, outs, n, static_cast<int>(start));
    }
    EXPECT_EQ(out, right) << "both output channels carry the same signal";
    return out;
}

} // namespace

TEST(OverlapFFT, AnUnchangedSpectrumGivesTheInputDelayedByOneFrame)
{
    struct Case
    {
        int overlap;
        double gain;
        double tolerance;
        const char* why;
    };
    // The gain is the sum of the squared windows over all slots. For four, the (1 - cos)^2 terms
    // add up to 4 + 2 = 6, and half of that is 3; for three it is 0.5 * 4.5 = 2.25. 2048 does not
    // divide by 3, so the slots are unevenly spaced and that sum ripples, hence the wider
    // tolerance.
    const Case cases[] = {
        {4, 3.0, 2e-3, "four windows sum to a flat 3 (0.5 x the sum of (1 - cos)^2)"},
        {3, 2.25, 0.03, "three windows 682 and 1365 samples apart: 2.25 with a small ripple"},
    };
    constexpr int n = 2048;
    const auto input = noise(4 * n, 1.0f, 5);
    for (const auto& c : cases)
    {
        PassThrough engine;
        ASSERT_TRUE(engine.setup(n, c.overlap));
        const auto out = runBlocks(engine, input);
        // Nothing can come out until the first frame's worth of input has passed, so these samples
        // are checked against silence, not against the input.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], 0.0, 1e-6) << c.why << ": the latency is one frame";
        // The tolerance is relative to the gain: 0.006 for four windows and 0.0675 for three.
        for (std::size_t i = n; i < input.size(); ++i)
            ASSERT_NEAR(out[i], c.gain * input[i - n], c.tolerance * c.gain) << c.why << ", sample " << i;
    }
}

TEST(OverlapFFT, TheFirstFullFrameCompletesAQuarterFrameAfterSetup)
{
    PassThrough engine;
    ASSERT_TRUE(engine.setup(2048, 4));
    const auto input = noise(512, 1.0f, 1);
    const float* in[1] = {input.data()};
    std::vector<float> out(512);
    // The second output may be null, for a mono host.
    float* outs[2] = {out.data(), nullptr};
    // With four slots in 2048 samples the starts are 0, 512, 1024 and 1536. The last of these
    // lacks just 512 samples, so 511 complete no frame and one more completes the first.
    engine.process(in, outs, 511, 0);
    EXPECT_EQ(engine.frames, 0);
    engine.process(in, outs, 1, 511);
    EXPECT_EQ(engine.frames, 1) << "the slot that starts at 3N/4 fills first";
    for (float y : out)
        ASSERT_EQ(y, 0.0f) << "its output is the silence before the start";
}

TEST(OverlapFFT, RefusesSizesAndOverlapsOutsideItsArrays)
{
    PassThrough engine;
    // A valid setup comes first, so that each refused one can be shown to leave size and overlap
    // as they were.
    ASSERT_TRUE(engine.setup(256, 4));
    struct Case
    {
        int size;
        int overlap;
        const char* why;
    };
    const Case cases[] = {
        {256, 5, "four frame slots only"},
        {256, -1, "a negative overlap"},
        {1000, 2, "the transform needs a power of two"},
        {0, 2, "no frame"},
        {-256, 2, "a negative size"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(engine.setup(c.size, c.overlap)) << c.why;
        EXPECT_EQ(engine.frameSize(), 256) << c.why << ": the set-up in place stays";
        EXPECT_EQ(engine.overlap(), 4) << c.why;
    }
}

TEST(OverlapFFT, OverlapZeroAndAMissingSetupWriteSilence)
{
    const auto input = noise(300, 1.0f, 2);
    PassThrough unset;
    for (float y : runBlocks(unset, input))
        ASSERT_EQ(y, 0.0f);
    // An overlap of 0 is accepted, unlike a negative one, but leaves no slot to fill. 300 samples
    // would complete several frames of 64 if one were in use.
    PassThrough none;
    ASSERT_TRUE(none.setup(64, 0));
    for (float y : runBlocks(none, input))
        ASSERT_EQ(y, 0.0f);
    EXPECT_EQ(none.frames, 0);
}

TEST(OverlapFFT, ProcessingAllocatesNothing)
{
    PassThrough engine;
    ASSERT_TRUE(engine.setup(2048, 4));
    std::vector<float> phases(2048, 0.3f);
    // A table together with a non-zero amount makes the inverse transforms turn the bins, so that
    // path is counted too.
    engine.setPhaseOffsets(phases.data());
    engine.setPhaseAmount(0.5f);
    const auto input = noise(4096, 1.0f, 3);
    std::vector<float> out(4096);
    const float* in[1] = {input.data()};
    float* outs[2] = {out.data(), out.data()};
    TestSupport::AllocationCounter counter;
    engine.process(in, outs, 4096, 0);
    EXPECT_EQ(counter.allocations(), 0u);
    // Shows that the zero count covers finished frames and not just buffered samples: at one frame
    // per 512 samples the call completes eight.
    EXPECT_GT(engine.frames, 0);
}

TEST(ComplexFFT, ForwardThenInverseMultipliesByTheSize)
{
    constexpr int n = 512;
    // Two floats per point, real part first.
    const auto original = noise(2 * n, 1.0f, 9);
    auto data = original;
    complexFFT(data.data(), n, false);
    complexFFT(data.data(), n, true);
    // Neither direction scales, so the round trip returns 512 times the input; the tolerance is
    // absolute on values of up to about 512.
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR(data[i], n * original[i], 2e-3f) << i;
}

TEST(ComplexFFT, IsTheSharedTransformOnInterleavedPoints)
{
    constexpr std::uint32_t n = 128;
    const auto re = noise(n, 1.0f, 21);
    const auto im = noise(n, 1.0f, 22);
    std::vector<float> splitRe(n), splitIm(n), interleaved(2 * n);
    Tamber::Dsp::Fft::transform(Tamber::Dsp::Fft::forSize(n), re.data(), im.data(), splitRe.data(), splitIm.data(),
                                false);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        interleaved[2 * i] = re[i];
        interleaved[2 * i + 1] = im[i];
    }
    complexFFT(interleaved.data(), static_cast<int>(n), false);
    for (std::uint32_t k = 0; k < n; ++k)
    {
        // Equal to the bit pattern's value, not merely near: both layouts must run the same
        // arithmetic in the same order.
        ASSERT_EQ(interleaved[2 * k], splitRe[k]) << k;
        ASSERT_EQ(interleaved[2 * k + 1], splitIm[k]) << k;
    }
}

TEST(ComplexFFT, PermutesToBitReversedOrderAtEverySize)
{
    // Up to 8192 points: sizes beyond the tabled swap lists step the reversed counter.
    for (std::uint32_t n = 1; n <= 8192; n <<= 1)
        for (const bool inverse : {false, true})
        {
            const auto values = noise(2 * n, 1.0f, n + 3);
            const auto bits = Tamber::Dsp::Fft::forSize(n).bits;
            std::vector<float> reference(2 * n);
            // The reference puts each point at its bit-reversed index. For 8 points, index 1 (001)
            // goes to 4 (100) and 3 (011) goes to 6 (110), while 0, 2, 5 and 7 stay.
            for (std::uint32_t i = 0; i < n; ++i)
            {
                const std::uint32_t r = Tamber::Dsp::Fft::reverseBits(i, bits);
                reference[2 * r] = values[2 * i];
                reference[2 * r + 1] = values[2 * i + 1];
            }
            // Real and imaginary parts sit side by side, so the two pointers are one float apart
            // and the stride is 2.
            Tamber::Dsp::Fft::butterflies(reference.data(), reference.data() + 1, 2, n, inverse);
            auto data = values;
            complexFFT(data.data(), static_cast<int>(n), inverse);
            // Comparing bytes is stricter than comparing floats, as it tells 0 from -0.
            ASSERT_EQ(std::memcmp(data.data(), reference.data(), data.size() * sizeof(float)), 0)
                << n << " points, inverse " << inverse;
        }
}

TEST(ComplexFFT, PhaseOffsetsTurnOnlyTheBinsAboveTheFirstBin)
{
    constexpr int n = 64;
    constexpr int firstBin = 10;
    constexpr float amount = 0.5f;
    const auto spectrum = noise(2 * n, 1.0f, 31);
    std::vector<float> offsets(n);
    for (int i = 0; i < n; ++i)
        offsets[static_cast<std::size_t>(i)] = 0.1f * static_cast<float>(i);

    // The same rotation done by hand, then a plain inverse transform.
    auto expected = spectrum;
    // The first bin itself is not turned. Bin 11 is the first that is, by 1.1 * 0.5 = 0.55
    // radians, and the turning runs through to bin 63, past the middle of the spectrum.
    for (int i = firstBin + 1; i < n; ++i)
    {
        const std::complex<float> bin(expected[2 * i], expected[2 * i + 1]);
        const auto turned = bin * std::polar(1.0f, offsets[static_cast<std::size_t>(i)] * amount);
        expected[2 * i] = turned.real();
        expected[2 * i + 1] = turned.imag();
    }
    // The turning belongs before the inverse, while the data is still a spectrum.
    complexFFT(expected.data(), n, true);

    auto turned = spectrum;
    complexFFT(turned.data(), n, true, offsets.data(), firstBin, amount);
    for (std::size_t i = 0; i < turned.size(); ++i)
        ASSERT_NEAR(turned[i], expected[i], 1e-4f) << i;

    // No amount, or no table, leaves the inverse alone; a forward pass never turns.
    auto plain = spectrum;
    complexFFT(plain.data(), n, true);
    // The cast gives both pairs the same type, which the braced list needs. The results must match
    // the plain inverse exactly, so a turn by a zero angle that changed even the rounding would
    // fail.
    for (const auto& [table, scale] : {std::pair{offsets.data(), 0.0f}, std::pair{static_cast<float*>(nullptr), 1.0f}})
    {
        auto untouched = spectrum;
        complexFFT(untouched.data(), n, true, table, firstBin, scale);
        ASSERT_EQ(untouched, plain);
    }
    auto forwardPlain = spectrum, forwardWithTable = spectrum;
    complexFFT(forwardPlain.data(), n, false);
    complexFFT(forwardWithTable.data(), n, false, offsets.data(), firstBin, amount);
    EXPECT_EQ(forwardPlain, forwardWithTable);
}

TEST(ComplexFFT, ACountThatIsNotAPowerOfTwoIsLeftUntouched)
{
    auto data = noise(12, 1.0f, 4);
    const auto before = data;
    // Six points fill the 12 floats; the second call covers a count of 0.
    complexFFT(data.data(), 6, false);
    complexFFT(data.data(), 0, true);
    EXPECT_EQ(data, before);
}

TEST(PolarForm, PhasesFollowTheQuadrants)
{
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case
    {
        float re, im, phase;
        const char* why;
    };
    // The sine and cosine of a negative zero case matter: std::atan2 gives -pi for an imaginary
    // part of -0 on the negative real axis, whereas toPolar() must give +pi for either zero.
    const Case cases[] = {
        {1.0f, 1.0f, pi / 4.0f, "first quadrant"},
        {-1.0f, 1.0f, 3.0f * pi / 4.0f, "second quadrant: plus pi"},
        {-1.0f, -1.0f, -3.0f * pi / 4.0f, "third quadrant: minus pi"},
        {-1.0f, 0.0f, pi, "the negative real axis is +pi"},
        {-1.0f, -0.0f, pi, "also with a negative zero"},
        {0.0f, 2.0f, pi / 2.0f, "up the imaginary axis"},
        {0.0f, -2.0f, -pi / 2.0f, "down the imaginary axis"},
        {0.0f, 0.0f, 0.0f, "the origin"},
    };
    for (const auto& c : cases)
    {
        // A magnitude cannot be negative, so -1 shows up if toPolar() leaves it unwritten.
        float magnitude = -1.0f;
        // The imaginary part comes before the real one, as in std::atan2; swapping them would
        // mirror the phase about the diagonal. fromPolar() keeps the same order for its results.
        EXPECT_FLOAT_EQ(toPolar(&magnitude, c.im, c.re), c.phase) << c.why;
        EXPECT_FLOAT_EQ(magnitude, std::hypot(c.re, c.im)) << c.why;
        float re = 0.0f, im = 0.0f;
        fromPolar(&im, &re, c.phase, magnitude);
        // The way back uses a tolerance because pi / 2 and pi are rounded in a float, so a part
        // that should be 0 may come out as a tiny value.
        EXPECT_NEAR(re, c.re, 1e-6f) << c.why;
        EXPECT_NEAR(im, c.im, 1e-6f) << c.why;
    }
}
