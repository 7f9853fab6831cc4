#pragma once

#include "modules/filters/vellum/IFilterBaseEx.h"

namespace Vellum {

// One stage of the diode ladder: a one-pole whose input mixes in its neighbours
// through coupling coefficients, since in a diode ladder (the TB-303's) the stages
// load each other. Inside a VADiodeFilter the ladder writes all six coefficients and
// the feedback input before each sample; on its own it is a one-pole low-pass.
class VADiodeSubFilter : public IFilterBaseEx
{
public:
    // The coefficients the owning ladder writes.
    struct Coefficients
    {
        double a0 = 0.0;      // input scale
        double alpha = 0.0;   // G
        double beta = 1.0;    // weight of the stage's own state in the coupling
        double gamma = 1.0;   // input gain
        double delta = 1.0;   // weight of the next stage's feedback in the coupling
        double epsilon = 1.0; // weight of the coupling term
    };

    bool reset(double sampleRate) noexcept override;
    /** alpha = G of the stored cutoff (only when the stage runs on its own). */
    bool updateCoefficients() noexcept override;
    /** Writes LPF1, HPF1 and ANM_LPF1. */
    FilterTaps& processSample(double input) noexcept override;
    /** Takes fc only. */
    void setParameters(const FilterParams& params) noexcept override;

    void setCoefficients(const Coefficients& values) noexcept { coefficients = values; }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    /** The feedback from the next stage, set by the ladder before each sample. */
    void setFeedback(double value) noexcept { feedback = value; }
    double getState() const noexcept { return z; }
    const FilterTaps& getTaps() const noexcept { return taps; }

private:
    Coefficients coefficients;
    FilterTaps taps;
    double sampleRate = 44100.0;
    double halfSamplePeriod = 1.0;
    double fc = 0.0;
    double z = 0.0;
    double feedback = 0.0;
    double coefficientsRate = 0.0;
};

} // namespace Vellum
