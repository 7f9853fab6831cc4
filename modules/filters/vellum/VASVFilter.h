#pragma once

#include "modules/filters/vellum/FastTanh.h"
#include "modules/filters/vellum/IFilterBaseEx.h"

namespace Vellum {

// The two-pole state-variable filter: low-pass, high-pass, band-pass, band-stop and an
// analog-matched low-pass from one pair of trapezoidal integrators, with optional tanh
// saturation of both. Q 1 to 10 maps onto Q' 0.707 to 25.507; above Q' 24.9 (Q above
// about 9.78) the damping term is dropped and the filter rings on its own.
class VASVFilter : public IFilterBaseEx
{
public:
    bool reset(double sampleRate) noexcept override;
    bool updateCoefficients() noexcept override;
    /** Writes LPF2, HPF2, BPF2, BSF2 and ANM_LPF2. */
    FilterTaps& processSample(double input) noexcept final
    {
        const Bands bands = processBands(input);
        taps[HPF2] = bands.highpass;
        taps[BPF2] = bands.bandpass;
        taps[LPF2] = bands.lowpass;
        taps[BSF2] = bands.highpass + bands.lowpass;
        taps[ANM_LPF2] = bands.matchedLowpass;
        return taps;
    }
    /** One sample's outputs (the band-stop is high-pass plus low-pass). */
    struct Bands
    {
        double highpass;
        double bandpass;
        double lowpass;
        double matchedLowpass;
    };
    /** processSample with no taps written, for an owner that reads the outputs directly. */
    Bands processBands(double input) noexcept
    {
        return processBands(input, [](double x) noexcept { return fastTanh(x); });
    }
    /** processBands with tanh (double to double) for the saturation in place of fastTanh. */
    template <class Tanh>
    Bands processBands(double input, Tanh tanh) noexcept
    {
        // (x − ρ·z1 − z2)·α0 and z1 + g·hp summed from the states and the input directly,
        // so that the band output (and the saturation after it) does not wait for the high-pass.
        const double hp = input * alpha0 - (z2 * alpha0 + z1 * z1Gain);
        double bp = (input * bandInputGain + z1 * bandZ1Gain) - z2 * bandInputGain;
        if (saturate)
            bp = tanh(bp);
        double lp = z2 + g * bp;
        if (saturate)
            lp = tanh(lp);
        const Bands bands{hp, bp, lp, lp + sigma * z1};
        z1 = g * hp + bp;
        z2 = g * bp + lp;
        return bands;
    }
    /** Takes saturate, then Q' = (Q − 1) × 2.7555… + 0.707, and recomputes on a change. */
    void setParameters(const FilterParams& params) noexcept override;

    double getRho() const noexcept { return rho; }
    double getG() const noexcept { return g; }
    double getMappedResonance() const noexcept { return resonance; }
    const FilterTaps& getTaps() const noexcept { return taps; }

    /** The computed coefficients of other (not its cutoff, resonance or switch): one computation for two channels. */
    void copyCoefficientsFrom(const VASVFilter& other) noexcept;

private:
    /** The products of g, ρ and α0 that processSample uses. */
    void deriveGains() noexcept;

    FilterTaps taps;
    double sampleRate = 44100.0;
    double halfSamplePeriod = 1.0;
    double fc = 0.0;
    double resonance = 0.0; // Q'
    bool saturate = false;
    double z1 = 0.0;
    double z2 = 0.0;
    double g = 0.0;
    double rho = 1.0;
    double sigma = 1.0; // analog-match factor
    double alpha0 = 1.0;
    double z1Gain = 1.0;        // α0·ρ
    double bandInputGain = 0.0; // g·α0
    double bandZ1Gain = 1.0;    // 1 − g·α0·ρ
    double coefficientsRate = 0.0;
};

} // namespace Vellum
