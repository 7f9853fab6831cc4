#pragma once

#include <cstdint>
#include <vector>

#include "dspblocks/filters/BandSplitter.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/pitch/PeriodDetector.h"

namespace Fenn::Q7M {

/**
    Follows the fundamental of the incoming audio with an autocorrelation pitch tracker
    (on a copy decimated to about 7.2 kHz) and processes the signal at a multiple of it:
    as a comb whose teeth sit on the harmonics, or as a ring modulator at a harmonic of
    the fundamental. The modes "EQ", "Lowpass", "Bandpass" and "Highpass" pass the
    signal unchanged while the tracker runs. Reached through its bridge row only; not in
    the library registry.

    Memory is taken in setStreamInfo only, when the rate changes the buffers' sizes.

    Threads: as every library effect.
*/
class HarmonicEQ : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0,  ///< EQ, Lowpass, Bandpass, Highpass, Comb or Ring Mod
        Smoothing, ///< how slowly the processing follows the tracked pitch: ms to a minute
        Harmonic,  ///< the multiple of the fundamental, 0.5..4
        Gain,      ///< the comb's sign and depth (0.5 flat), or the ring modulation's depth
        NumParameters
    };

    /** Items of the Mode menu. */
    enum ModeItem : std::int32_t
    {
        EQ = 0,
        Lowpass,
        Bandpass,
        Highpass,
        Comb,
        RingMod
    };

    HarmonicEQ(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Sizes the histories for the rate, restarts the tracker at 1800 Hz and
        re-applies the parameters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The period (in samples) the processing glides to: the last confident detection. */
    float targetPeriod() const noexcept { return period.target; }
    /** The period the processing uses now. */
    float smoothedPeriod() const noexcept { return period.smoothed; }
    /** The decimation factor of the tracker and the longest lag it searches. */
    int decimation() const noexcept { return factor; }
    int maxLag() const noexcept { return lags; }
    /** Frames the comb's history holds (0.1 s). */
    int historyFrames() const noexcept { return frames; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Tracked
    {
        float target = 0.0f; // samples
        float smoothed = 0.0f;
    };

    void track(float input) noexcept;

    // The comb's history: frames of two interleaved samples, written backwards (the
    // newest at the lowest index), with one guard frame after the end that repeats the
    // first so that interpolation needs no wrap.
    std::vector<float> history;
    int frames = 0;
    int write = 0;

    // The tracker: decimation by factor, a doubled ring of window + lags values so any
    // window of them is contiguous, and a detection every interval decimated samples.
    int factor = 1;
    int lags = 0;
    int ringLength = 0;
    std::vector<float> ring;
    int ringWrite = 0;
    int decimationCountdown = 1;
    int detectionCountdown = 1;
    BandSplitter antiAlias;
    PeriodDetector detector;

    Tracked period;
    Tracked frequency; // cycles per sample
    bool snapNext = true;

    std::int32_t mode = EQ;
    float smoothing = 0.0f;
    float harmonic = 1.0f;
    float gain = 0.5f;
    float phase = 0.0f;
};

} // namespace Fenn::Q7M
