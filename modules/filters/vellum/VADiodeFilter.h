#pragma once

#include "modules/filters/vellum/VADiodeSubFilter.h"

#include <array>

namespace Vellum {

// The diode ladder: four coupled VADiodeSubFilter stages with the resonance fed back
// in closed form, the squelchy 24 dB low-pass of the TB-303 family. A second chain,
// coupled through the analog-matched outputs and scaled by a cutoff-dependent gain,
// gives ANM_LPF4. Q 1 to 10 maps onto K 0 to 17.
class VADiodeFilter : public IFilterBaseEx
{
public:
    VADiodeFilter();

    bool reset(double sampleRate) noexcept override;
    bool updateCoefficients() noexcept override;
    /** Writes LPF4, and ANM_LPF4 while analogMatched is on; never LPF1 to LPF3. */
    FilterTaps& processSample(double input) noexcept override;
    /** K = (Q − 1) × 1.8888…, recomputed on a change; then analogMatched and bassCompensation. */
    void setParameters(const FilterParams& params) noexcept override;

    double getK() const noexcept { return K; }
    double getAnmGain() const noexcept { return anmGain; }
    const FilterTaps& getTaps() const noexcept { return taps; }

    /** Loop gains, feedback weights, stage table, anmGain, K and bassCompensation of other, filled into the stages. */
    void copyCoefficientsFrom(const VADiodeFilter& other) noexcept;

private:
    void fillStages() noexcept;

    FilterTaps taps;
    std::array<VADiodeSubFilter, 4> ladder;
    std::array<VADiodeSubFilter, 4> matched;
    double sampleRate = 44100.0;
    double halfSamplePeriod = 1.0;
    double fc = 0.0;
    bool analogMatched = true;
    double alpha0 = 0.0;
    double gamma = 0.0; // the loop gain G4·G3·G2·G1
    double sg1 = 0.0;
    double sg2 = 0.0;
    double sg3 = 0.0;
    double sg4 = 1.0;
    // a0 and the last stage's delta and epsilon are never recomputed: these are their values.
    std::array<VADiodeSubFilter::Coefficients, 4> stageTable{{
        {1.0, 0.0, 1.0, 1.0, 1.0, 1.0},
        {0.5, 0.0, 1.0, 1.0, 1.0, 1.0},
        {0.5, 0.0, 1.0, 1.0, 1.0, 1.0},
        {0.5, 0.0, 1.0, 1.0, 0.0, 0.0},
    }};
    double bassCompensation = 0.0;
    double anmGain = 1.0;
    double K = 1.0;
    double coefficientsRate = 0.0;
};

} // namespace Vellum
