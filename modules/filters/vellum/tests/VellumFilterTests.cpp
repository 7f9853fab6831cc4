#include "modules/filters/vellum/VA1Filter.h"
#include "modules/filters/vellum/VADiodeFilter.h"
#include "modules/filters/vellum/VAKorg35Filter.h"
#include "modules/filters/vellum/VASVFilter.h"
#include "modules/filters/vellum/VATarrowFilter.h"
#include "modules/filters/vellum/ZivudeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Vellum;

namespace {

FilterParams params(double fc, double q)
{
    FilterParams p;
    p.fc = fc;
    p.Q = q;
    return p;
}

// A filter that counts its coefficient computations.
template <class Filter>
struct Counting : Filter
{
    bool updateCoefficients() noexcept override
    {
        ++computations;
        return Filter::updateCoefficients();
    }
    int computations = 0;
};

/** The largest |tap| over samples from .. to − 1 of an impulse through filter. */
double impulsePeak(IFilterBaseEx& filter, FilterTap tap, int from, int to)
{
    double peak = 0.0;
    for (int i = 0; i < to; ++i)
    {
        const double y = filter.processSample(i == 0 ? 1.0 : 0.0)[tap];
        if (i >= from)
            peak = std::fmax(peak, std::fabs(y));
    }
    return peak;
}

} // namespace

TEST(VellumFilters, AfterAResetSilenceGivesZeroOnEveryTap)
{
    std::vector<std::unique_ptr<IFilterBaseEx>> filters;
    filters.push_back(std::make_unique<VA1Filter>());
    filters.push_back(std::make_unique<VASVFilter>());
    filters.push_back(std::make_unique<VAKorg35Filter>());
    filters.push_back(std::make_unique<VATarrowFilter>());
    filters.push_back(std::make_unique<VADiodeSubFilter>());
    filters.push_back(std::make_unique<VADiodeFilter>());
    for (std::size_t n = 0; n < filters.size(); ++n)
    {
        IFilterBaseEx& filter = *filters[n];
        filter.reset(48000.0);
        filter.setParameters(params(1200.0, 7.0));
        for (int i = 0; i < 100; ++i)
            filter.processSample(i < 10 ? 0.8 : -0.4);
        ASSERT_TRUE(filter.reset(48000.0));
        for (int i = 0; i < 50; ++i)
        {
            const FilterTaps& taps = filter.processSample(0.0);
            for (double value : taps.values)
                ASSERT_EQ(value, 0.0) << "filter " << n << ", sample " << i;
        }
    }
}

TEST(VellumFilters, RepeatedParametersRecomputeOnceAndANewRateRecomputesAgain)
{
    Counting<VASVFilter> svf;
    Counting<VATarrowFilter> ladder;
    Counting<VADiodeFilter> diode;
    Counting<VAKorg35Filter> korg;
    Counting<VA1Filter> onePole;
    struct Case
    {
        IFilterBaseEx* filter;
        const int* computations;
        bool hasResonance;
    };
    const Case cases[] = {{&svf, &svf.computations, true},
                          {&ladder, &ladder.computations, true},
                          {&diode, &diode.computations, true},
                          {&korg, &korg.computations, true},
                          {&onePole, &onePole.computations, false}};
    for (const auto& c : cases)
    {
        c.filter->reset(44100.0);
        c.filter->setParameters(params(500.0, 3.0));
        c.filter->setParameters(params(500.0, 3.0));
        EXPECT_EQ(*c.computations, 1) << "the same values twice";
        c.filter->setParameters(params(500.0, 3.5));
        EXPECT_EQ(*c.computations, c.hasResonance ? 2 : 1) << "a new resonance (the one-pole has none)";
        const int before = *c.computations;
        c.filter->reset(96000.0);
        c.filter->setParameters(params(500.0, 3.5));
        EXPECT_EQ(*c.computations, before + 1) << "a new rate never keeps the old rate's cutoff";
        c.filter->setParameters(params(std::nan(""), 3.5));
        c.filter->setParameters(params(std::nan(""), 3.5));
        EXPECT_EQ(*c.computations, before + 3) << "NaN always counts as a change";
    }
}

TEST(VellumFilters, TheStateVariableFilterAtFullResonanceRingsWithoutDecay)
{
    VASVFilter svf;
    svf.reset(44100.0);
    svf.setParameters(params(1000.0, 10.0));
    EXPECT_EQ(svf.getRho(), svf.getG()) << "Q' 25.507 drops the damping";
    const double early = impulsePeak(svf, LPF2, 100, 2000);
    const double late = impulsePeak(svf, LPF2, 40000, 44100);
    EXPECT_GT(late, 0.9 * early);

    VASVFilter damped;
    damped.reset(44100.0);
    damped.setParameters(params(1000.0, 9.0));
    EXPECT_LT(impulsePeak(damped, LPF2, 40000, 44100), 1e-6) << "just below, the ringing dies";
}

TEST(VellumFilters, TheLadderWithoutResonanceIsFourCascadedOnePoles)
{
    VATarrowFilter ladder;
    std::array<VA1Filter, 4> stages;
    FilterParams p = params(700.0, 1.0);
    p.bassCompensation = 0.8; // K = 0: no feedback and no input scaling
    ladder.reset(44100.0);
    ladder.setParameters(p);
    for (VA1Filter& stage : stages)
    {
        stage.reset(44100.0);
        stage.setParameters(p);
    }
    for (int i = 0; i < 500; ++i)
    {
        const double x = std::sin(0.05 * i) + (i % 37 == 0 ? 1.0 : 0.0);
        const FilterTaps& taps = ladder.processSample(x);
        double y = x;
        for (int n = 0; n < 4; ++n)
        {
            y = stages[static_cast<std::size_t>(n)].processSample(y)[LPF1];
            ASSERT_NEAR(taps[static_cast<FilterTap>(LPF1 + n)], y, 1e-12) << "stage " << n << ", sample " << i;
        }
    }
}

TEST(VellumFilters, TheLaddersWriteOnlyTheirOwnTapsAndTheMatchedChainHoldsWhenOff)
{
    FilterParams p = params(2000.0, 6.0);
    p.analogMatched = false;
    VATarrowFilter ladder;
    VADiodeFilter diode;
    for (IFilterBaseEx* filter : std::initializer_list<IFilterBaseEx*>{&ladder, &diode})
    {
        filter->reset(44100.0);
        p.analogMatched = true;
        filter->setParameters(p);
        for (int i = 0; i < 20; ++i)
            filter->processSample(0.5);
        const FilterTaps held = filter->processSample(0.5);
        p.analogMatched = false;
        filter->setParameters(p);
        for (int i = 0; i < 20; ++i)
        {
            const FilterTaps& taps = filter->processSample(-0.7);
            for (FilterTap tap : {ANM_LPF1, ANM_LPF2, ANM_LPF3, ANM_LPF4})
                ASSERT_EQ(taps[tap], held[tap]) << "analog-matched taps keep their values while off";
        }
    }
    for (FilterTap tap : {LPF1, LPF2, LPF3, ANM_LPF1, ANM_LPF2, ANM_LPF3})
        EXPECT_EQ(diode.getTaps()[tap], 0.0) << "the diode ladder writes only its fourth stage's taps";
    EXPECT_NE(diode.getTaps()[LPF4], 0.0);
}

TEST(VellumFilters, TheKorg35UndoesItsResonanceGainOnTheLowPassTaps)
{
    VAKorg35Filter korg;
    korg.reset(44100.0);
    korg.setParameters(params(3000.0, 8.0));
    EXPECT_GT(korg.getK(), 1.5);
    for (int i = 0; i < 300; ++i)
    {
        const FilterTaps& taps = korg.processSample(i % 20 < 10 ? 0.5 : -0.5);
        ASSERT_NEAR(taps[LPF2], korg.getLowPassCore().getTaps()[LPF1], 1e-12) << i;
        ASSERT_NEAR(taps[ANM_LPF2], korg.getLowPassCore().getTaps()[ANM_LPF1], 1e-12) << i;
    }
}

TEST(VellumFilters, TheMultiAlgorithmFilterAnswersTheTapItsCodeNames)
{
    struct Case
    {
        int code;
        bool analogMatched;
        int member; // 0 one-pole, 1 state-variable, 2 Korg35, 3 ladder, 4 diode
        FilterTap tap;
    };
    const Case cases[] = {
        {0, true, 0, ANM_LPF1}, {0, false, 0, LPF1},     {1, true, 0, HPF1},   {2, true, 0, APF1},
        {3, true, 1, ANM_LPF2}, {3, false, 1, LPF2},     {4, true, 1, HPF2},   {5, true, 1, BPF2},
        {6, true, 1, BSF2},     {7, true, 2, ANM_LPF2},  {8, false, 2, HPF2},  {9, true, 3, ANM_LPF1},
        {10, false, 3, LPF2},   {11, true, 3, ANM_LPF3}, {12, false, 3, LPF4}, {13, true, 4, ANM_LPF4},
        {13, false, 4, LPF4},
    };
    for (const auto& c : cases)
    {
        FilterParams p = params(1500.0, 4.0);
        p.algorithm = c.code;
        p.analogMatched = c.analogMatched;
        p.outputLimiter = false;
        p.bassCompensation = 0.3;
        ZivudeFilter multi;
        multi.reset(44100.0);
        multi.setParameters(p);
        std::unique_ptr<IFilterBaseEx> alone;
        switch (c.member)
        {
        case 0: alone = std::make_unique<VA1Filter>(); break;
        case 1: alone = std::make_unique<VASVFilter>(); break;
        case 2: alone = std::make_unique<VAKorg35Filter>(); break;
        case 3: alone = std::make_unique<VATarrowFilter>(); break;
        default: alone = std::make_unique<VADiodeFilter>(); break;
        }
        alone->reset(44100.0);
        alone->setParameters(p);
        for (int i = 0; i < 200; ++i)
        {
            const double x = 0.4 * std::sin(0.07 * i);
            ASSERT_EQ(multi.processSample(x), alone->processSample(x)[c.tap]) << "code " << c.code << ", sample " << i;
        }
    }
}

TEST(VellumFilters, TheMultiAlgorithmFilterPassesItsInputWithoutDriveOrAlgorithm)
{
    for (bool limiter : {false, true})
    {
        FilterParams p = params(1500.0, 4.0);
        p.algorithm = 14;
        p.drive = 1.05;
        p.outputLimiter = limiter;
        ZivudeFilter multi;
        multi.reset(44100.0);
        multi.setParameters(p);
        for (int i = 0; i < 1000; ++i)
        {
            const double x = 0.5 * std::sin(0.01 * i);
            ASSERT_EQ(multi.processSample(x), x) << "limiter " << limiter << ", sample " << i;
        }
    }

    FilterParams p = params(1500.0, 4.0);
    p.algorithm = 20;
    p.drive = 4.0;
    p.outputLimiter = false;
    ZivudeFilter driven;
    driven.reset(44100.0);
    driven.setParameters(p);
    const double c = 4.0;
    const double compensation =
        0.999996 - 0.2979094 * c + 0.05881076 * c * c - 0.005281829 * c * c * c + 0.0001783854 * c * c * c * c;
    EXPECT_NEAR(driven.processSample(0.3), std::tanh(1.2) / std::tanh(4.0) * compensation, 1e-12);
}

TEST(VellumFilters, TheMultiAlgorithmLimiterHoldsAScreamingResonanceNearFullScale)
{
    FilterParams p = params(800.0, 10.0);
    p.algorithm = 3;
    ZivudeFilter limited;
    limited.reset(44100.0);
    limited.setParameters(p);
    p.outputLimiter = false;
    ZivudeFilter open;
    open.reset(44100.0);
    open.setParameters(p);
    double limitedPeak = 0.0, openPeak = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        const double x = std::sin(2.0 * 3.14159265358979 * 800.0 * i / 44100.0);
        const double a = limited.processSample(x);
        const double b = open.processSample(x);
        if (i > 22050)
        {
            limitedPeak = std::fmax(limitedPeak, std::fabs(a));
            openPeak = std::fmax(openPeak, std::fabs(b));
        }
    }
    EXPECT_GT(openPeak, 5.0) << "a resonant peak fed at its own frequency";
    EXPECT_LT(limitedPeak, 0.5 * openPeak);
    EXPECT_GE(limited.getLimiterLevel(), ZivudeFilter::limit);
}

TEST(VellumFilters, CopiedCoefficientsLetASecondChannelSkipItsOwnComputation)
{
    FilterParams p = params(2500.0, 5.0);
    p.bassCompensation = 0.5;
    for (int code = 0; code <= 13; ++code)
    {
        p.algorithm = code;
        ZivudeFilter first, second;
        first.reset(44100.0);
        second.reset(44100.0);
        first.setParameters(p);
        second.copyCoefficientsFrom(first);
        for (int i = 0; i < 100; ++i)
        {
            const double x = i % 9 == 0 ? 0.6 : -0.1;
            ASSERT_EQ(second.processSample(x), first.processSample(x)) << "code " << code << ", sample " << i;
        }
    }
}
