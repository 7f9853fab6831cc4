/*
 * Covers a filter built from one or two identical second-order sections, from its static
 * coefficient formulas to block processing. Cutoffs are fractions of the sample rate, and a setter
 * takes effect in the coefficients through updateCoefficients. Resonance exists twice: one value
 * shapes the design, while a smoothed one glides during processing towards the target passed with
 * each block. Much of the testing compares renderings bit for bit, stereo against mono and short
 * blocks against long ones, so a change in the order of float operations in either form can break
 * it.
 */
#include "dspblocks/filters/ButterFilter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using Butter12 = Tamber::Dsp::ButterFilter<float, float, 1>;
using Butter24 = Tamber::Dsp::ButterFilter<float, float, 2>;

namespace {

using std::numbers::pi;

// Steady-state gain in dB of a filter for a sine at normalised frequency f.
template <class Filter>
double sineGainDb(Filter& filter, double f, float resonance, float amplitude = 0.25f)
{
    // The first half of the 32768 samples lets the filter settle and only the second half is
    // measured, on the left output alone.
    const int length = 1 << 15;
    std::vector<float> in(length), out0(length), out1(length);
    for (int i = 0; i < length; ++i)
        in[i] = float(amplitude * std::sin(2 * pi * f * i));
    // Starting the smoother on its target removes the glide, so the resonance is constant over the
    // whole measurement.
    filter.setSmoothedResonance(resonance);
    filter.processStereo(in.data(), in.data(), out0.data(), out1.data(), length, resonance, 1.0f);
    double inPower = 0, outPower = 0;
    for (int i = length / 2; i < length; ++i)
    {
        inPower += double(in[i]) * in[i];
        outPower += double(out0[i]) * out0[i];
    }
    return 10 * std::log10(outPower / inPower);
}

} // namespace

TEST(ButterFilter, ANewFilterHoldsTheLowPassAtCutoff012WithoutResonance)
{
    // The braced list holds copies of the sections, so they remain valid after the temporary
    // filters are gone. Both sections of the larger filter carry the same design as the single
    // one.
    for (const auto& section : {Butter12().getSection(0), Butter24().getSection(0), Butter24().getSection(1)})
    {
        // These values give unit gain at DC: b0 + b1 + b2 = 0.36526, and 1 + a1 + a2 is the same.
        EXPECT_NEAR(section.getB0(), 0.091314897f, 1e-7f);
        EXPECT_NEAR(section.getB1(), 0.18262979f, 1e-7f);
        EXPECT_NEAR(section.getB2(), 0.091314897f, 1e-7f);
        EXPECT_NEAR(section.getA1(), -0.98240584f, 1e-7f);
        EXPECT_NEAR(section.getA2(), 0.34766543f, 1e-7f);
        EXPECT_EQ(section.getSampleRate(), 44100.0f);
        EXPECT_EQ(section.getType(), 7);
        EXPECT_EQ(section.getState1(0), 0.0f);
        EXPECT_FLOAT_EQ(section.getDenormalGuard(), 1e-24f);
    }
    Butter12 f;
    EXPECT_FLOAT_EQ(f.getNormalisedCutoff(), 0.12f);
    EXPECT_EQ(f.getResonance(), 0.0f);
    EXPECT_FALSE(f.isHighpass());
}

TEST(ButterFilter, ResonanceSetsTheDampingBetweenFlatAndNearOscillation)
{
    struct Case
    {
        const char* why;
        float resonance, one, two;
    };
    // Damping falls in a straight line from sqrt 2 to 0.05 for one section and to 0.2 for two,
    // after the resonance is clamped to 0..1. Half way with one section: 1.4142135 - 0.5 *
    // (1.4142135 - 0.05) = 0.7321.
    const Case cases[] = {
        {"no resonance is maximally flat", 0.0f, 1.4142135f, 1.4142135f},
        {"full resonance", 1.0f, 0.05f, 0.2f},
        {"above full resonance stays at full", 3.0f, 0.04999995f, 0.20000005f},
        {"negative resonance counts as none", -0.5f, 1.4142135f, 1.4142135f},
        {"half way", 0.5f, 1.4142135f - 0.6821068f, 1.4142135f - 0.60710675f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(Butter12::damping(c.resonance), c.one, 1e-6f) << c.why;
        EXPECT_NEAR(Butter24::damping(c.resonance), c.two, 1e-6f) << c.why;
    }
}

TEST(ButterFilter, CutoffsOutsideTheUsableRangeActAsItsEnds)
{
    // The cutoff is clamped to 0.0001..0.49 before any arithmetic, which is why the results are
    // equal and not merely close.
    const auto high = Butter12::computeCoefficients(0.7f, 0, false, false);
    const auto top = Butter12::computeCoefficients(0.49f, 0, false, false);
    EXPECT_EQ(high.b0, top.b0);
    EXPECT_EQ(high.a1, top.a1);
    const auto low = Butter12::computeCoefficients(-1.0f, 0, true, false);
    const auto bottom = Butter12::computeCoefficients(0.0001f, 0, true, false);
    EXPECT_EQ(low.b0, bottom.b0);
    EXPECT_EQ(low.a2, bottom.a2);
}

TEST(ButterFilter, ThePolynomialSineStaysCloseToTheExactDesign)
{
    for (const float f : {0.001f, 0.01f, 0.1f, 0.25f, 0.4f})
        for (const bool hp : {false, true})
        {
            const auto exact = Butter24::computeCoefficients(f, 0.3f, hp, false);
            const auto approx = Butter24::computeCoefficients(f, 0.3f, hp, true);
            // b0 is compared as a ratio because the low-pass value shrinks with the square of the
            // cutoff, to about 1e-5 at 0.001, where an absolute tolerance of 0.02 would accept
            // anything. a1 stays large enough there for a plain difference.
            EXPECT_NEAR(approx.b0 / exact.b0, 1.0, 0.02) << f << " " << hp;
            EXPECT_NEAR(approx.a1, exact.a1, 0.02) << f << " " << hp;
        }
}

TEST(ButterFilter, LowPassIs3DBDownAtItsCutoffAndHighPassMirrorsIt)
{
    Butter12 lp;
    lp.setCutoff(0.05f);
    lp.updateCoefficients(false);
    EXPECT_NEAR(sineGainDb(lp, 0.05, 0), -3.01, 0.05);
    Butter12 hp;
    hp.setCutoff(0.05f);
    hp.setHighpass(true);
    hp.updateCoefficients(false);
    EXPECT_NEAR(sineGainDb(hp, 0.05, 0), -3.01, 0.05);
    // A tenth of the cutoff is one decade down, where a second-order high-pass has lost about 40
    // dB.
    EXPECT_LT(sineGainDb(hp, 0.005, 0), -38);
    EXPECT_NEAR(sineGainDb(hp, 0.3, 0), 0, 0.05);
}

TEST(ButterFilter, TwoSectionsFallTwiceAsSteeply)
{
    Butter12 one;
    Butter24 two;
    one.setCutoff(0.01f);
    one.updateCoefficients(false);
    two.setCutoff(0.01f);
    two.updateCoefficients(false);
    // 0.08 is three octaves above the cutoff, so 12 dB per octave gives about -36 dB, and two
    // equal sections double that.
    const double slopeOne = sineGainDb(one, 0.08, 0);
    const double slopeTwo = sineGainDb(two, 0.08, 0);
    EXPECT_NEAR(slopeTwo, 2 * slopeOne, 0.5);
    EXPECT_LT(slopeOne, -34);
}

TEST(ButterFilter, DryWet0ReturnsTheInputExactly)
{
    Butter24 f;
    f.setResonance(0.9f);
    f.updateCoefficients(false);
    std::vector<float> left(256), right(256), out0(256), out1(256);
    for (int i = 0; i < 256; ++i)
    {
        // The left signal exceeds 1, so any shaping of the dry path would show. The right one is
        // far smaller than the 1e-24 denormal guard, so even a trace of the guard in the output
        // would fail the exact comparison.
        left[i] = std::sin(0.37f * i) * 1.7f;
        right[i] = std::cos(0.11f * i) * 1e-30f;
    }
    f.processStereo(left.data(), right.data(), out0.data(), out1.data(), 256, 0.9f, 0.0f);
    EXPECT_EQ(out0, left);
    EXPECT_EQ(out1, right);
}

TEST(ButterFilter, TheShapedOutputStaysWithin1ForResonanceUpTo1)
{
    for (const float resonance : {0.0f, 0.5f, 1.0f})
    {
        Butter12 f;
        f.setCutoff(0.02f);
        f.setResonance(resonance);
        f.updateCoefficients(false);
        f.setSmoothedResonance(resonance);
        std::vector<float> in(4096), out0(4096), out1(4096);
        // A square wave of height 4 that changes sign every 64 samples drives the filter well
        // beyond the bound, also while it rings at full resonance.
        for (int i = 0; i < 4096; ++i)
            in[i] = (i / 64) % 2 ? 4.0f : -4.0f;
        f.processStereo(in.data(), in.data(), out0.data(), out1.data(), 4096, resonance, 1.0f);
        for (const float y : out0)
            ASSERT_LE(std::fabs(y), 1.0f + 1e-6f) << resonance;
    }
}

TEST(ButterFilter, MonoInputIgnoresTheRightChannelAndFeedsBothOutputs)
{
    Butter12 mono, stereo;
    std::vector<float> left(128), out0(128), out1(128), reference0(128), reference1(128);
    for (int i = 0; i < 128; ++i)
        left[i] = std::sin(0.2f * i);
    // Both filters are new and get the same target, so their resonance glides run in step and the
    // outputs can be compared exactly.
    mono.processMono(left.data(), out0.data(), out1.data(), 128, 0.4f, 0.8f);
    stereo.processStereo(left.data(), left.data(), reference0.data(), reference1.data(), 128, 0.4f, 0.8f);
    EXPECT_EQ(out0, out1);
    EXPECT_EQ(out0, reference0);
}

namespace {

// Both channels the same to the bit as the expected ones; the first sample that is not is named.
void expectSameSamples(const std::vector<float>& left, const std::vector<float>& right,
                       const std::vector<float>& expectedLeft, const std::vector<float>& expectedRight)
{
    const char* names[] = {"left", "right"};
    const std::vector<float>* outputs[] = {&left, &right};
    const std::vector<float>* expected[] = {&expectedLeft, &expectedRight};
    for (int c = 0; c < 2; ++c)
    {
        // The sizes must agree first, because std::mismatch gets no end for the expected samples
        // and would read past a shorter vector.
        ASSERT_EQ(outputs[c]->size(), expected[c]->size());
        const auto differs = std::mismatch(outputs[c]->begin(), outputs[c]->end(), expected[c]->begin());
        // The message is built only when the check fails, so the end iterator is never
        // dereferenced.
        EXPECT_TRUE(differs.first == outputs[c]->end())
            << names[c] << " at " << (differs.first - outputs[c]->begin()) << ": " << *differs.first << " where "
            << *differs.second << " was expected";
    }
}

// processStereo runs both channels in the two lanes of one register, and once the resonance
// smoother rests works the gains out once per block; its frame form is the scalar loop of
// processMono. For one section and two, while the resonance glides and once it rests, cut in
// blocks of any size, each lane must give what the scalar form gives that channel alone in
// the same blocks.
template <class Filter>
void expectStereoLanesAsTheScalarForm()
{
    const int length = 3000;
    std::vector<float> left(length), right(length);
    for (int i = 0; i < length; ++i)
    {
        left[i] = 1.5f * std::sin(0.05f * static_cast<float>(i)) + 0.3f * std::sin(1.3f * static_cast<float>(i));
        right[i] = 0.8f * std::sin(0.17f * static_cast<float>(i) + 1.0f);
    }
    const auto configured = [] {
        Filter f;
        f.prepare(44100.0f, false);
        f.setCutoff(0.05f);
        f.setResonance(0.6f);
        f.updateCoefficients(false);
        return f;
    };
    // The smoothed resonance glides from 0 towards 0.7 over the first blocks and rests by the end.
    const float target = 0.7f;
    for (const int block : {1, 7, 64, 300})
    {
        SCOPED_TRACE(block);
        // Each block size gets three fresh filters with the same settings. The mono filters are
        // fed in the same blocks as the stereo one, since the point at which gains switch to once
        // per block may depend on the cut.
        Filter soloLeft = configured(), soloRight = configured(), stereo = configured();
        std::vector<float> expectedLeft(length), expectedRight(length), unused(length), out0(length), out1(length);
        for (int start = 0; start < length; start += block)
        {
            // The last block may be shorter: 3000 samples in blocks of 64 leave 56 at the end.
            const int n = std::min(block, length - start);
            soloLeft.processMono(left.data() + start, expectedLeft.data() + start, unused.data(), n, target, 0.9f);
            soloRight.processMono(right.data() + start, expectedRight.data() + start, unused.data(), n, target, 0.9f);
            stereo.processStereo(left.data() + start, right.data() + start, out0.data() + start, out1.data() + start, n,
                                 target, 0.9f);
        }
        const float r = stereo.getSmoothedResonance();
        // At 44100 the distance to the target shrinks by a factor of exp(-0.01425) per sample.
        // After 3000 samples that is about exp(-43), far below the resolution of a float near 0.7,
        // so exact equality can be asked for.
        EXPECT_EQ(r, target) << "the smoother rests on its target by the end";
        EXPECT_EQ(r, soloLeft.getSmoothedResonance());
        expectSameSamples(out0, out1, expectedLeft, expectedRight);
    }
}

} // namespace

TEST(ButterFilter, TheStereoLanesGiveEachChannelWhatTheScalarFormGives)
{
    expectStereoLanesAsTheScalarForm<Butter12>();
    expectStereoLanesAsTheScalarForm<Butter24>();
}

namespace {

// The resonance glide of both forms, cut into blocks of 1, 7, 64 and 512 frames: every
// sample is the same as in one block of the whole length, and the glide lands on its
// target, from below and from above (towards 0 too), also a frame at a time.
template <class Filter>
void expectTheGlideTheSameInBlocksOfAnySize()
{
    const int length = 4000;
    std::vector<float> left(length), right(length);
    for (int i = 0; i < length; ++i)
    {
        left[i] = 0.9f * std::sin(0.031f * static_cast<float>(i)) + 0.4f * std::sin(0.9f * static_cast<float>(i));
        right[i] = 0.6f * std::sin(0.11f * static_cast<float>(i) + 0.5f);
    }
    struct Glide
    {
        float from, to;
    };
    // The last two glides test the landing itself. Pure decay from 0.5 would still leave about
    // 1e-25 after 4000 frames, which a float can hold, so reaching 0 needs a final snap. From 0.2
    // to 0.2000001 one smoothing step is about 1.4e-9, less than the spacing of floats there, and
    // could be rounded away for ever.
    for (const Glide glide : {Glide{0.0f, 0.7f}, Glide{0.95f, 0.3f}, Glide{0.5f, 0.0f}, Glide{0.2f, 0.2000001f}})
    {
        SCOPED_TRACE(testing::Message() << glide.from << " to " << glide.to);
        const auto render = [&](int block, bool mono, std::vector<float>& out0, std::vector<float>& out1) {
            Filter f;
            f.prepare(44100.0f, false);
            f.setCutoff(0.04f);
            f.setResonance(glide.to);
            f.updateCoefficients(false);
            // The glide starts here, while the design already uses the final resonance, so only
            // the smoothed value moves during the render.
            f.setSmoothedResonance(glide.from);
            out0.assign(length, 0.0f);
            out1.assign(length, 0.0f);
            for (int start = 0; start < length; start += block)
            {
                const int n = std::min(block, length - start);
                if (mono)
                    f.processMono(left.data() + start, out0.data() + start, out1.data() + start, n, glide.to, 0.8f);
                else
                    f.processStereo(left.data() + start, right.data() + start, out0.data() + start, out1.data() + start,
                                    n, glide.to, 0.8f);
            }
            return f.getSmoothedResonance();
        };
        for (const bool mono : {false, true})
        {
            std::vector<float> whole0, whole1;
            // One block of the full length is the reference that every other cut has to reproduce.
            EXPECT_EQ(render(length, mono, whole0, whole1), glide.to) << "the glide lands on its target";
            for (const int block : {1, 7, 64, 512})
            {
                SCOPED_TRACE(testing::Message() << (mono ? "mono, blocks of " : "stereo, blocks of ") << block);
                std::vector<float> out0, out1;
                EXPECT_EQ(render(block, mono, out0, out1), glide.to) << "the glide lands on its target";
                expectSameSamples(out0, out1, whole0, whole1);
            }
        }
    }
}

} // namespace

TEST(ButterFilter, TheResonanceGlideIsTheSameInBlocksOfAnySizeAndLandsOnItsTarget)
{
    expectTheGlideTheSameInBlocksOfAnySize<Butter12>();
    expectTheGlideTheSameInBlocksOfAnySize<Butter24>();
}

TEST(ButterFilter, ResonanceIsSmoothedWithA100HzCornerAndCarriesOverBlocks)
{
    Butter12 f;
    f.prepare(48000, false);
    // 0.01 seconds in this formula is one period of 100 Hz. At 48000 the exponent is -2 pi / 480 =
    // -0.0131, giving a coefficient of about 0.987.
    EXPECT_FLOAT_EQ(f.getSmoothingCoefficient(), std::exp(-6.2831855f / (48000 * 0.010000001f)));
    float buffer[64] = {};
    f.processMono(buffer, buffer, buffer, 64, 1.0f, 1.0f);
    const float p = f.getSmoothingCoefficient();
    // Rising from 0 towards 1, the smoother leaves p to the power 64 of the distance, about 0.433,
    // and so stands near 0.567.
    EXPECT_NEAR(f.getSmoothedResonance(), 1.0f - std::pow(p, 64.0f), 1e-5f);
    const float afterFirst = f.getSmoothedResonance();
    // The target here is 0, yet a block without frames must not move the smoother.
    f.processMono(buffer, buffer, buffer, 0, 0.0f, 1.0f);
    EXPECT_EQ(f.getSmoothedResonance(), afterFirst);
}

TEST(ButterFilter, PreparingClearsStatesAndKeepsTheDesign)
{
    Butter24 f;
    f.setCutoff(0.2f);
    f.setHighpass(true);
    f.updateCoefficients(false);
    float x[4] = {1, 1, 1, 1};
    f.processStereo(x, x, x, x, 4, 0, 1);
    f.prepare(96000, false);
    EXPECT_EQ(f.getSection(1).getState1(0), 0.0f);
    EXPECT_EQ(f.getSection(1).getSampleRate(), 96000.0f);
    // The cutoff is stored as a fraction of the rate, so 0.2 yields the same coefficients at 96000
    // as before; only the frequency in Hz changes.
    const auto expected = Butter24::computeCoefficients(0.2f, 0, true, false);
    EXPECT_EQ(f.getSection(0).getB1(), expected.b1);
}

TEST(ButterFilter, TheImpulseResponseStartsAtGainTimesB0ToTheNumberOfSections)
{
    const auto c = Butter24::computeCoefficients(0.1f, 0.2f, false, false);
    std::vector<float> response(512);
    Butter24::impulseResponse(c, 0.8f, response.data(), 512);
    // With cleared states the first output of a section is b0 times its input, so two sections in
    // series give b0 squared.
    EXPECT_FLOAT_EQ(response[0], 0.8f * c.b0 * c.b0);
    double sum = 0;
    for (const float v : response)
        sum += v;
    EXPECT_NEAR(sum, 0.8, 1e-3); // a low-pass: DC gain 1 times the impulse height
    float single = -1;
    // A length of 1 lets the call write into a single float.
    Butter12::impulseResponse(Butter12::computeCoefficients(0.1f, 0, false, false), 2.0f, &single, 1);
    EXPECT_FLOAT_EQ(single, 2.0f * Butter12::computeCoefficients(0.1f, 0, false, false).b0);
}

TEST(ButterFilter, ProcessingAllocatesNothing)
{
    Butter24 f;
    float a[256] = {}, b[256] = {};
    // The counter is created after the filter and the buffers, so only the three calls below fall
    // within its lifetime. They include the polynomial design and processing in place.
    TestSupport::AllocationCounter counter;
    f.updateCoefficients(true);
    f.processStereo(a, b, a, b, 256, 0.5f, 0.5f);
    f.processMono(a, a, b, 256, 0.5f, 0.5f);
    EXPECT_EQ(counter.allocations(), 0u);
}
