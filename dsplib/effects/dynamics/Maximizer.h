#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeanSquareWindow.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A look-ahead brickwall maximiser. The input is driven by a gain, made mono below a
    corner if asked, delayed by the look-ahead time and multiplied by a gain envelope that
    reaches the required reduction exactly when the loud sample leaves the delay, so the
    output never passes the ceiling. The attack is spread over the look-ahead window by
    an S-shaped schedule of eight segments; the release restarts at zero crossings of the
    mid signal. Below LookAhead 0.1 a short mode scans each block backwards instead.

    A second personality, limiter mode (the 'limt' request), turns parameters 0 and 1
    into an input gain and a ceiling with other ranges.

    Threads: setData ('LAH5', 'limt') and getData ('ltcy', meters) may come from the
    user-interface thread while process runs. The requests only record themselves (their
    once-only and mode flags flip at once, so their answers are immediate); process
    applies the parameters they set at its next block, and setStreamInfo does too.
*/
class Maximizer : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Threshold = 0, ///< -40..0 dB: the level driven up to the ceiling (limiter mode: input gain -12..36 dB)
        Ceiling,       ///< -20..0 dB FS: the highest output peak (limiter mode: -24..0 dB)
        LookAhead,     ///< 0..20 ms; below 0.2 ms the short block-scanning mode
        Release,       ///< 10 ms .. 10 s
        Knee,          ///< Hard, or Soft (the gain is 1 / (1 + peak): gentle even when quiet)
        LowMono,       ///< 10 Hz (off) .. 1 kHz: the side signal below it is removed
        NumParameters
    };

    Maximizer(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Maximizer() override;

    /** 'LAH5': LookAhead to 2.45 ms, once per instance (later calls answer false).
        'limt': limiter mode, once (later calls answer false). Others: false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    /** One float each: 'imtl', 'imtr', 'omtl', 'omtr' peaks, 'iRMt', 'RMmt' RMS and 'rmet'
        the gain reduction; 'ltcy': the latency in samples as a 32-bit integer, which first
        asks for the 'LAH5' preset when it was never asked for. */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** Sizes the look-ahead lines and meter windows (allocating only when the rate or
        block size changed), clears them and every state, applies pending requests and
        re-applies the parameters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Threshold and Ceiling change type with limiter mode. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    bool isLimiterMode() const noexcept { return limiterMode.load(std::memory_order_acquire); }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The look-ahead N in samples for a LookAhead value. */
    std::int32_t lookAheadFor(float x) const noexcept;
    void applyRequests() noexcept;
    void updateLevels() noexcept;
    void processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n) noexcept;
    /** The long mode's gain for the frame whose written pair is (left, right). */
    float longModeGain(float left, float right) noexcept;

    std::int32_t down(std::int32_t position) const noexcept { return position == 0 ? lineLength - 1 : position - 1; }
    std::int32_t ahead(std::int32_t position, std::int32_t distance) const noexcept
    {
        position += distance;
        return position >= lineLength ? position - lineLength : position;
    }

    // Look-ahead lines, written downwards.
    std::unique_ptr<float[]> lineLeft;
    std::unique_ptr<float[]> lineRight;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0;
    std::int32_t tapOld = 0; ///< the tap faded out
    std::int32_t tapNew = 0; ///< the tap faded in, N behind the frame
    float tapFraction = 0.0f;
    std::unique_ptr<float[]> scanEnvelope; ///< the short mode's backward scan, one value per frame
    std::int32_t scanLength = 0;

    std::int32_t segmentLength = 1; ///< n
    std::int32_t lookAhead = 8;     ///< N = 8 n
    std::int32_t segmentCounter = 0;
    float segmentPeak = 0.0f; ///< P
    float rampTarget = 1.0f;  ///< A
    float rampIncrement = 0.0f;
    float gain = 1.0f; ///< o
    float releaseCoefficient = 0.0f;
    float activeRelease = 0.0f; ///< 0 holds the gain until the next zero crossing
    float previousMid = 0.0f;
    bool shortMode = true;
    float kneeOffset = 0.0f;
    float shortDecay = 0.0f;
    float reductions[8] = {}; ///< R: the reductions scheduled for the next eight segments

    float monoCoefficient = 0.0f;
    float monoState1 = 0.0f;
    float monoState2 = 0.0f;

    BlockSmoothedValue inputGain;
    BlockSmoothedValue ceiling;

    GainHold meter;
    StereoPeaks peaks;
    MeanSquareWindow inputWindow, outputWindow;
    float meterValue = 0.0f;
    std::int32_t latencyAnswer = 0;

    // Requests from the user-interface thread and what they answer at once.
    std::atomic<bool> presetTaken{false};    ///< 'LAH5' was asked for (once per instance)
    std::atomic<bool> presetPending{false};  ///< process has yet to apply it
    std::atomic<bool> limiterMode{false};    ///< 'limt' was asked for
    std::atomic<bool> limiterPending{false}; ///< process has yet to apply it
    std::atomic<std::int32_t> currentLookAhead{8};
};

} // namespace Fenn::Q7M
