#pragma once

#include "modules/filters/vellum/FilterParams.h"
#include "modules/filters/vellum/FilterTaps.h"

namespace Vellum {

// What every single Vellum filter offers: reset to a rate, coefficients from the
// parameters, and one sample at a time. Calling order: construct, reset, setParameters,
// then processSample once per sample (setParameters may follow every block; it
// recomputes only when the cutoff, the mapped resonance or the rate changed).
// Filters are small value types: nothing allocated, nothing locked; one thread.
class IFilterBaseEx
{
public:
    /** Stores the rate, clears every state and tap; coefficients follow at the next setParameters. Answers true. */
    virtual bool reset(double sampleRate) noexcept = 0;
    /** Recomputes every coefficient from the stored cutoff, resonance and rate. Answers true. */
    virtual bool updateCoefficients() noexcept = 0;
    /** One sample; the record stays valid until the next call. */
    virtual FilterTaps& processSample(double input) noexcept = 0;
    /** Maps Q, recomputes on a change (exact comparison; NaN counts as one) and takes the switches the filter uses. */
    virtual void setParameters(const FilterParams& params) noexcept = 0;
    virtual ~IFilterBaseEx() = default;
};

/**
 * Whether coefficients computed for (cutoff, resonance) at computedRate are stale for
 * (newCutoff, newResonance) at rate: any difference, a NaN, or a rate change. A rate
 * change counts, so that a reset to a new rate never leaves the old rate's cutoff in
 * place while the parameters stay as they were.
 */
inline bool coefficientsStale(double cutoff, double newCutoff, double resonance, double newResonance,
                              double computedRate, double rate) noexcept
{
    return !(newCutoff == cutoff) || !(newResonance == resonance) || !(computedRate == rate);
}

/** When the coefficients are stale (see coefficientsStale), stores the new cutoff and resonance and answers true. */
inline bool takeIfStale(double& cutoff, double newCutoff, double& resonance, double newResonance, double computedRate,
                        double rate) noexcept
{
    if (!coefficientsStale(cutoff, newCutoff, resonance, newResonance, computedRate, rate))
        return false;
    cutoff = newCutoff;
    resonance = newResonance;
    return true;
}

} // namespace Vellum
