#pragma once

#include "modules/filters/vellum/VA1Filter.h"

namespace Vellum {

// The Korg35 filter (the MS-20's): a two-pole low-pass and a two-pole high-pass
// section, each of three one-pole stages with its resonance fed back through the
// last one, both run every sample. Q 1 to 10 maps onto K 0.707 to 2.0.
class VAKorg35Filter : public IFilterBaseEx
{
public:
    bool reset(double sampleRate) noexcept override;
    bool updateCoefficients() noexcept override;
    /** Writes LPF2, HPF2 and ANM_LPF2, each with the K gain undone. */
    FilterTaps& processSample(double input) noexcept override;
    /** K = (Q − 1) × 0.1436… + 0.707; recomputes on a change. */
    void setParameters(const FilterParams& params) noexcept override;

    double getK() const noexcept { return K; }
    double getAlpha0() const noexcept { return alpha0; }
    const FilterTaps& getTaps() const noexcept { return taps; }
    /** The low-pass core stage, whose outputs LPF2 and ANM_LPF2 carry. */
    const VA1Filter& getLowPassCore() const noexcept { return lowPassCore; }

    /** G, g, K and alpha0 of other, the stages' gains and weights recomputed from them. */
    void copyCoefficientsFrom(const VAKorg35Filter& other) noexcept;

private:
    void fillStages() noexcept;

    FilterTaps taps;
    VA1Filter lowPassInput;
    VA1Filter lowPassCore;
    VA1Filter lowPassFeedback;
    VA1Filter highPassInput;
    VA1Filter highPassCore;
    VA1Filter highPassFeedback;
    double sampleRate = 44100.0;
    double halfSamplePeriod = 1.0;
    double fc = 0.0;
    // Until the first setParameters: no resonance, unity loop, silence through the stages.
    double K = 0.0;
    double alpha = 0.0; // G
    double alpha0 = 1.0;
    double g = 0.0;
    double coefficientsRate = 0.0;
};

} // namespace Vellum
