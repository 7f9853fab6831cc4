#pragma once

#include "modules/filters/vellum/LinPeakDetector.h"

#include <cmath>

namespace Vellum {

// The linear peak detector read in decibels: 20 log10 of the smoothed envelope,
// -96 dB where that is not above 0. Same steps and times as LinPeakDetector.
template <class T>
class LogPeakDetector
{
public:
    bool reset(T rate) noexcept { return linear.reset(rate); }
    void setSampleRate(T rate) noexcept { linear.setSampleRate(rate); }

    /** One detector step on x; answers the smoothed envelope in dB. */
    T process(T x) noexcept
    {
        const T smoothed = linear.process(x);
        return smoothed > T(0) ? T(20) * std::log10(smoothed) : T(-96);
    }

    void setAttackTime(T seconds) noexcept { linear.setAttackTime(seconds); }
    void setReleaseTime(T seconds) noexcept { linear.setReleaseTime(seconds); }
    const LinPeakDetector<T>& getLinear() const noexcept { return linear; }

private:
    LinPeakDetector<T> linear;
};

} // namespace Vellum
