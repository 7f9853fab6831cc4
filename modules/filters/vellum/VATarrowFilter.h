#pragma once

#include "modules/filters/vellum/VA1Filter.h"

#include <array>

namespace Vellum {

// The four-pole ladder: four one-pole stages in series with the resonance fed back
// from all four in closed form, the classic 24 dB low-pass with taps after every
// stage. A second chain of four stages, fed the same input and coupled through the
// stages' analog-matched outputs, gives the analog-matched taps; it does not feed
// back. Q 1 to 10 maps onto K 0 to 4 (self-oscillation near 4).
class VATarrowFilter : public IFilterBaseEx
{
public:
    bool reset(double sampleRate) noexcept override;
    bool updateCoefficients() noexcept override;
    /** Writes LPF1 to LPF4, and ANM_LPF1 to ANM_LPF4 while analogMatched is on. */
    FilterTaps& processSample(double input) noexcept final
    {
        double sum = 0.0;
        for (const VA1Filter& stage : ladder)
            sum += stage.feedbackTerm();
        const double u = ((K * bassCompensation + 1.0) * input - K * sum) * alpha0;

        double x = u;
        for (std::size_t n = 0; n < 4; ++n)
        {
            x = ladder[n].processSample(x)[LPF1];
            taps[static_cast<FilterTap>(LPF1 + n)] = x;
        }
        if (analogMatched)
        {
            x = u;
            for (std::size_t n = 0; n < 4; ++n)
            {
                x = matched[n].processSample(x)[ANM_LPF1];
                taps[static_cast<FilterTap>(ANM_LPF1 + n)] = x;
            }
        }
        return taps;
    }
    /**
     * processSample's ANM_LPF2 alone, with no taps written: the whole ladder (it feeds
     * back) but only the first two analog-matched stages, for an owner that reads
     * nothing else. The later matched stages are left behind; do not mix the two calls.
     */
    double processSecondMatched(double input) noexcept
    {
        SecondMatchedRun run = secondMatchedRun();
        const double out = run.step(input);
        endSecondMatchedRun(run);
        return out;
    }
    /**
     * processSecondMatched's states and coefficients as plain values, so that an owner
     * stepping a run of samples keeps them in registers: taken by secondMatchedRun(),
     * given back by endSecondMatchedRun(), the filter left alone in between. Every
     * stage has the same gain.
     */
    struct SecondMatchedRun
    {
        double inputGain; // K · bassCompensation + 1
        double K;
        double alpha0;
        double alpha;
        double beta0, beta1, beta2, beta3;
        double ladder0, ladder1, ladder2, ladder3;
        double matched0, matched1;

        double step(double input) noexcept
        {
            const double sum = ((beta0 * ladder0 + beta1 * ladder1) + beta2 * ladder2) + beta3 * ladder3;
            const double u = (inputGain * input - K * sum) * alpha0;
            lowpass(ladder3, lowpass(ladder2, lowpass(ladder1, lowpass(ladder0, u))));
            return matchedLowpass(matched1, matchedLowpass(matched0, u));
        }

    private:
        double lowpass(double& z, double input) const noexcept
        {
            const double v = (input - z) * alpha;
            const double lp = v + z;
            z = lp + v;
            return lp;
        }
        double matchedLowpass(double& z, double input) const noexcept
        {
            const double v = (input - z) * alpha;
            const double lp = v + z;
            z = lp + v;
            return alpha * (input - lp) + lp;
        }
    };
    SecondMatchedRun secondMatchedRun() const noexcept
    {
        return {K * bassCompensation + 1.0,
                K,
                alpha0,
                ladder[0].getAlpha(),
                ladder[0].getBeta(),
                ladder[1].getBeta(),
                ladder[2].getBeta(),
                ladder[3].getBeta(),
                ladder[0].getState(),
                ladder[1].getState(),
                ladder[2].getState(),
                ladder[3].getState(),
                matched[0].getState(),
                matched[1].getState()};
    }
    void endSecondMatchedRun(const SecondMatchedRun& run) noexcept
    {
        ladder[0].setState(run.ladder0);
        ladder[1].setState(run.ladder1);
        ladder[2].setState(run.ladder2);
        ladder[3].setState(run.ladder3);
        matched[0].setState(run.matched0);
        matched[1].setState(run.matched1);
    }
    /** K = (Q − 1) × 0.4444…, recomputed on a change; then analogMatched and bassCompensation. */
    void setParameters(const FilterParams& params) noexcept override;

    double getK() const noexcept { return K; }
    const FilterTaps& getTaps() const noexcept { return taps; }

    /** G, g, alpha0, K, bassCompensation and the stage weights of other, filled into the stages. */
    void copyCoefficientsFrom(const VATarrowFilter& other) noexcept;

private:
    void fillStages() noexcept;

    FilterTaps taps;
    std::array<VA1Filter, 4> ladder;
    std::array<VA1Filter, 4> matched;
    double sampleRate = 44100.0;
    double halfSamplePeriod = 1.0;
    double fc = 0.0;
    bool analogMatched = true;
    double K = 1.0;
    double alpha = 0.0; // G
    double alpha0 = 1.0;
    double bassCompensation = 1.0;
    double g = 1.0;
    std::array<double, 4> stageFeedback{}; // G³/(1+g), G²/(1+g), G/(1+g), 1/(1+g)
    double coefficientsRate = 0.0;
};

} // namespace Vellum
