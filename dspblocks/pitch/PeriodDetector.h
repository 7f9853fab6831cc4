#pragma once

#include <memory>

namespace Fenn::Q7M {

/**
    Finds the fundamental period of a short stretch of audio: a windowed, normalised
    autocorrelation whose peak pick takes only peaks after the first negative
    correlation (so lag 0 and its shoulder never win) and prefers the first strong peak
    over its multiples (a weight that falls with the log of the lag ratio).

    setup allocates and runs off the audio thread; detectPeriod allocates nothing and
    may run on the audio thread of its owner.
*/
class PeriodDetector
{
public:
    PeriodDetector() noexcept = default;
    ~PeriodDetector();

    PeriodDetector(const PeriodDetector&) = delete;
    PeriodDetector& operator=(const PeriodDetector&) = delete;

    /** Frames of windowLength samples and lags up to maxLag (both at least 1). */
    void setup(int windowLength, int maxLag);

    /**
        The period in samples of input, which holds windowLength + maxLag - 1 samples,
        searched over the lags minLag .. maxLag - 1; the best normalised correlation goes
        to confidence when given. maxLag is held to the one given to setup and minLag to
        at least 1. Without a peak (silence, or minLag >= maxLag): maxLag, confidence 0.
    */
    float detectPeriod(const float* input, int minLag, int maxLag, float* confidence) noexcept;

    int getWindowLength() const noexcept { return windowLength; }
    int getMaxLag() const noexcept { return setupMaxLag; }
    /** The normalised correlation by lag of the last detection (maxLag + 1 values). */
    const float* getCorrelation() const noexcept { return correlation.get(); }

private:
    int windowLength = 0;
    int setupMaxLag = 0;
    std::unique_ptr<float[]> frame;
    std::unique_ptr<float[]> window;
    std::unique_ptr<float[]> correlation;
};

/** A Hann window over n values, 0.5 - 0.5 cos(2 pi (i + 1) / (n + 1)): no zero at either
    end. Nothing for n <= 0. */
void fillHannWindow(float* values, int n) noexcept;

} // namespace Fenn::Q7M
