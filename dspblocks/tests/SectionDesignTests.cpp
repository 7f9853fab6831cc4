/*
 * Checks the recipes for filter sections by the gain of the finished design at chosen frequencies,
 * not by their coefficients. gainAt normalises a design and evaluates it on the unit circle, and
 * decibels converts the result where a test speaks in dB. Angle and bilinear prepare the different
 * arguments that the recipe families take for the same frequency and q. The tests compare families
 * with each other, with known gains, and boosts with cuts.
 */
#include "dspblocks/filters/SectionDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

using namespace Tamber::Dsp;

namespace {

constexpr double sampleRate = 48000.0;

// |H| of a design at a frequency in Hz.
double gainAt(const SectionDesign<double>& design, double hz)
{
    // The second argument is z^-1 at the probe frequency: 1 at DC and -1 at 24000 Hz, half the
    // sample rate.
    return magnitudeAt(design.normalised(), std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleRate));
}

double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

// The angle terms of a corner or centre frequency, as the callers of the recipes compute them.
struct Angle
{
    // The members are initialised in the order of this declaration, so w has to stay first: the
    // other three are computed from it.
    double w, sinW, cosW, sinHalf;
    explicit Angle(double hz)
        : w(2.0 * std::numbers::pi * hz / sampleRate), sinW(std::sin(w)), cosW(std::cos(w)), sinHalf(std::sin(w / 2.0))
    {
    }
};

// The frequency is passed as a fraction of the sample rate, 1000 Hz as about 0.0208. Recipes
// without a gain leave gainDb at 0.
BilinearTerms<double> bilinear(double hz, double q, double gainDb = 0.0)
{
    return BilinearTerms<double>::of(hz / sampleRate, q, gainDb);
}

} // namespace

TEST(SectionDesign, TheFamiliesDescribeOneFilterWhereTheirResponsesMeet)
{
    // The recipes differ in numerics only where they model the same analogue section:
    // the sections that use them can then be exchanged by their owners without a
    // change in sound beyond rounding (the bilinear terms take pi in single precision).
    const double hz = 2500.0, q = 1.7;
    const Angle a(hz);
    struct Case
    {
        const char* why;
        SectionDesign<double> first, second;
    };
    // The families scale their width term differently: the cookbook recipes take sin(w) / (2q),
    // the pole-first ones sin(w) / q. Mixing the two up would halve or double q.
    const Case cases[] = {
        {"bilinear and cookbook low-pass", bilinearLowPass(bilinear(hz, q)),
         cookbookLowPass(a.cosW, a.sinW / (2.0 * q))},
        {"cookbook and pole-first low-pass", cookbookLowPass(a.cosW, a.sinW / (2.0 * q)),
         poleFirstLowPass(a.cosW, a.sinW / q)},
        {"bilinear and cookbook high-pass", bilinearHighPass(bilinear(hz, q)),
         cookbookHighPass(a.cosW, a.sinW / (2.0 * q))},
        {"cookbook and pole-first high-pass", cookbookHighPass(a.cosW, a.sinW / (2.0 * q)),
         poleFirstHighPass(a.cosW, a.sinW / q)},
        {"bilinear and cookbook band-pass", bilinearBandPass(bilinear(hz, q)),
         cookbookBandPass(a.cosW, a.sinW / (2.0 * q))},
    };
    // The probes run from DC to just below half the sample rate, with the corner itself among
    // them, so two designs that agree only in part of the band are told apart.
    for (const auto& c : cases)
        for (const double probe : {0.0, 100.0, 1000.0, 2500.0, 6000.0, 15000.0, 23999.0})
            EXPECT_NEAR(gainAt(c.first, probe), gainAt(c.second, probe), 1e-6) << c.why << " at " << probe << " Hz";
}

TEST(SectionDesign, RecipesMeetTheirTextbookGains)
{
    const Angle a(1000.0);
    const double q = 0.8;
    // A is the square root of the linear gain: 10^(9/40) is about 1.679, and its square of about
    // 2.818 is 9 dB. A shelf has gain A at its corner, hence the 4.5 dB there. The pole-first bell
    // takes the full gain instead, so 10^0.6 means 12 dB.
    const double A = std::pow(10.0, 9.0 / 40.0); // +9 dB as the cookbook's amplitude
    struct Case
    {
        const char* why;
        SectionDesign<double> design;
        double probeHz, expectedDb, toleranceDb;
    };
    const Case cases[] = {
        {"cookbook peak reaches A^2 at its centre", cookbookPeak(a.cosW, a.sinW / (2.0 * q), A), 1000.0, 9.0, 1e-9},
        {"cookbook peak leaves DC alone", cookbookPeak(a.cosW, a.sinW / (2.0 * q), A), 0.0, 0.0, 1e-9},
        {"cookbook low shelf lifts DC by A^2", cookbookLowShelf(a.cosW, A, std::sqrt(A) * a.sinW / q), 0.0, 9.0, 1e-9},
        {"cookbook low shelf leaves Nyquist alone", cookbookLowShelf(a.cosW, A, std::sqrt(A) * a.sinW / q), 24000.0,
         0.0, 1e-9},
        {"cookbook high shelf lifts Nyquist by A^2", cookbookHighShelf(a.cosW, A, std::sqrt(A) * a.sinW / q), 24000.0,
         9.0, 1e-9},
        {"cookbook high shelf is halfway at its corner", cookbookHighShelf(a.cosW, A, std::sqrt(A) * a.sinW / q),
         1000.0, 4.5, 1e-9},
        {"pole-first low-pass passes DC", poleFirstLowPass(a.cosW, a.sinW / q), 0.0, 0.0, 1e-9},
        {"pole-first high-pass passes Nyquist", poleFirstHighPass(a.cosW, a.sinW / q), 24000.0, 0.0, 1e-9},
        {"pole-first bell boost reaches G at its centre", poleFirstBell(a.cosW, a.sinHalf / q, std::pow(10.0, 0.6)),
         1000.0, 12.0, 1e-9},
        {"pole-first bell cut reaches G at its centre", poleFirstBell(a.cosW, a.sinHalf / q, std::pow(10.0, -0.6)),
         1000.0, -12.0, 1e-9},
        {"pole-first bell leaves DC alone", poleFirstBell(a.cosW, a.sinHalf / q, std::pow(10.0, 0.6)), 0.0, 0.0, 1e-9},
        {"bilinear notch cuts deep at its centre", bilinearNotch(bilinear(1000.0, q)), 1000.0, -200.0, 100.0},
        {"bilinear peak boost reaches its gain", bilinearPeak(bilinear(1000.0, q, 7.0)), 1000.0, 7.0, 1e-6},
    };
    // For the notch, -200 with a tolerance of 100 accepts anything from -300 to -100 dB, since
    // what is left at the centre is only rounding. An exact zero would give minus infinity and
    // fail.
    for (const auto& c : cases)
        EXPECT_NEAR(decibels(gainAt(c.design, c.probeHz)), c.expectedDb, c.toleranceDb) << c.why;
}

TEST(SectionDesign, ABilinearCutIsTheMirrorOfTheBoostOfTheSameSize)
{
    using Recipe = std::function<SectionDesign<double>(const BilinearTerms<double>&)>;
    // Generic lambdas wrap the recipes so that function templates can be stored in one table of
    // std::function.
    const std::pair<const char*, Recipe> recipes[] = {
        {"peak", [](const auto& t) { return bilinearPeak(t); }},
        {"low shelf", [](const auto& t) { return bilinearLowShelf(t); }},
        {"high shelf", [](const auto& t) { return bilinearHighShelf(t); }},
    };
    for (const auto& [name, recipe] : recipes)
    {
        const auto boost = recipe(bilinear(3000.0, 0.9, 10.0));
        const auto cut = recipe(bilinear(3000.0, 0.9, -10.0));
        // Gains in dB that differ only in sign multiply to 1: at the centre of the peak, 3.162 *
        // 0.3162. The tolerance can be as tight as 1e-12 because both designs share the same
        // frequency terms, so a rounded pi affects them alike.
        for (const double probe : {0.0, 500.0, 3000.0, 12000.0, 24000.0})
            EXPECT_NEAR(gainAt(boost, probe) * gainAt(cut, probe), 1.0, 1e-12) << name << " at " << probe << " Hz";
    }
}

TEST(SectionDesign, BothFirstOrderPolesAreHalfPowerAtTheCorner)
{
    const double hz = 700.0;
    // This is half the angle per sample that gainAt uses, pi * f / sampleRate without the factor
    // of 2. For 700 Hz it is about 0.0458, which puts the pole near 0.912.
    const double v = std::numbers::pi * hz / sampleRate;
    const double fromSines = firstOrderPole(v);
    EXPECT_NEAR(firstOrderPole(std::cos(v), std::sin(v)), fromSines, 1e-15) << "the two forms name one pole";

    for (const bool highpass : {false, true})
    {
        const auto cut = firstOrderCut(fromSines, highpass);
        // The first-order section is written as a second-order one with its z^-2 terms at 0. The
        // denominator is 1 - pole * z^-1, hence the minus sign.
        const SectionDesign<double> design{cut.b0, cut.b1, 0.0, 1.0, -cut.pole, 0.0};
        // Half power is 10 * log10(0.5) = -3.0103 dB. The two checks below swap their frequencies
        // with the type: a low-pass has its unity at DC and its zero at 24000 Hz, a high-pass the
        // other way round.
        EXPECT_NEAR(decibels(gainAt(design, hz)), -3.0103, 1e-3) << (highpass ? "high-pass" : "low-pass");
        EXPECT_NEAR(gainAt(design, highpass ? 24000.0 : 0.0), 1.0, 1e-12) << "unity in the pass band";
        EXPECT_NEAR(gainAt(design, highpass ? 0.0 : 24000.0), 0.0, 1e-12) << "a zero at the other end";
    }
}
