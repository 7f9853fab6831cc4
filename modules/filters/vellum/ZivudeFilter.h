#pragma once

#include "modules/filters/vellum/LinPeakDetector.h"
#include "modules/filters/vellum/VA1Filter.h"
#include "modules/filters/vellum/VADiodeFilter.h"
#include "modules/filters/vellum/VAKorg35Filter.h"
#include "modules/filters/vellum/VASVFilter.h"
#include "modules/filters/vellum/VATarrowFilter.h"

#include <cstdint>

namespace Vellum {

// The multi-algorithm filter: one of each Vellum filter, of which the algorithm code
// runs one and answers one tap, behind an input drive with gain compensation and an
// output limiter that keeps a screaming resonance from clipping what follows.
//
// Codes: 0 one-pole low-pass, 1 high-pass, 2 all-pass; 3 state-variable low-pass,
// 4 high-pass, 5 band-pass, 6 band-stop; 7 Korg35 low-pass, 8 high-pass; 9 to 12 the
// ladder's one- to four-pole low-pass; 13 the diode ladder. The low-passes are the
// analog-matched ones while analogMatched is on. Any other code passes the driven input.
class ZivudeFilter
{
public:
    virtual ~ZivudeFilter() = default;

    /** Resets every member and the limiter at the rate. Answers true. */
    virtual bool reset(double sampleRate) noexcept;
    /** Recomputes every member's coefficients. Answers true. */
    virtual bool updateCoefficients() noexcept;
    /** One sample: drive, the selected member's tap, limiter. */
    virtual double processSample(double input) noexcept;
    /** Each member takes the parameters as its own setParameters does; then drive, algorithm and the switches. */
    virtual void setParameters(const FilterParams& params) noexcept;

    /**
     * The members' computed coefficients (with the Korg35, ladder and diode resonance and
     * the ladders' bass compensation), drive, algorithm and switches of other: a second
     * channel shares one coefficient computation. Cutoffs, states and the members' own
     * switches stay.
     */
    void copyCoefficientsFrom(const ZivudeFilter& other) noexcept;

    /** The limiter's smoothed level (0 after a reset). */
    double getLimiterLevel() const noexcept { return detector.getSmoothed(); }

    /** The level the limiter holds the output at: full scale. */
    static constexpr double limit = 1.0;

private:
    double limitOutput(double y) noexcept;

    VA1Filter onePole;
    VASVFilter stateVariable;
    VAKorg35Filter korg35;
    VATarrowFilter ladder;
    VADiodeFilter diode;
    // The limiter's level: the Vellum peak detector, 10 ms attack and 200 ms release.
    LinPeakDetector<float> detector;
    double drive = 1.0;
    std::int32_t algorithm = 0;
    bool analogMatched = true;
    bool outputLimiter = true;
};

} // namespace Vellum
