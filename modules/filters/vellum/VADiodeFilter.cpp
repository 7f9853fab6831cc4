/*
 * Runs four coupled stages whose mutual feedback is solved algebraically for each sample, with no
 * one-sample delay in the loop. setParameters triggers updateCoefficients, which fills stageTable
 * and the loop gains, and fillStages hands the table to both chains. processSample derives the
 * feedbacks and the loop input from the ladder's states, and only then steps the stages.
 */
#include "modules/filters/vellum/VADiodeFilter.h"

#include <cmath>
#include <numbers>

namespace Vellum {

VADiodeFilter::VADiodeFilter()
{
    // A stage's own default a0 is 0, which would mute its input, so the table's values go in at
    // once.
    fillStages();
}

bool VADiodeFilter::reset(double rate) noexcept
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    for (std::size_t n = 0; n < 4; ++n)
    {
        ladder[n].reset(rate);
        matched[n].reset(rate);
    }
    taps.clear();
    return true;
}

bool VADiodeFilter::updateCoefficients() noexcept
{
    const double g = std::tan(2.0 * std::numbers::pi * fc * halfSamplePeriod);
    const double h = 0.5 * g;
    // Solved from the last stage back, as each gain contains the one after it. For g = 1: g4 =
    // 0.25, g3 = 0.2667, g2 = 0.2679, g1 = 0.5773 and gamma = 0.0103; K = 17 then gives alpha0 =
    // 0.851.
    const double g4 = h / (1.0 + g);
    const double g3 = h / (1.0 + g - h * g4);
    const double g2 = h / (1.0 + g - h * g3);
    const double g1 = g / (1.0 + g - g * g2);
    gamma = g4 * g3 * g2 * g1;
    alpha0 = 1.0 / (1.0 + K * gamma);
    sg1 = g4 * g3 * g2;
    sg2 = g4 * g3;
    sg3 = g4;

    const double alpha = g / (1.0 + g);
    const double betas[] = {1.0 / (1.0 + g - g * g2), 1.0 / (1.0 + g - h * g3), 1.0 / (1.0 + g - h * g4),
                            1.0 / (1.0 + g)};
    const double gammas[] = {1.0 + g1 * g2, 1.0 + g2 * g3, 1.0 + g3 * g4, 1.0};
    const double deltas[] = {g, h, h};
    const double epsilons[] = {g2, g3, g4};
    for (std::size_t n = 0; n < 4; ++n)
    {
        stageTable[n].alpha = alpha;
        stageTable[n].beta = betas[n];
        stageTable[n].gamma = gammas[n];
        if (n < 3)
        {
            stageTable[n].delta = deltas[n];
            stageTable[n].epsilon = epsilons[n];
        }
    }
    fillStages();

    // Falls as the cutoff rises: 1.005 at fc = 0, and 0.397 where the angular cutoff per sample
    // reaches 1.113.
    anmGain =
        1.2164154 / (std::pow((2.0 * std::numbers::pi * fc / sampleRate) / 1.113067, 0.8783896) + 1.0) - 0.2110344;
    coefficientsRate = sampleRate;
    return true;
}

void VADiodeFilter::fillStages() noexcept
{
    for (std::size_t n = 0; n < 4; ++n)
    {
        ladder[n].setCoefficients(stageTable[n]);
        matched[n].setCoefficients(stageTable[n]);
    }
}

FilterTaps& VADiodeFilter::processSample(double input) noexcept
{
    ladder[3].setFeedback(0.0);
    matched[3].setFeedback(0.0);
    // fb[n]: the coupling term of stage n + 1 (counting from 1), from the top of the
    // ladder down; stage n hears fb[n] as its feedback, and all four enter the loop sum.
    double fb[4];
    double next = 0.0;
    // Must finish before any stage steps, since stepping overwrites the states read here. The last
    // stage has delta 0, so fb[3] is just its state times beta.
    for (std::size_t n = 4; n-- > 0;)
    {
        const VADiodeSubFilter::Coefficients& c = ladder[n].getCoefficients();
        fb[n] = (c.delta * next + ladder[n].getState()) * c.beta;
        next = fb[n];
    }
    for (std::size_t n = 0; n < 3; ++n)
    {
        ladder[n].setFeedback(fb[n + 1]);
        matched[n].setFeedback(fb[n + 1]);
    }
    const double sum = fb[0] * sg1 + fb[1] * sg2 + fb[2] * sg3 + fb[3] * sg4;
    const double u = ((K * bassCompensation + 1.0) * input - K * sum) * alpha0;

    double x = u;
    for (VADiodeSubFilter& stage : ladder)
        x = stage.processSample(x)[LPF1];
    taps[LPF4] = x;
    // This chain hears the same u and feedbacks but returns nothing to the loop. While it is off,
    // its states and ANM_LPF4 keep their last values.
    if (analogMatched)
    {
        x = u;
        for (VADiodeSubFilter& stage : matched)
            x = stage.processSample(x)[ANM_LPF1];
        taps[ANM_LPF4] = anmGain * x;
    }
    return taps;
}

void VADiodeFilter::setParameters(const FilterParams& params) noexcept
{
    const double mapped = 0.0 + (params.Q - 1.0) * 1.8888888888888888;
    if (takeIfStale(fc, params.fc, K, mapped, coefficientsRate, sampleRate))
        updateCoefficients();
    // processSample reads these two directly, so neither needs a recompute.
    analogMatched = params.analogMatched;
    bassCompensation = params.bassCompensation;
}

// Both chains keep their own states, and fc and coefficientsRate stay as they were.
void VADiodeFilter::copyCoefficientsFrom(const VADiodeFilter& other) noexcept
{
    alpha0 = other.alpha0;
    gamma = other.gamma;
    sg1 = other.sg1;
    sg2 = other.sg2;
    sg3 = other.sg3;
    sg4 = other.sg4;
    stageTable = other.stageTable;
    anmGain = other.anmGain;
    K = other.K;
    bassCompensation = other.bassCompensation;
    fillStages();
}

} // namespace Vellum
