#pragma once

#include <cmath>
#include <cstdint>

#include "dsplib/core/Q7Surround.h"
#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

/**
    Base of the library's effects. Adds to kxDSP the rate-dependent constants every
    effect needs, the 0.2 s silence tail that lets an effect stop working once its
    input and its own tail are silent, a silence test and a one-pole coefficient.

    An effect derives from it, installs its table in its constructor, overrides
    setStreamInfo (calling this one first), process and setParameter:

        void process(float** in, float** out, std::int64_t n, std::uint64_t* flags,
                     std::int64_t offset) noexcept override
        {
            if (!updateSilenceTail(flags, n)) {
                resetState();           // silent input and tail over: nothing written
                return;
            }
            ... samples offset .. offset + n - 1 ...
        }
*/
class Q7Effect : public kxDSP, public Q7Surround
{
public:
    /** Caches the rate-derived members when info is present; the tail starts empty. */
    Q7Effect(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Q7Effect() override;

    /** Recomputes the cached members from a present info, empties the tail, keeps the
        info's address (an absent info keeps the old one) and answers true. */
    bool setStreamInfo(kxStreamInfo* info) override;

    /** Coefficient of a one-pole low-pass y += c (x - y) for a cutoff x given as a
        fraction of the sample rate: x ((x² - x) 17.7 + 2π), close to 1 - e^(-2πx)
        (the DSP blocks' onePoleCoefficient). */
    static float onePoleCoefficient(float x) noexcept;

    /** x, or 0 where x is NaN or infinite: what a recirculating line stores, so that one
        broken input sample cannot ring in it for good. */
    static float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

    /** Whether every sample offset .. offset + numSamples - 1 of the first
        max(numChannels, 1) channels has a magnitude of at most 1e-6 (NaN counts as
        silent); true for numSamples <= 0. */
    static bool isSilent(const float* const* channels, std::int64_t numSamples, std::int64_t offset,
                         std::int64_t numChannels) noexcept;

    /**
        How many of its first `wanted` channels a caller's arrays hold, by its stream
        description: no more than its outputs, nor than its inputs unless it processes in
        place (one array for both, as a patch runs its parts); at least one. Without a
        description, `wanted`.
    */
    std::int32_t channelsOfCaller(float** inputs, float** outputs, std::int32_t wanted) const noexcept;

    std::int64_t getTailLength() const { return tailLength; }
    std::int64_t getTailRemaining() const { return tailRemaining; }
    float getSmoothingStep() const { return smoothingStep; }
    float getSampleRate() const { return sampleRate; }
    float getInvSampleRate() const { return invSampleRate; }

protected:
    /**
        The silence tail at the start of process. Answers true when the block must be
        processed: the input is not flagged silent (the tail restarts at tailLength), or
        it is and tail remains (the tail shrinks by numSamples); both clear
        kxProcessOutputSilent. Answers false when the input is flagged silent and the
        tail is spent: kxProcessOutputSilent is set and the effect should reset its
        running state and return without writing its outputs.
    */
    bool updateSilenceTail(std::uint64_t* flags, std::int64_t numSamples) noexcept;

    std::int64_t tailRemaining = 0; ///< samples of tail still to process after the input fell silent
    std::int64_t tailLength = 0;    ///< (int)(0.2 × sampleRate); effects may set a tail of their own
    float smoothingStep = 0.0f;     ///< per-sample ramp step: 32 / sampleRate, at most 1 / blockSize
    float sampleRate = 0.0f;        ///< copy of the stream info's rate
    float invSampleRate = 0.0f;     ///< 1 / sampleRate

private:
    void cacheStreamConstants(const kxStreamInfo& info) noexcept;
};

} // namespace Fenn::Q7M
