#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/effects/dynamics/DynamicsDetector.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A look-ahead de-esser with a detection filter (high-pass or band-pass) apart from the
    suppression filter: the signal is delayed by 5 ms, so the gain is down before the
    sibilance arrives, and its content above the suppression frequency is attenuated by
    as much as the detected level passes the threshold, held for 25 ms and recovered
    linearly, never below the floor that Suppression sets. Audition outputs the
    detection signal. Its latency is (int)(0.005 x rate) frames (220 at 44.1 kHz).

    Threads: as every library effect; the meters may be read while process runs.
*/
class DeEsserPro : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        DetectFreq = 0, ///< 1.2..10 kHz: where sibilance is listened for
        DetectMode,     ///< Highpass, or Bandpass around DetectFreq
        Audition,       ///< hear the detection signal instead
        Threshold,      ///< -60..0 dB: detected levels above it are reduced
        Suppression,    ///< 0 .. -48 dB: the most the highs are reduced
        SupprFreq,      ///< 20 Hz .. 6 kHz: content above it is reduced
        Att,            ///< 1..50 ms: the detector's rise
        Rel,            ///< 10..200 ms: the detector's fall
        Level,          ///< output level, -inf .. +6 dB
        NumParameters
    };

    DeEsserPro(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DeEsserPro() override;

    /** Sizes and clears the 5 ms delay, re-applies the parameters, restarts the filters
        on their designs and the gain at 1. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** One float each: 'omtl', 'omtr' output peaks and 'envF' the detected level (in the
        level meters' form), 'rmet' the gain reduction (moves halfway back on read). */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** The delay of the output in frames. */
    std::int32_t latency() const noexcept { return delay; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void designDetection(bool reset) noexcept;
    /** A design frequency held below Nyquist: above it the filters would be unstable. */
    float belowNyquist(float f) const noexcept { return std::min(f, 0.45f * sampleRate); }
    void restartFilters() noexcept;

    std::unique_ptr<float[]> lineLeft;
    std::unique_ptr<float[]> lineRight;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0;
    std::int32_t delay = 0;

    float detectFrequency = 3400.0f;
    float thresholdDb = -30.0f;
    float floorGain = 1.0f;
    BlockSmoothedValue level;
    DynamicsDetector detector;
    bool bandpass = false;
    bool audition = false;
    float envelopeLeft = 0.0f;
    float envelopeRight = 0.0f;
    float detected = 0.0f; ///< D
    float gain = 1.0f;     ///< g; starts at 1, so the first sound is not faded in
    std::int32_t holdLength = 1;
    std::int32_t holdCounter = 0;
    float recoveryStep = 1.0f;
    SmoothedBiquad detection1;
    SmoothedBiquad detection2;
    SmoothedBiquad suppression;

    PeakHold outputLeft, outputRight, detectedHold;
    GainHold meter;
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
