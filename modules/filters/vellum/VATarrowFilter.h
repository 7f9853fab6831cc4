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
        const double sum = ((ladder[0].feedbackTerm() + ladder[1].feedbackTerm()) + ladder[2].feedbackTerm()) +
                           ladder[3].feedbackTerm();
        const double u = ((K * bassCompensation + 1.0) * input - K * sum) * alpha0;
        ladder[3].stepLowpass(ladder[2].stepLowpass(ladder[1].stepLowpass(ladder[0].stepLowpass(u))));
        return matched[1].stepMatchedLowpass(matched[0].stepMatchedLowpass(u));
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
