#pragma once

#include "modules/filters/vellum/IFilterBaseEx.h"

namespace Vellum {

// The one-pole stage every Vellum filter is built from: a trapezoidal integrator with
// prewarped gain G = g / (1 + g), g = tan(π fc / fs). On its own it is a 6 dB low-pass
// with high-pass, all-pass and analog-matched low-pass outputs; inside a ladder the
// owner sets its gain and reads its state through beta, the stage's feedback weight.
class VA1Filter : public IFilterBaseEx
{
public:
    bool reset(double sampleRate) noexcept override;
    /** alpha = G of the stored cutoff. */
    bool updateCoefficients() noexcept override;
    /** Writes LPF1, HPF1, APF1 and ANM_LPF1. */
    FilterTaps& processSample(double input) noexcept final
    {
        const double v = (input - z) * alpha;
        const double lp = v + z;
        taps[LPF1] = lp;
        taps[HPF1] = input - lp;
        taps[APF1] = lp - taps[HPF1];
        taps[ANM_LPF1] = alpha * taps[HPF1] + lp;
        z = lp + v;
        return taps;
    }
    /** processSample's LPF1 alone, with no taps written: a ladder stage read by its owner. */
    double stepLowpass(double input) noexcept
    {
        const double v = (input - z) * alpha;
        const double lp = v + z;
        z = lp + v;
        return lp;
    }
    /** processSample's ANM_LPF1 alone, with no taps written. */
    double stepMatchedLowpass(double input) noexcept
    {
        const double v = (input - z) * alpha;
        const double lp = v + z;
        z = lp + v;
        return alpha * (input - lp) + lp;
    }
    /** Takes fc only (the one-pole has no resonance). */
    void setParameters(const FilterParams& params) noexcept override;

    /** The stage's gain, set directly by an owning ladder. */
    void setAlpha(double value) noexcept { alpha = value; }
    double getAlpha() const noexcept { return alpha; }
    /** The feedback weight an owning ladder keeps here; the stage itself never uses it. */
    void setBeta(double value) noexcept { beta = value; }
    double getBeta() const noexcept { return beta; }
    /** The integrator state. */
    double getState() const noexcept { return z; }
    /** The integrator state as an owner that stepped it elsewhere left it. */
    void setState(double value) noexcept { z = value; }
    /** beta × z: what the stage contributes to its ladder's feedback sum. */
    double feedbackTerm() const noexcept { return beta * z; }
    const FilterTaps& getTaps() const noexcept { return taps; }
    double getCutoff() const noexcept { return fc; }

private:
    FilterTaps taps;
    double sampleRate = 44100.0;
    double halfSamplePeriod = 1.0;
    double fc = 0.0;
    double z = 0.0;
    double alpha = 0.0;
    double beta = 1.0;
    double coefficientsRate = 0.0; // the rate alpha was computed at
};

} // namespace Vellum
