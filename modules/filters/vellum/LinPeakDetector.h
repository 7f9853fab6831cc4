#pragma once

#include "modules/filters/vellum/SimpleLPF.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vellum {

// A peak detector on a linear scale: while the input magnitude is above the
// envelope the envelope climbs by a fixed attack step per sample; every sample it
// loses a fixed release share of itself. A SimpleLPF (0.8) softens the result.
// Values within the smallest normal float of 0 count as 0, so a decaying envelope
// never turns denormal. A plain value type; audio thread of its owner.
template <class T>
class LinPeakDetector
{
public:
    /** The rate and period, the envelope and the smoother silent. */
    bool reset(T rate) noexcept
    {
        setSampleRate(rate);
        envelope = T(0);
        return smoother.reset();
    }

    /** The rate that times turn into steps at; the envelope is kept. */
    void setSampleRate(T rate) noexcept
    {
        sampleRate = rate;
        samplePeriod = T(1) / rate;
    }

    /** One detector step on x; answers the smoothed envelope from before the step. */
    T process(T x) noexcept
    {
        const T e = envelope;
        T c = e > negativeBound && e < positiveBound ? T(0) : e;
        c = std::max(c, T(0));
        envelope = e + (std::abs(x) - e > T(0) ? attackCoefficient : T(0)) - releaseCoefficient * c;
        return smoother.process(c);
    }

    /** The per-sample step of a time in seconds: 1 - e^(-2.2 period / time). */
    T coefficientFor(T seconds) const noexcept { return T(1) - std::exp(T(-2.2) * samplePeriod / seconds); }

    void setAttackTime(T seconds) noexcept { attackCoefficient = coefficientFor(seconds); }
    void setReleaseTime(T seconds) noexcept { releaseCoefficient = coefficientFor(seconds); }

    T getAttackCoefficient() const noexcept { return attackCoefficient; }
    T getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    T getEnvelope() const noexcept { return envelope; }
    T getSmoothed() const noexcept { return smoother.getState(); }
    T getSampleRate() const noexcept { return sampleRate; }

private:
    T positiveBound = std::numeric_limits<T>::min();
    T negativeBound = -std::numeric_limits<T>::min();
    SimpleLPF<T> smoother{T(0.8)};
    T attackCoefficient = T(0);
    T releaseCoefficient = T(0);
    T sampleRate = T(44100);
    T samplePeriod = T(1) / T(44100);
    T envelope = T(0);
};

} // namespace Vellum
