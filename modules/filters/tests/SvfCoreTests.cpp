#include "modules/filters/ZntSvf.h"
#include "modules/filters/svf/CytomicMixSVF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using Tamber::Dsp::CytomicMixSVF;
using Tamber::Dsp::CytomicMixSVF24;
using Tamber::Dsp::SvfSine;
using Znt::Filter::ZntSvf;

namespace {

using TwoPole = CytomicMixSVF<float>;
using FourPole = CytomicMixSVF24<float, CytomicMixSVF<float>>;

constexpr double pi = 3.141592653589793;

// The sine pair of accuracy k at the cutoff c, as the coefficient update sees it.
template <int K>
std::pair<float, float> sinePair(float c)
{
    float s1 = 0.0f, s2 = 0.0f;
    SvfSine<K>::pair(c, s1, s2);
    return {s1, s2};
}

// Runs f<K>() for every accuracy.
template <class F>
void forEachAccuracy(F&& f)
{
    f.template operator()<0>();
    f.template operator()<1>();
    f.template operator()<2>();
    f.template operator()<3>();
    f.template operator()<4>();
}

// The largest magnitude of the eigenvalues of the core's update without input,
// (s1, s2) → (s1 + 2t1, s2 + 2t2): the ringing decays exactly when it is below 1.
double spectralRadius(const TwoPole& core)
{
    const double a = 1.0 + 2.0 * core.getC1();
    const double b = 2.0 * core.getC2();
    const double c = -2.0 * core.getC2();
    const double d = 1.0 + 2.0 * core.getC3();
    const double trace = a + d;
    const double determinant = a * d - b * c;
    const double discriminant = trace * trace / 4.0 - determinant;
    if (discriminant < 0.0)
        return std::sqrt(determinant);
    const double root = std::sqrt(discriminant);
    return std::max(std::fabs(trace / 2.0 + root), std::fabs(trace / 2.0 - root));
}

template <class Core>
std::vector<float> impulseResponse(Core& core, std::size_t length, bool clipped = false)
{
    std::vector<float> response(length);
    for (std::size_t n = 0; n < length; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        response[n] = clipped ? core.processSampleClipped(x) : core.processSample(x);
    }
    return response;
}

// |H| in dB at the normalised frequency f, from an impulse response that has died away.
double gainDb(const std::vector<float>& response, double f)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < response.size(); ++n)
        sum += static_cast<double>(response[n]) * std::polar(1.0, -2.0 * pi * f * static_cast<double>(n));
    return 20.0 * std::log10(std::abs(sum));
}

} // namespace

TEST(SvfSines, EveryAccuracyFollowsTheSineOnTheQuarterItIsUsedOn)
{
    struct Case
    {
        int accuracy;
        double tolerance; // largest distance from sin(πx/2) on 0..1
    };
    // The five variants trade the cost of a glide for the precision of the cutoff.
    const Case cases[] = {{0, 0.03}, {1, 0.006}, {2, 5e-5}, {3, 5e-6}, {4, 2e-7}};
    for (const Case& c : cases)
    {
        double worst = 0.0;
        for (int i = 0; i <= 998; ++i)
        {
            const float x = static_cast<float>(i) / 1000.0f;
            float s1 = 0.0f;
            switch (c.accuracy)
            {
            case 0: s1 = sinePair<0>(x).first; break;
            case 1: s1 = sinePair<1>(x).first; break;
            case 2: s1 = sinePair<2>(x).first; break;
            case 3: s1 = sinePair<3>(x).first; break;
            default: s1 = sinePair<4>(x).first; break;
            }
            worst = std::max(worst, std::fabs(s1 - std::sin(pi * x / 2.0)));
        }
        EXPECT_LT(worst, c.tolerance) << "accuracy " << c.accuracy;
    }
    EXPECT_EQ(Tamber::Dsp::quarterSine7(0.0f), 0.0f);
    EXPECT_EQ(Tamber::Dsp::quarterSine9(0.0f), 0.0f);
    EXPECT_NEAR(Tamber::Dsp::quarterSine7(1.0f), 1.0f, 2e-7f);
    EXPECT_NEAR(Tamber::Dsp::quarterSine9(1.0f), 1.0f, 2e-7f);
    // The second value of the pair is the sine at twice the cutoff, still on the rising quarter.
    EXPECT_FLOAT_EQ(sinePair<2>(0.4f).second, Tamber::Dsp::quarterSine7(0.8f));
    EXPECT_FLOAT_EQ(sinePair<4>(0.4f).second, std::sin(1.5707964f * 0.4f + 1.5707964f * 0.4f));
}

TEST(SvfCore, ANewCoreHoldsTheExactSineCoefficientsOfTheTopCutoffWithoutResonance)
{
    const TwoPole core;
    EXPECT_FLOAT_EQ(core.getC0(), 1.496856f);
    EXPECT_FLOAT_EQ(core.getC1(), -0.49842924f);
    EXPECT_FLOAT_EQ(core.getC2(), -0.49999753f);
    EXPECT_FLOAT_EQ(core.getC3(), -1.4984243f);
    EXPECT_EQ(core.getLastCutoff(), 0.499f);
    EXPECT_EQ(core.getLastRez(), 0.0f);
    EXPECT_EQ(core.getMixLow(), 1.0f);
    EXPECT_EQ(core.getMixBand(), 1.0f);
    EXPECT_EQ(core.getMixHigh(), 1.0f);
    EXPECT_EQ(core.getAntiDenormal(), 1e-24f);

    const FourPole cascade;
    EXPECT_EQ(cascade.getFollower().getC0(), cascade.getLead().getC0());
    EXPECT_EQ(cascade.getFollower().getC3(), cascade.getLead().getC3());
}

TEST(SvfCore, TheCutoffIsHeldWithinTheTopClampAndAnUnchangedPairKeepsItsCoefficients)
{
    TwoPole core;
    core.setCutoffAndRez<SvfSine<4>>(0.7f, 0.3f);
    EXPECT_EQ(core.getLastCutoff(), 0.499f) << "above 0.499 computes at 0.499";
    TwoPole atClamp;
    atClamp.setCutoffAndRez<SvfSine<4>>(0.499f, 0.3f);
    EXPECT_EQ(core.getC0(), atClamp.getC0());
    core.setCutoffAndRez<SvfSine<4>>(-0.2f, 0.3f);
    EXPECT_EQ(core.getLastCutoff(), 0.0f);

    // The cache compares the pair: another sine for the same pair changes nothing.
    core.setCutoffAndRez<SvfSine<4>>(0.2f, 0.5f);
    const float exact = core.getC0();
    core.setCutoffAndRez<SvfSine<0>>(0.2f, 0.5f);
    EXPECT_EQ(core.getC0(), exact);
    TwoPole cubic;
    cubic.setCutoffAndRez<SvfSine<0>>(0.2f, 0.5f);
    EXPECT_NE(cubic.getC0(), exact) << "each accuracy gives slightly different coefficients";

    // The cascade's follower takes the lead's coefficients but keeps its own cache.
    FourPole cascade;
    cascade.setCutoffAndRez<SvfSine<2>>(0.1f, 0.8f);
    EXPECT_EQ(cascade.getFollower().getC1(), cascade.getLead().getC1());
    EXPECT_EQ(cascade.getFollower().getC2(), cascade.getLead().getC2());
    EXPECT_EQ(cascade.getLead().getLastCutoff(), 0.1f);
    EXPECT_EQ(cascade.getFollower().getLastCutoff(), 0.499f);
}

// "Rez" at 1 gives a resonance of 0.999, a damping of 0.002: the ringing must still die
// away at every cutoff the voices can reach, for every sine accuracy.
TEST(SvfCore, FullResonanceDecaysAtEveryCutoffUpToTheClampInEveryVariant)
{
    const float rez = ZntSvf::resonanceFor(1.0f);
    EXPECT_FLOAT_EQ(rez, 0.999f);
    forEachAccuracy([rez]<int K>() {
        std::vector<float> cutoffs = {1e-4f, 3e-4f, 1e-3f};
        for (int i = 1; i <= 499; ++i)
            cutoffs.push_back(static_cast<float>(i) / 1000.0f);
        cutoffs.push_back(0.6f); // held at 0.499
        for (const float cutoff : cutoffs)
        {
            TwoPole core;
            core.setCutoffAndRez<SvfSine<K>>(cutoff, rez);
            ASSERT_LT(spectralRadius(core), 1.0) << "accuracy " << K << ", cutoff " << cutoff;
        }
        // And in the samples themselves: the ringing of a mid cutoff shrinks and stays finite.
        TwoPole core;
        core.setMix(0.0f, 1.0f, 0.0f);
        core.setCutoffAndRez<SvfSine<K>>(0.05f, rez);
        const auto response = impulseResponse(core, 40000);
        float early = 0.0f, late = 0.0f;
        for (std::size_t n = 0; n < 2000; ++n)
            early = std::max(early, std::fabs(response[n]));
        for (std::size_t n = 38000; n < response.size(); ++n)
            late = std::max(late, std::fabs(response[n]));
        EXPECT_TRUE(std::isfinite(late));
        EXPECT_LT(late, 0.2f * early) << "accuracy " << K;
    });
}

TEST(SvfCore, TheSmallestResonanceThroughRezIsTheCubicOfTheFloor)
{
    EXPECT_FLOAT_EQ(ZntSvf::resonanceFor(0.0f), 0.05990803f);
    EXPECT_FLOAT_EQ(ZntSvf::resonanceFor(1.0f), 0.999f);
    EXPECT_LT(ZntSvf::resonanceFor(0.25f), ZntSvf::resonanceFor(0.5f));
}

// The coefficients put the resonance at about half the nominal cutoff (and lower as
// the resonance rises): a nominal 0.05 rings near 0.025.
TEST(SvfCore, TheModesShapeTheResponseAroundHalfTheNominalCutoff)
{
    struct Case
    {
        const char* why;
        ZntSvf::FilterMode mode;
        double frequency; // normalised
        double low, high; // expected dB range
    };
    // Cutoff 0.05, resonance 0.5 (damping 1).
    const Case cases[] = {
        {"the low-pass passes DC", ZntSvf::LowPass, 0.0, -0.01, 0.01},
        {"the low-pass falls 12 dB per octave", ZntSvf::LowPass, 0.2, -39.0, -33.0},
        {"the high-pass passes Nyquist", ZntSvf::HiPass, 0.5, -0.01, 0.01},
        {"the high-pass stops DC", ZntSvf::HiPass, 1e-4, -300.0, -40.0},
        {"the band-pass stops DC", ZntSvf::BandPass, 1e-4, -300.0, -40.0},
        {"the band-pass passes its centre", ZntSvf::BandPass, 0.025, -0.5, 0.5},
        {"the notch cuts its centre", ZntSvf::Notch, 0.025, -300.0, -40.0},
        {"the notch passes DC", ZntSvf::Notch, 0.0, -0.01, 0.01},
        {"the peak inverts DC but keeps its level", ZntSvf::Peak, 0.0, -0.01, 0.01},
    };
    for (const Case& c : cases)
    {
        TwoPole core;
        const ZntSvf::MixRow& row = ZntSvf::modeRow(c.mode);
        core.setMix(row.low, row.band, row.high);
        core.setCutoffAndRez<SvfSine<4>>(0.05f, 0.5f);
        const double db = gainDb(impulseResponse(core, 4096), c.frequency);
        EXPECT_GE(db, c.low) << c.why;
        EXPECT_LE(db, c.high) << c.why;
    }
}

TEST(SvfCore, WithoutClippingTheCascadeHasTwiceTheDecibelsOfOneStageInEveryMode)
{
    forEachAccuracy([]<int K>() {
        for (int mode = 0; mode < ZntSvf::NumModes; ++mode)
        {
            const ZntSvf::MixRow& row = ZntSvf::modeRow(mode);
            TwoPole single;
            FourPole cascade;
            single.setMix(row.low, row.band, row.high);
            cascade.setMix(row.low, row.band, row.high);
            single.setCutoffAndRez<SvfSine<K>>(0.03f, 0.7f);
            cascade.setCutoffAndRez<SvfSine<K>>(0.03f, 0.7f);
            const auto one = impulseResponse(single, 8192);
            const auto two = impulseResponse(cascade, 8192);
            for (const double f : {0.002, 0.01, 0.025, 0.03, 0.045, 0.1, 0.3})
            {
                const double singleDb = gainDb(one, f);
                if (singleDb < -40.0)
                    continue; // deep in a stop band the float recursion's rounding sets the floor
                EXPECT_NEAR(gainDb(two, f), 2.0 * singleDb, 0.01) << "accuracy " << K << ", mode " << mode << ", " << f;
            }
        }
    });
}

TEST(SvfCore, TheStereoStepRunsTheFirstChannelAsTheMonoStepDoes)
{
    TwoPole mono, stereo;
    mono.setCutoffAndRez<SvfSine<4>>(0.1f, 0.6f);
    stereo.setCutoffAndRez<SvfSine<4>>(0.1f, 0.6f);
    for (int n = 0; n < 500; ++n)
    {
        const float x = std::sin(0.05f * static_cast<float>(n));
        float y0 = 0.0f, y1 = 0.0f;
        stereo.processStereoSample(x, x, y0, y1);
        ASSERT_EQ(y0, mono.processSample(x)) << n;
        // The second channel differs only by its mirrored denormal offset.
        ASSERT_NEAR(y1, y0, 1e-20f) << n;
    }
    EXPECT_EQ(mono.getState(2), 0.0f) << "the mono step leaves the second channel alone";
    stereo.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stereo.getState(i), 0.0f);
}

TEST(SvfCore, TheInternalClippingHoldsTheOutputWithinOneAndRaisesSmallSignalsByAHalf)
{
    EXPECT_EQ(Tamber::Dsp::svfSoftClip(1.0f), 1.0f);
    EXPECT_EQ(Tamber::Dsp::svfSoftClip(7.0f), 1.0f);
    EXPECT_EQ(Tamber::Dsp::svfSoftClip(-3.0f), -1.0f);
    EXPECT_EQ(Tamber::Dsp::svfSoftClip(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Tamber::Dsp::svfSoftClip(1e-3f), 1.5e-3f);

    FourPole cascade;
    cascade.setCutoffAndRez<SvfSine<4>>(0.01f, 0.999f);
    for (int n = 0; n < 4000; ++n)
    {
        const float y = cascade.processSampleClipped(n % 200 < 100 ? 8.0f : -8.0f);
        ASSERT_LE(std::fabs(y), 1.0f) << n;
    }
}
